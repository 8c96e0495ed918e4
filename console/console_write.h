// The output routine: all console text passes through it.
#pragma once

#include <stdint.h>

// Sends `length` bytes of `buffer`, with a carriage return *after* each line feed. Sends nothing if
// `length` is 0 or less, or if the buffer is a single NUL. `context` is not used.
void console_write(uint32_t context, const char* buffer, int32_t length);
