// The range decoder: turns the stream's bytes into bits, and bits into small numbers.
//
// The stream is one long number that names a point in an interval. Each bit splits the interval in
// proportion to its probability, and the part in which the point lies gives the bit's value.
#pragma once

#include <stdint.h>

#include "image/stream_state.h"
#include "lzma/data_error.h"
#include "lzma/prob_table.h"

struct range_decoder {
  uint32_t range;  // the interval's width
  uint32_t code;   // the point's place in it
  const uint8_t* next_in;
  const uint8_t* in_end;
  error_exit* on_error;
};

// A narrower range has room for another byte of input.
constexpr uint32_t rc_min_range = 1U << 24;
constexpr uint32_t rc_start_bytes = 5;

// Each bit moves its cell 1/32 of the way toward certainty.
constexpr uint32_t rc_adapt_shift = 5;

[[gnu::always_inline]] inline void rc_require_input(const range_decoder& rc) {
  if (rc.next_in == rc.in_end) {
    raise_data_error(*rc.on_error);
  }
}

[[gnu::always_inline]] inline void rc_take_byte(range_decoder& rc) {
  rc_require_input(rc);
  rc.code = rc.code << 8 | *rc.next_in++;
}

// Starts on the bytes behind the header. The first of them drops out of `code` again, unseen.
[[gnu::always_inline]] inline void rc_start(range_decoder& rc, const stream_state_words& stream) {
  rc.next_in = stream.lzma_in_ptr;
  rc.in_end = stream.lzma_in_ptr + stream.lzma_in_remaining;
  rc.code = 0;
  for (uint32_t i = 0; i < rc_start_bytes; ++i) {
    rc_take_byte(rc);
  }
  rc.range = UINT32_MAX;
}

// One byte is always enough: no bit narrows the range by as much as a factor of 256.
[[gnu::always_inline]] inline void rc_refill(range_decoder& rc) {
  if (rc.range < rc_min_range) {
    rc_take_byte(rc);
    rc.range <<= 8;
  }
}

// Decodes one bit with the probability in `cell`, and adapts the cell to it.
[[gnu::always_inline]] inline uint32_t rc_bit(range_decoder& rc, prob_cell& cell) {
  rc_refill(rc);
  const prob_cell prob = cell;
  const uint32_t bound = (rc.range >> prob_bits) * prob;
  if (rc.code < bound) {
    rc.range = bound;
    cell = prob + ((prob_one - prob) >> rc_adapt_shift);
    return 0;
  }
  rc.range -= bound;
  rc.code -= bound;
  cell = prob - (prob >> rc_adapt_shift);
  return 1;
}

// Decodes a value by walking `tree` from its root, most significant bit first.
[[gnu::always_inline]] inline uint32_t rc_tree(range_decoder& rc, prob_cell* tree, uint32_t bits) {
  uint32_t node = 1;
  for (uint32_t i = 0; i < bits; ++i) {
    node = 2 * node + rc_bit(rc, tree[node]);
  }
  return node - (1U << bits);
}

// The same walk, least significant bit first. It takes the root's cell, as packed trees lack cell
// 0.
[[gnu::always_inline]] inline uint32_t rc_tree_reverse(range_decoder& rc, prob_cell* root,
                                                       uint32_t bits) {
  uint32_t node = 1;
  uint32_t value = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    const uint32_t bit = rc_bit(rc, root[node - 1]);
    node = 2 * node + bit;
    value |= bit << i;
  }
  return value;
}

// Decodes `count` bits, at least one, that are as likely 0 as 1; most significant first.
[[gnu::always_inline]] inline uint32_t rc_direct_bits(range_decoder& rc, uint32_t count) {
  uint32_t value = 0;
  do {
    rc_refill(rc);
    rc.range >>= 1;
    value <<= 1;
    if (rc.code >= rc.range) {
      rc.code -= rc.range;
      value |= 1;
    }
  } while (--count != 0);
  return value;
}

// An encoder refills after each bit, so a whole stream holds the byte that one more bit would take.
[[gnu::always_inline]] inline void rc_end_test(const range_decoder& rc) {
  if (rc.range < rc_min_range) {
    rc_require_input(rc);
  }
}
