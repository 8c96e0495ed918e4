// From runs of text to bytes on the serial line.
#include "console/console_write.h"

#include "console/uart.h"

void console_write(uint32_t /*context*/, const char* buffer, int32_t length) {
  if (length == 1 && buffer[0] == '\0') {
    return;  // how lp_Print marks the end of a format
  }
  for (int32_t i = 0; i < length; ++i) {
    const auto byte = static_cast<int8_t>(buffer[i]);
    uart_putc(byte);  // sign-extended: the port looks at bits 0 to 7 only
    if (byte == '\n') {
      uart_putc('\r');
    }
  }
}
