// The 13-byte header of an LZMA-alone stream.
#pragma once

#include <stdint.h>

// The header as it lies in the stream. Its numbers are little-endian.
struct lzma_header {
  uint8_t properties;  // (pb * 5 + lp) * 9 + lc
  uint8_t dictionary_size[4];
  uint8_t unpacked_size[8];
};
static_assert(sizeof(lzma_header) == 13);

constexpr uint32_t max_lc = 8;
constexpr uint32_t max_lp = 4;
constexpr uint32_t max_pb = 4;
constexpr uint32_t max_properties = (max_pb + 1) * (max_lp + 1) * (max_lc + 1) - 1;

enum class header_outcome { good, bad_properties };

// Consumes the header at `lzma_in_ptr` and stores `kernel_size`; if the properties byte is good,
// also `lc`, `lp` and `pb`. The caller sees to it that the stream holds a whole header.
[[nodiscard]] header_outcome parse_lzma_header();
