// The loader's only global variables: eight words directly above the image, zeroed by `startup`.
#pragma once

#include <stdint.h>

struct lzma_parameters {
  uint32_t lc;             // literal context bits, 0 to 8
  uint32_t lp;             // literal position bits, 0 to 4
  uint32_t pb;             // position bits, 0 to 4
  const void* prob_table;  // where the decoder keeps its table; the loader never reads this back
};

struct stream_state_words {
  int32_t lzma_in_remaining;   // stream bytes that the header reader has not consumed
  const uint8_t* lzma_in_ptr;  // the first of them
  lzma_parameters lzma_params;
  uint32_t kernel_size;  // the low half of the header's unpacked size
  uint32_t kernel_load_addr;
};

extern stream_state_words stream_state;
