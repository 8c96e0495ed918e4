// The decoder wrote the kernel through the data cache, and the instruction cache may still hold the
// loader's own start-up code from the same addresses.
#include "startup/kernel_caches.h"

#include "image/memory_map.h"
#include "image/stream_state.h"
#include "startup/cache_ops.h"

namespace {

template <int operation>
void cache_line_op(uint32_t line) {
  asm volatile("cache %0, 0(%1)" : : "i"(operation), "r"(line) : "memory");
}

constexpr uint32_t line_of(uint32_t address) {
  return address & ~uint32_t{CACHE_LINE_SIZE - 1};
}

}  // namespace

uint32_t flush_kernel_caches() {
  const uint32_t start = stream_state.kernel_load_addr;
  const uint32_t size = stream_state.kernel_size;
  if (size == 0) {
    return start;
  }

  const uint32_t end = line_of(start + size - 1) + CACHE_LINE_SIZE;
  for (uint32_t line = line_of(start); line != end; line += CACHE_LINE_SIZE) {
    cache_line_op<HIT_WRITEBACK_INV_D>(line);
    cache_line_op<HIT_INVALIDATE_I>(line);
  }
  return start;
}
