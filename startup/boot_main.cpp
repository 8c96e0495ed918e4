// The boot sequence: from the banner to the kernel's first instruction, or to a halt.
#include <stdint.h>

#include "console/console_printf.h"
#include "console/spin.h"
#include "image/memory_map.h"
#include "image/stream_state.h"
#include "lzma/header.h"
#include "lzma/unpack.h"
#include "startup/kernel_caches.h"

// From loader.ld.
extern const uint8_t lzma_stream_start[];
extern const uint8_t lzma_stream_end[];

namespace {

using kernel_entry = void (*)(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Inlined, so that a halt takes no more stack than a good boot.
[[noreturn, gnu::always_inline]] inline void system_halt() {
  console_printf("\nSystem halted!\n");
  spin_forever();
}

}  // namespace

// Entered by a jump from `startup`, with the boot firmware's arguments. Never returns, but must not
// be declared [[noreturn]]: the compiler would then neither restore the firmware's registers nor
// leave by a tail call.
extern "C" void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  // Volatile keeps them in this frame. Left to itself, the compiler may park them in their o32
  // home, the 16 bytes below stack_top, which the loader leaves untouched.
  const volatile uint32_t boot_args[] = {a0, a1, a2, a3};

  console_printf("\n\nZembrax kernel loader for AR7XXX/AR9XXX\n");
  console_printf("LZMA boot stage for big-endian MIPS32\n");

  stream_state.kernel_load_addr = LOAD_ADDRESS;
  stream_state.lzma_in_ptr = lzma_stream_start;
  stream_state.lzma_in_remaining = lzma_stream_end - lzma_stream_start;

  if (parse_lzma_header() != header_outcome::good) {
    console_printf("Incorrect LZMA stream properties!\n");
    system_halt();
  }
  if (stream_state.kernel_size > KERNEL_ROOM) {
    console_printf("Kernel too large!\n");
    system_halt();
  }

  console_printf("Decompressing kernel... ");
  if (lzma_unpack() != unpack_outcome::success) {
    console_printf("failed, ");
    console_printf("data error!\n");
    system_halt();
  }
  console_printf("done!\n");

  const uint32_t entry = flush_kernel_caches();
  console_printf("Starting kernel at %08x...\n\n", entry);

  // As a tail call this restores s0 to s7, fp, ra and sp, and leaves by `jr t9`. The Makefile
  // refuses an object in which it came out as anything else.
  reinterpret_cast<kernel_entry>(entry)(boot_args[0], boot_args[1], boot_args[2], boot_args[3]);
}
