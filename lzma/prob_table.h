// The decoder's model of the data: one adaptive probability for each decision in each context.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lzma/header.h"
#include "lzma/item_state.h"

// The chance that the next bit decoded with this cell is 0, in units of 1 / prob_one.
using prob_cell = uint32_t;
constexpr uint32_t prob_bits = 11;
constexpr prob_cell prob_one = 1U << prob_bits;

// A binary tree that decodes a value of `bits` bits. The root is cell 1, and the children of cell n
// are cells 2n and 2n + 1; cell 0 is not used.
template <uint32_t bits>
using prob_tree = prob_cell[1U << bits];

// A place on the walk down a tree. It counts in bytes, which saves scaling an index at every bit.
class tree_node {
 public:
  [[nodiscard]] prob_cell& cell_in(prob_cell* tree) const {
    return *reinterpret_cast<prob_cell*>(reinterpret_cast<char*>(tree) + offset_);
  }

  void descend(bool bit) {
    offset_ *= 2;
    if (bit) {  // free, as rc_bit has just branched on it
      offset_ += sizeof(prob_cell);
    }
  }

  // Whether the walk has taken all `bits` steps, and the value that these spell.
  [[nodiscard]] bool is_leaf(uint32_t bits) const { return offset_ >= sizeof(prob_cell) << bits; }
  [[nodiscard]] uint32_t value(uint32_t bits) const {
    return offset_ / sizeof(prob_cell) % (1U << bits);
  }

 private:
  uint32_t offset_ = sizeof(prob_cell);  // the root
};

constexpr uint32_t max_pos_states = 1U << max_pb;
constexpr uint32_t len_state_count = 4;

constexpr uint32_t short_length_bits = 3;
constexpr uint32_t long_length_bits = 8;
constexpr uint32_t dist_slot_bits = 6;
constexpr uint32_t align_bits = 4;
constexpr uint32_t literal_bits = 8;

struct length_coder {
  prob_cell choice;   // 0: the length is in `low`
  prob_cell choice2;  // 0: in `mid`, 1: in `high`
  prob_tree<short_length_bits> low[max_pos_states];
  prob_tree<short_length_bits> mid[max_pos_states];
  prob_tree<long_length_bits> high;
};

struct literal_coder {
  prob_tree<literal_bits> plain;
  prob_tree<literal_bits> matched[2];  // by the bit that the match byte predicts
};

struct prob_groups {
  prob_cell is_match[state_count][max_pos_states];
  prob_cell is_rep[state_count];
  prob_cell is_rep_g0[state_count];
  prob_cell is_rep_g1[state_count];
  prob_cell is_rep_g2[state_count];
  prob_cell is_rep0_long[state_count][max_pos_states];
  prob_tree<dist_slot_bits> pos_slot[len_state_count];
  prob_cell spec_pos[114];  // the trees of distance slots 4 to 13, packed without their cell 0
  prob_tree<align_bits> align;
  length_coder len_coder;
  length_coder rep_len_coder;
  literal_coder literal[1U << (max_lc + max_lp)];  // a stream uses the first 1 << (lc + lp)
};
static_assert(offsetof(prob_groups, pos_slot) == 432 * sizeof(prob_cell));
static_assert(offsetof(prob_groups, len_coder) == 818 * sizeof(prob_cell));
static_assert(offsetof(prob_groups, literal) == 1846 * sizeof(prob_cell));

// The bytes of the table that a stream uses. The board needs no RAM for the rest.
constexpr uint32_t prob_table_size(uint32_t lc, uint32_t lp) {
  return offsetof(prob_groups, literal) + (sizeof(literal_coder) << (lc + lp));
}

// Supplied at link time: on the board it lies at `stack_top`.
extern prob_groups lzma_prob_table;

// The whole table as one row of cells.
inline prob_cell* all_prob_cells() {
  return reinterpret_cast<prob_cell*>(&lzma_prob_table);
}

// The packed tree whose root is `spec_pos[root]`. Its cell 0 is whichever cell comes before.
inline prob_cell* spec_pos_tree(uint32_t root) {
  return all_prob_cells() + (offsetof(prob_groups, spec_pos) / sizeof(prob_cell) + root - 1);
}
