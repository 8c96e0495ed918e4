// A stand-in for a kernel: prints the boot arguments that it received, on the loader's stack.
#include <stdint.h>

#include "console/console_printf.h"
#include "console/spin.h"

extern "C" [[noreturn]] void kernel_entry(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  console_printf("Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
  spin_forever();
}
