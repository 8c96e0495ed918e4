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

// ---- Input --------------------------------------------------------------------------------------

// A narrower range has room for another byte.
constexpr uint32_t rc_min_range = 1U << 24;

inline void rc_require_input(const range_decoder& rc) {
  if (rc.next_in == rc.in_end) {
    raise_data_error(*rc.on_error);
  }
}

inline void rc_take_byte(range_decoder& rc) {
  rc_require_input(rc);
  rc.code = rc.code << 8 | *rc.next_in++;
}

// Starts on the five bytes behind the header. The first of them drops out of `code` again, unseen.
inline void rc_start(range_decoder& rc, const stream_state_words& stream) {
  constexpr uint32_t start_bytes = 5;
  rc.next_in = stream.lzma_in_ptr;
  rc.in_end = stream.lzma_in_ptr + stream.lzma_in_remaining;
  rc.code = 0;
  for (uint32_t i = 0; i < start_bytes; ++i) {
    rc_take_byte(rc);
  }
  rc.range = UINT32_MAX;
}

// One byte is always enough: no bit narrows the range by as much as a factor of 256. About one bit
// in ten needs it, and the hint moves it out of the others' way.
inline void rc_refill(range_decoder& rc) {
  if (rc.range < rc_min_range) [[unlikely]] {
    rc_take_byte(rc);
    rc.range <<= 8;
  }
}

// An encoder refills after each bit, so a whole stream holds the byte that one more bit would take.
inline void rc_end_test(const range_decoder& rc) {
  if (rc.range < rc_min_range) {
    rc_require_input(rc);
  }
}

// ---- Bits ---------------------------------------------------------------------------------------

// Each bit moves its cell 1/32 of the way toward certainty, rounded down.
constexpr uint32_t adapt_shift = 5;

constexpr prob_cell adapted_to_one(prob_cell prob) {
  return prob - (prob >> adapt_shift);
}

// Equal to prob + ((prob_one - prob) >> adapt_shift). MIPS can subtract a constant but not subtract
// from one, so that form would cost a register or an instruction.
constexpr prob_cell adapted_to_zero(prob_cell prob) {
  constexpr prob_cell highest = prob_one - ((1U << adapt_shift) - 1);
  return prob - (static_cast<int32_t>(prob - highest) >> adapt_shift);
}

// Decodes one bit with the probability in `cell`, and adapts the cell to it.
inline bool rc_bit(range_decoder& rc, prob_cell& cell) {
  rc_refill(rc);
  const prob_cell prob = cell;
  const uint32_t bound = (rc.range >> prob_bits) * prob;
  if (rc.code < bound) {
    rc.range = bound;
    cell = adapted_to_zero(prob);
    return false;
  }
  rc.code -= bound;
  rc.range -= bound;
  cell = adapted_to_one(prob);
  return true;
}

// Decodes `count` bits, 1 to 31, that are as likely 0 as 1; the most significant first.
inline uint32_t rc_direct_bits(range_decoder& rc, uint32_t count) {
  // A marker travels up ahead of the bits and ends the loop at the top, which saves a counter.
  constexpr uint32_t top_bit = 1U << 31;
  uint32_t value = top_bit >> count;
  do {
    rc_refill(rc);
    rc.range >>= 1;
    value <<= 1;
    if (rc.code >= rc.range) {
      rc.code -= rc.range;
      value |= 1;
    }
  } while ((value & top_bit) == 0);
  return value & ~top_bit;
}

// ---- Trees --------------------------------------------------------------------------------------

// Decodes the bit at `node` of `tree`, and moves `node` to the child that the bit selects.
inline bool rc_descend(range_decoder& rc, prob_cell* tree, tree_node& node) {
  const bool bit = rc_bit(rc, node.cell_in(tree));
  node.descend(bit);
  return bit;
}

// Unrolling a tree saves about three instructions a bit and costs some 100 bytes a level, so only
// the busy ones get it.
enum class loop { compact, unrolled };

template <loop form>
void for_each_level(uint32_t levels, auto step) {
  if constexpr (form == loop::unrolled) {
#pragma GCC unroll 8
    for (uint32_t level = 0; level < levels; ++level) {
      step(level);
    }
  } else {
    for (uint32_t level = 0; level < levels; ++level) {
      step(level);
    }
  }
}

// Decodes a value by walking `tree` from its root, the most significant bit first.
template <loop form>
uint32_t rc_tree(range_decoder& rc, prob_cell* tree, uint32_t bits) {
  tree_node node;
  for_each_level<form>(bits, [&](uint32_t /*level*/) { rc_descend(rc, tree, node); });
  return node.value(bits);
}

// The same walk, the least significant bit first.
template <loop form>
uint32_t rc_tree_reverse(range_decoder& rc, prob_cell* tree, uint32_t bits) {
  tree_node node;
  uint32_t value = 0;
  for_each_level<form>(bits, [&](uint32_t level) {
    if (rc_descend(rc, tree, node)) {
      value |= 1U << level;
    }
  });
  return value;
}
