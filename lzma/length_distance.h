// How long a copy is, and how far back it reaches.
#pragma once

#include <stdint.h>

#include "lzma/prob_table.h"
#include "lzma/range_decoder.h"

// A copy takes this many bytes more than its coded length.
constexpr uint32_t min_copy_length = 2;

// What decode_distance yields for the end marker: the largest coded distance, plus one, wrapped.
constexpr uint32_t end_marker = 0;

// Slots below this are distances in themselves.
constexpr uint32_t first_slot_with_low_bits = 4;
// From this slot on only a distance's lowest bits are worth a model.
constexpr uint32_t first_slot_with_direct_bits = 14;

// Decodes `len`: 0 to 7 from `low`, 8 to 15 from `mid`, or 16 to 271 from `high`.
inline uint32_t decode_length(range_decoder& rc, length_coder& coder, uint32_t pos_state) {
  constexpr uint32_t short_lengths = 1U << short_length_bits;
  if (!rc_bit(rc, coder.choice)) {
    return rc_tree<loop::unrolled>(rc, coder.low[pos_state], short_length_bits);
  }
  if (!rc_bit(rc, coder.choice2)) {
    return short_lengths + rc_tree<loop::compact>(rc, coder.mid[pos_state], short_length_bits);
  }
  return 2 * short_lengths + rc_tree<loop::compact>(rc, coder.high, long_length_bits);
}

// Decodes the distance of a match of length `len`: 1 for the byte written last, or `end_marker`.
//
// A distance is coded like a floating-point number. Its slot gives its top two bits and the number
// of bits below them, and those follow.
inline uint32_t decode_distance(range_decoder& rc, uint32_t len) {
  prob_groups& probs = lzma_prob_table;
  const uint32_t len_state = len < len_state_count ? len : len_state_count - 1;
  const uint32_t dist_slot = rc_tree<loop::unrolled>(rc, probs.pos_slot[len_state], dist_slot_bits);
  if (dist_slot < first_slot_with_low_bits) {
    return dist_slot + 1;
  }

  const uint32_t low_bits = (dist_slot >> 1) - 1;
  uint32_t dist = (2 | (dist_slot & 1)) << low_bits;
  if (dist_slot < first_slot_with_direct_bits) {
    dist += rc_tree_reverse<loop::compact>(rc, spec_pos_tree(dist - dist_slot), low_bits);
  } else {
    dist += rc_direct_bits(rc, low_bits - align_bits) << align_bits;
    dist += rc_tree_reverse<loop::unrolled>(rc, probs.align, align_bits);
  }
  return dist + 1;
}
