// Cache maintenance over the unpacked kernel.
#pragma once

#include <stdint.h>

// Makes the `kernel_size` bytes at `kernel_load_addr` visible to instruction fetch. Returns the
// address that it used, which is now safe to jump to.
[[nodiscard]] uint32_t flush_kernel_caches();
