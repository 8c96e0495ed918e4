// From a kernel to the LZMA-alone stream that an image carries.
#pragma once

#include <cstdint>
#include <functional>

#include "host/bytes.h"

struct lzma_properties {
  uint32_t lc;
  uint32_t lp;
  uint32_t pb;
};

// For MIPS code, where a byte's place in its four-byte instruction says more than the byte before.
constexpr lzma_properties kernel_properties{.lc = 1, .lp = 2, .pb = 2};

using progress_report = std::function<void(unsigned percent)>;

// The stream's header records the true size. liblzma takes an lc + lp of at most 4.
bytes compress(byte_view kernel, const lzma_properties& properties,
               const progress_report& report = {});
