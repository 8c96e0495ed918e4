// The item loop. A stream is a series of items, and each adds to the output:
//
//   literal     one new byte
//   match       a copy of earlier output, from a new distance
//   rep         a copy from one of the last four distances
//   short rep   one byte from the last distance
//
// Everything is inlined into one routine, so that the decoder's state stays in registers.
#include "lzma/unpack.h"

#include "image/stream_state.h"
#include "lzma/data_error.h"
#include "lzma/length_distance.h"
#include "lzma/prob_table.h"
#include "lzma/range_decoder.h"

namespace {

struct decoder {
  range_decoder rc{};
  uint32_t state = 0;
  uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;
  uint32_t out_pos = 0;
  uint32_t prev_byte = 0;
  uint32_t out_size, lc, pos_state_mask, lit_pos_mask;
};

[[gnu::always_inline]] inline void put_byte(decoder& d, uint8_t byte) {
  kernel_area[d.out_pos++] = byte;
  d.prev_byte = byte;
}

[[gnu::always_inline]] inline void decode_literal(decoder& d) {
  const uint32_t lit_ctx = ((d.out_pos & d.lit_pos_mask) << d.lc) + (d.prev_byte >> (8 - d.lc));
  literal_coder& coder = lzma_prob_table.literal[lit_ctx];
  uint32_t node = 1;
  if (d.state >= 7) {
    uint32_t match_byte = kernel_area[d.out_pos - d.rep0];
    do {
      const uint32_t match_bit = match_byte >> 7 & 1;
      match_byte <<= 1;
      const uint32_t bit = rc_bit(d.rc, coder.matched[match_bit][node]);
      node = 2 * node + bit;
      if (bit != match_bit) break;
    } while (node < 256);
  }
  while (node < 256) node = 2 * node + rc_bit(d.rc, coder.plain[node]);
  put_byte(d, node);
  d.state = d.state < 4 ? 0 : d.state < 10 ? d.state - 3 : d.state - 6;
}

[[gnu::always_inline]] inline void copy(decoder& d, uint32_t count) {
  if (d.rep0 > d.out_pos) raise_data_error(*d.rc.on_error);
  do put_byte(d, kernel_area[d.out_pos - d.rep0]);
  while (--count != 0 && d.out_pos != d.out_size);
}

[[gnu::noinline]] void decode_stream(error_exit& on_error) {
  lzma_parameters& params = stream_state.lzma_params;
  prob_groups& probs = lzma_prob_table;
  decoder d{.out_size = stream_state.kernel_size, .lc = params.lc, .pos_state_mask = (1U << params.pb) - 1, .lit_pos_mask = (1U << params.lp) - 1};
  params.prob_table = &probs;
  auto* cells = reinterpret_cast<prob_cell*>(&probs);
  for (uint32_t i = 0, n = prob_table_size(params.lc, params.lp) / 4; i < n; ++i) cells[i] = prob_one / 2;
  d.rc.on_error = &on_error;
  rc_start(d.rc, stream_state);
  while (d.out_pos < d.out_size) {
    const uint32_t pos_state = d.out_pos & d.pos_state_mask;
    if (rc_bit(d.rc, probs.is_match[d.state][pos_state]) == 0) {
      decode_literal(d);
    } else if (rc_bit(d.rc, probs.is_rep[d.state]) == 0) {
      d.rep3 = d.rep2; d.rep2 = d.rep1; d.rep1 = d.rep0;
      const uint32_t len = decode_length(d.rc, probs.len_coder, pos_state);
      d.rep0 = decode_distance(d.rc, len);
      if (d.rep0 == end_marker) break;
      d.state = d.state < 7 ? 7 : 10;
      copy(d, len + 2);
    } else {
      if (rc_bit(d.rc, probs.is_rep_g0[d.state]) == 0) {
        if (rc_bit(d.rc, probs.is_rep0_long[d.state][pos_state]) == 0) {
          d.state = d.state < 7 ? 9 : 11;
          copy(d, 1);
          continue;
        }
      } else {
        uint32_t dist;
        if (rc_bit(d.rc, probs.is_rep_g1[d.state]) == 0) dist = d.rep1;
        else {
          if (rc_bit(d.rc, probs.is_rep_g2[d.state]) == 0) dist = d.rep2;
          else { dist = d.rep3; d.rep3 = d.rep2; }
          d.rep2 = d.rep1;
        }
        d.rep1 = d.rep0; d.rep0 = dist;
      }
      d.state = d.state < 7 ? 8 : 11;
      copy(d, decode_length(d.rc, probs.rep_len_coder, pos_state) + 2);
    }
  }
  rc_end_test(d.rc);
}

}  // namespace

unpack_outcome lzma_unpack() {
  error_exit on_error;
  if (__builtin_setjmp(on_error.words) != 0) {
    return unpack_outcome::data_error;
  }
  decode_stream(on_error);
  return unpack_outcome::success;
}
