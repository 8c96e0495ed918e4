// The steps of the item loop. A stream is a series of items, and each adds to the output:
//
//   literal     one new byte
//   match       a copy of earlier output, from a new distance
//   rep         a copy from one of the last four distances
//   short rep   one byte from the last distance
#pragma once

#include <stdint.h>

#include "image/stream_state.h"
#include "lzma/data_error.h"
#include "lzma/item_state.h"
#include "lzma/length_distance.h"
#include "lzma/prob_table.h"
#include "lzma/range_decoder.h"
#include "lzma/unpack.h"

struct decoder {
  const uint32_t kernel_size;
  const uint32_t lc;
  const uint32_t lit_pos_mask;
  const uint32_t pos_state_mask;

  range_decoder rc{};
  item_state state = literals_only;
  uint32_t out_pos = 0;
  uint32_t prev_byte = 0;

  // The last four distances, latest first. Once a byte is written, none of them exceeds `out_pos`.
  uint32_t rep0 = 1;
  uint32_t rep1 = 1;
  uint32_t rep2 = 1;
  uint32_t rep3 = 1;
};

// ---- Output -------------------------------------------------------------------------------------

inline void put_byte(decoder& d, uint32_t byte) {
  kernel_area[d.out_pos++] = byte;
  d.prev_byte = byte;
}

inline uint8_t byte_at_rep0(const decoder& d) {
  return kernel_area[d.out_pos - d.rep0];
}

inline void check_distance(const decoder& d) {
  if (d.rep0 > d.out_pos) {
    raise_data_error(*d.rc.on_error);
  }
}

// Copies `count` bytes from distance `rep0`, or as many as the kernel still lacks.
inline void copy_from_rep0(decoder& d, uint32_t count) {
  check_distance(d);
  uint8_t* to = kernel_area + d.out_pos;
  const uint8_t* from = to - d.rep0;
  const uint32_t room = d.kernel_size - d.out_pos;
  d.out_pos += count < room ? count : room;

  // Byte by byte on purpose: source and destination overlap when a run repeats itself. Unrolling
  // saves an instruction a byte.
#pragma GCC unroll 4
  do {
    d.prev_byte = *to++ = *from++;
  } while (to != kernel_area + d.out_pos);
}

// ---- Literals -----------------------------------------------------------------------------------

// After a copy, the byte that it would have taken next predicts the literal, until a bit differs.
inline uint32_t decode_matched_literal(range_decoder& rc, literal_coder& coder,
                                       uint8_t match_byte) {
  // Branching on the match bit is cheaper than indexing by it and then comparing, and as the sign
  // it needs no instruction to extract it.
  int32_t match_bits = match_byte << (32 - literal_bits);
  tree_node node;
  bool agrees = false;
  do {
    agrees = match_bits < 0 ? rc_descend(rc, coder.matched[1], node)
                            : !rc_descend(rc, coder.matched[0], node);
    match_bits <<= 1;
  } while (agrees && !node.is_leaf(literal_bits));

  while (!node.is_leaf(literal_bits)) {
    rc_descend(rc, coder.plain, node);
  }
  return node.value(literal_bits);
}

inline void decode_literal(decoder& d) {
  const uint32_t lit_ctx =
      ((d.out_pos & d.lit_pos_mask) << d.lc) + (d.prev_byte >> (literal_bits - d.lc));
  literal_coder& coder = lzma_prob_table.literal[lit_ctx];
  put_byte(d, ends_in_literal(d.state) ? rc_tree<loop::unrolled>(d.rc, coder.plain, literal_bits)
                                       : decode_matched_literal(d.rc, coder, byte_at_rep0(d)));
  d.state = after_literal(d.state);
}

// ---- Copies -------------------------------------------------------------------------------------

inline void push_distance(decoder& d, uint32_t distance) {
  d.rep3 = d.rep2;
  d.rep2 = d.rep1;
  d.rep1 = d.rep0;
  d.rep0 = distance;
}

// Decodes which of `rep1` to `rep3` a rep uses, and moves that one to the front.
inline void promote_older_distance(decoder& d) {
  uint32_t distance = d.rep1;
  if (rc_bit(d.rc, lzma_prob_table.is_rep_g1[d.state])) {
    distance = d.rep2;
    if (rc_bit(d.rc, lzma_prob_table.is_rep_g2[d.state])) {
      distance = d.rep3;
      d.rep3 = d.rep2;
    }
    d.rep2 = d.rep1;
  }
  d.rep1 = d.rep0;
  d.rep0 = distance;
}

inline void repeat_one_byte(decoder& d) {
  check_distance(d);
  put_byte(d, byte_at_rep0(d));
  d.state = after_short_rep(d.state);
}

// ---- Items --------------------------------------------------------------------------------------

// Returns false at the end marker.
inline bool decode_item(decoder& d) {
  prob_groups& probs = lzma_prob_table;
  const uint32_t pos_state = d.out_pos & d.pos_state_mask;
  if (!rc_bit(d.rc, probs.is_match[d.state][pos_state])) {
    decode_literal(d);
    return true;
  }

  const bool is_rep = rc_bit(d.rc, probs.is_rep[d.state]);
  if (is_rep) {
    if (rc_bit(d.rc, probs.is_rep_g0[d.state])) {
      promote_older_distance(d);
    } else if (!rc_bit(d.rc, probs.is_rep0_long[d.state][pos_state])) {
      repeat_one_byte(d);
      return true;
    }
  }

  // Matches and reps share the length and the copy, so the image holds each only once.
  length_coder& coder = is_rep ? probs.rep_len_coder : probs.len_coder;
  const uint32_t len = decode_length(d.rc, coder, pos_state);
  d.state = is_rep ? after_rep(d.state) : after_match(d.state);
  if (!is_rep) {
    push_distance(d, decode_distance(d.rc, len));
    if (d.rep0 == end_marker) {
      return false;
    }
  }
  copy_from_rep0(d, len + min_copy_length);
  return true;
}

// ---- Start --------------------------------------------------------------------------------------

inline void set_up_prob_table(lzma_parameters& params) {
  prob_cell* const cells = all_prob_cells();
  params.prob_table = cells;
  const uint32_t count = prob_table_size(params.lc, params.lp) / sizeof(prob_cell);
  for (uint32_t i = 0; i < count; ++i) {
    cells[i] = prob_one / 2;
  }
}

// A decoder for the stream whose header was read last. Its output is cut at `kernel_size` bytes,
// and its `rc` has yet to be started.
inline decoder make_decoder(uint32_t kernel_size) {
  const lzma_parameters& params = stream_state.lzma_params;
  return {.kernel_size = kernel_size,
          .lc = params.lc,
          .lit_pos_mask = (1U << params.lp) - 1,
          .pos_state_mask = (1U << params.pb) - 1};
}
