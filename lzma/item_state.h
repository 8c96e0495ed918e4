// The decoder's `state`: a digest of the latest items, and the context for the next one's kind.
#pragma once

#include <stdint.h>

// Each is named for the items that lead to it, oldest first. A `copy` is any item but a literal.
enum item_state : uint32_t {
  literals_only,
  match_literal_literal,
  rep_literal_literal,
  short_rep_literal_literal,
  match_literal,
  rep_literal,
  short_rep_literal,
  literal_match,
  literal_rep,
  literal_short_rep,
  copy_match,
  copy_rep,  // or short rep
  state_count,
};

constexpr bool ends_in_literal(item_state state) {
  return state < literal_match;
}

// The states come in rows of three: match, rep, short rep. A literal keeps to its column.
constexpr item_state after_literal(item_state state) {
  constexpr uint32_t row = 3;
  if (state < match_literal) {
    return literals_only;
  }
  return item_state{state < copy_match ? state - row : state - 2 * row};
}

constexpr item_state after_match(item_state state) {
  return ends_in_literal(state) ? literal_match : copy_match;
}

constexpr item_state after_rep(item_state state) {
  return ends_in_literal(state) ? literal_rep : copy_rep;
}

constexpr item_state after_short_rep(item_state state) {
  return ends_in_literal(state) ? literal_short_rep : copy_rep;
}
