// Reads the stream's header into the stream state.
#include "lzma/header.h"

#include "image/stream_state.h"

namespace {

uint8_t lzma_read_byte() {
  --stream_state.lzma_in_remaining;
  return *stream_state.lzma_in_ptr++;
}

uint32_t read_little_endian_word() {
  uint32_t word = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    word |= uint32_t{lzma_read_byte()} << shift;
  }
  return word;
}

}  // namespace

header_outcome parse_lzma_header() {
  const uint32_t properties = lzma_read_byte();
  read_little_endian_word();  // the dictionary size: the whole output serves as the dictionary
  stream_state.kernel_size = read_little_endian_word();
  read_little_endian_word();  // the size's high half

  if (properties > max_properties) {
    return header_outcome::bad_properties;
  }
  lzma_parameters& params = stream_state.lzma_params;
  params.pb = properties / (max_lc + 1) / (max_lp + 1);
  params.lp = properties / (max_lc + 1) % (max_lp + 1);
  params.lc = properties % (max_lc + 1);
  return header_outcome::good;
}
