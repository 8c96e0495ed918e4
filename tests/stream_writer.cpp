// The format's tables, written out as numbers, and the decoder's arithmetic run backwards.
#include "tests/stream_writer.h"

#include <algorithm>
#include <bit>
#include <random>

namespace {

// The first cell of each group.
enum : uint32_t {
  // Each group starts where the one before it ends. The first has 12 states times 16 positions,
  // hence 192; a length coder has 2 + 128 + 128 + 256 = 514 cells, hence 818, 1332 and 1846.
  is_match = 0,
  is_rep = 192,
  is_rep_g0 = 204,
  is_rep_g1 = 216,
  is_rep_g2 = 228,
  is_rep0_long = 240,
  pos_slot = 432,
  spec_pos = 688,
  align = 802,
  len_coder = 818,
  rep_len_coder = 1332,
  literal_coders = 1846,
};

// The next state, by the present one.
constexpr uint32_t after_literal[] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
// States from 7 up mean that the last item was a copy, and literal() relies on that.
constexpr uint32_t after_match[] = {7, 7, 7, 7, 7, 7, 7, 10, 10, 10, 10, 10};
constexpr uint32_t after_rep[] = {8, 8, 8, 8, 8, 8, 8, 11, 11, 11, 11, 11};
constexpr uint32_t after_short_rep[] = {9, 9, 9, 9, 9, 9, 9, 11, 11, 11, 11, 11};

bool bit_of(uint32_t value, uint32_t index) {
  return (value >> index & 1) != 0;
}

}  // namespace

// A cell of 1024 out of 2048 gives both bit values even odds. The number of literal coders doubles
// with each step of lc or lp.
stream_writer::stream_writer(const lzma_properties& properties)
    : properties_(properties),
      cells_(literal_coders + (768 << (properties.lc + properties.lp)), 1024) {}

stream_writer& stream_writer::literals(std::string_view text) {
  for (const char character : text) {
    literal(character);
  }
  return *this;
}

stream_writer& stream_writer::literal(uint8_t byte) {
  put_bit(is_match + state_ * 16 + pos_state(), false);
  const uint32_t previous = output_.empty() ? 0 : output_.back();
  const uint32_t position = output_.size() % (1 << properties_.lp);
  const uint32_t coder =
      literal_coders + 768 * ((position << 8 | previous) >> (8 - properties_.lc));

  const uint32_t predicted = match_byte();
  for (uint32_t below = 8; below-- > 0;) {
    // The match byte guides the coding after a copy, for as long as the bits written so far agree
    // with it. At the first bit that differs, the rest falls back to the plain tree at offset 0.
    const bool matched = state_ >= 7 && (byte ^ predicted) >> (below + 1) == 0;
    const uint32_t tree = !matched ? 0 : bit_of(predicted, below) ? 512 : 256;
    put_bit(coder + tree + ((256 + byte) >> (below + 1)), bit_of(byte, below));
  }
  output_.push_back(byte);
  state_ = after_literal[state_];
  return *this;
}

// The length precedes the distance, whose slot depends on it. Output and state change last, since
// the bits are coded in the context before the item.
stream_writer& stream_writer::match(uint32_t distance, uint32_t length) {
  open_copy(false);
  put_length(len_coder, length);
  put_distance(distance, length);
  distances_ = {distance, distances_[0], distances_[1], distances_[2]};
  copy(length);
  state_ = after_match[state_];
  return *this;
}

stream_writer& stream_writer::rep(uint32_t index, uint32_t length) {
  open_copy(true);
  put_bit(is_rep_g0 + state_, index > 0);
  if (index == 0) {
    put_bit(is_rep0_long + state_ * 16 + pos_state(), true);
  } else {
    put_bit(is_rep_g1 + state_, index > 1);
  }
  if (index > 1) {
    put_bit(is_rep_g2 + state_, index > 2);
  }
  put_length(rep_len_coder, length);
  // The chosen distance moves to the front and those ahead of it shift back by one: index 2 turns
  // a, b, c, d into c, a, b, d.
  std::rotate(distances_.begin(), distances_.begin() + index, distances_.begin() + index + 1);
  copy(length);
  state_ = after_rep[state_];
  return *this;
}

stream_writer& stream_writer::short_rep() {
  open_copy(true);
  put_bit(is_rep_g0 + state_, false);
  put_bit(is_rep0_long + state_ * 16 + pos_state(), false);
  copy(1);
  state_ = after_short_rep[state_];
  return *this;
}

bytes stream_writer::stream(std::optional<uint64_t> size) const {
  bytes result(5);  // the dictionary size stays 0, which the loader must not mind
  // For example, lc = 3, lp = 0, pb = 2 gives (2 * 5 + 0) * 9 + 3 = 93.
  result[0] = (properties_.pb * 5 + properties_.lp) * 9 + properties_.lc;
  for (uint32_t shift = 0; shift < 64; shift += 8) {
    result.push_back(size.value_or(output_.size()) >> shift);
  }
  result.insert(result.end(), number_.begin(), number_.end());
  return result;
}

uint8_t stream_writer::match_byte() const {
  // The unsigned subtraction sends a distance of 0 to the largest number, so one comparison rules
  // out both 0 and distances beyond the output.
  return distances_[0] - 1 < output_.size() ? output_[output_.size() - distances_[0]] : 0;
}

void stream_writer::add_to_number(uint32_t amount) {
  uint64_t carry = amount;
  // Digits are base 256 with the last one lowest. Adding 0x101 to 12 ff ff leaves 00, then 01, and
  // carries into the front: 13 01 00.
  for (auto digit = number_.rbegin(); carry != 0; ++digit) {
    carry += *digit;
    *digit = carry % 256;
    carry /= 256;
  }
}

void stream_writer::narrow_to(uint32_t range) {
  // One byte is enough. Cells stay between 31 and 2017, so even the smallest part of a range of
  // 2^24 is 8192 * 31 = 253952, and 256 times that is above 2^24 again.
  refilled_ = range < 1 << 24;
  range_ = refilled_ ? range << 8 : range;
  if (refilled_) {
    number_.push_back(0);
  }
}

void stream_writer::put_bit(uint32_t cell, bool bit) {
  const uint32_t prob = cells_.at(cell);
  const uint32_t bound = range_ / 2048 * prob;
  cells_[cell] = bit ? prob - prob / 32 : prob + (2048 - prob) / 32;
  // A zero keeps the lower part of the range, and a one skips past it. A cell of 1024 moves to
  // 1056 after a zero and to 992 after a one.
  add_to_number(bit ? bound : 0);
  narrow_to(bit ? range_ - bound : bound);
}

void stream_writer::put_tree(uint32_t base, uint32_t bits, uint32_t value, bool lowest_first) {
  for (uint32_t i = 0, node = 1; i < bits; ++i) {
    const bool bit = bit_of(value, lowest_first ? i : bits - 1 - i);
    put_bit(base + node, bit);
    node = 2 * node + (bit ? 1 : 0);
  }
}

void stream_writer::put_length(uint32_t coder, uint32_t length) {
  put_bit(coder, length >= 10);
  if (length < 10) {
    put_tree(coder + 2 + 8 * pos_state(), 3, length - 2);
    return;
  }
  put_bit(coder + 1, length >= 18);
  if (length < 18) {
    put_tree(coder + 130 + 8 * pos_state(), 3, length - 10);
  } else {
    put_tree(coder + 258, 8, length - 18);
  }
}

void stream_writer::put_distance(uint32_t distance, uint32_t length) {
  const uint32_t dist = distance - 1;
  const uint32_t low_bits = dist < 4 ? 0 : std::bit_width(dist) - 2;
  // Distance 100 gives dist = 99, or 1100011 in binary: 5 low bits and slot 2 * 5 + 3 = 13. The
  // slot holds the top two bits and the width.
  const uint32_t slot = 2 * low_bits + (dist >> low_bits);
  put_tree(pos_slot + 64 * (std::min(length, 5U) - 2), 6, slot);
  if (slot < 14) {
    put_tree(spec_pos + (dist >> low_bits << low_bits) - slot - 1, low_bits, dist, true);
    return;
  }
  // From slot 14 on, the middle bits are coded at even odds without a cell, and the lowest four go
  // through `align`. For dist = 128, slot 14, these are bits 5 and 4.
  for (uint32_t index = low_bits - 1; index >= 4; --index) {
    add_to_number(bit_of(dist, index) ? range_ / 2 : 0);
    narrow_to(range_ / 2);
  }
  put_tree(align, 4, dist, true);
}

void stream_writer::open_copy(bool as_rep) {
  put_bit(is_match + state_ * 16 + pos_state(), true);
  put_bit(is_rep + state_, as_rep);
}

void stream_writer::copy(uint32_t length) {
  // A distance beyond the output copies nothing, although its bits are already in the number.
  // Tests can thus write items that a decoder must refuse.
  for (uint32_t i = 0; i < length && distances_[0] - 1 < output_.size(); ++i) {
    output_.push_back(match_byte());
  }
}

uint32_t stream_writer::pos_state() const {
  return output_.size() % (1 << properties_.pb);
}

stream_writer mixed_items(const lzma_properties& properties, uint32_t item_count) {
  // The item count is the seed, so equal arguments give equal streams, and another count gives
  // another mix.
  std::mt19937 random(item_count);
  const auto below = [&](size_t limit) { return static_cast<uint32_t>(random() % limit); };
  // Small numbers are as likely as large ones.
  const auto of_any_size_below = [&](size_t limit) {
    return below(std::min(limit, size_t{2} << below(std::bit_width(limit))));
  };

  stream_writer writer(properties);
  // Matches need at least one byte to copy from, so a literal comes first.
  writer.literal(0xff);
  for (uint32_t i = 1; i < item_count; ++i) {
    const uint32_t length = 2 + of_any_size_below(272);
    switch (below(6)) {
      case 0:
        writer.match(1 + of_any_size_below(writer.output().size()), length);
        break;
      case 1:
        writer.rep(below(4), length);
        break;
      case 2:
        writer.short_rep();
        break;
      case 3:  // agrees with the match byte down to any bit
        writer.literal(writer.match_byte() ^ of_any_size_below(256));
        break;
      default:
        writer.literal(below(256));
    }
  }
  return writer;
}

std::vector<lzma_properties> all_properties() {
  std::vector<lzma_properties> all;
  // This undoes the packing in stream(): 93 gives lc = 3, lp = 10 % 5 = 0 and pb = 2.
  for (uint32_t byte = 0; byte < 225; ++byte) {
    all.push_back({.lc = byte % 9, .lp = byte / 9 % 5, .pb = byte / 45});
  }
  return all;
}
