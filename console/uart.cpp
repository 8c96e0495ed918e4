// The serial port's registers, and the polled transmitter on them.
#include "console/uart.h"

#include <stddef.h>

#include "image/memory_map.h"

namespace {

// The port answers whole-word accesses only.
struct uart_registers {
  uint32_t transmit_holding;
  uint32_t unused[4];
  uint32_t line_status;
};
static_assert(offsetof(uart_registers, line_status) == 0x14);

constexpr uint32_t line_status_holding_empty = 1U << 5;

// Through kseg1, so that every access reaches the device.
volatile uart_registers& uart() {
  return *reinterpret_cast<volatile uart_registers*>(KSEG1_BASE + UART_PHYSICAL_ADDRESS);
}

void wait_until_holding_empty() {
  while ((uart().line_status & line_status_holding_empty) == 0) {
  }
}

}  // namespace

void uart_putc(uint32_t word) {
  wait_until_holding_empty();
  uart().transmit_holding = word;
  wait_until_holding_empty();
}
