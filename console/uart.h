// The transmitter of the chip's 16550-compatible serial port, used as the boot firmware set it up.
#pragma once

#include <stdint.h>

// Sends the low byte of `word`, and returns once the port can take the next. Waits without a time
// limit: with a dead port there is nobody to tell.
void uart_putc(uint32_t word);
