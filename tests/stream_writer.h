// Writes an LZMA-alone stream item by item, including those that no compressor would choose.
//
// It shares nothing with the decoder, not even a constant, so that each checks the other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/bytes.h"
#include "image/mkloader/compress.h"

class stream_writer {
 public:
  explicit stream_writer(const lzma_properties& properties = kernel_properties);

  // Lengths are 2 to 273 bytes, and distance 1 is the byte written last. A copy from before the
  // first byte is written to the stream, but adds nothing to the output.
  stream_writer& literals(std::string_view text);
  stream_writer& literal(uint8_t byte);
  stream_writer& match(uint32_t distance, uint32_t length);
  stream_writer& rep(uint32_t index, uint32_t length);
  stream_writer& short_rep();
  stream_writer& end_marker(uint32_t length = 2) { return match(0, length); }

  // The stream so far. Its header states `size`, or else the size of the output.
  [[nodiscard]] bytes stream(std::optional<uint64_t> size = {}) const;

  // What a decoder should have made of it.
  [[nodiscard]] const bytes& output() const { return output_; }
  [[nodiscard]] const std::vector<uint32_t>& prob_table() const { return cells_; }

  // Whether the stream's last byte is there for the end test alone, and no bit takes it.
  [[nodiscard]] bool ends_in_spare_byte() const { return refilled_; }

  // The byte that a literal after a copy is coded against.
  [[nodiscard]] uint8_t match_byte() const;

 private:
  void add_to_number(uint32_t amount);
  void narrow_to(uint32_t range);
  void put_bit(uint32_t cell, bool bit);
  void put_tree(uint32_t base, uint32_t bits, uint32_t value, bool lowest_first = false);
  void put_length(uint32_t coder, uint32_t length);
  void put_distance(uint32_t distance, uint32_t length);
  void open_copy(bool as_rep);
  void copy(uint32_t length);
  [[nodiscard]] uint32_t pos_state() const;

  lzma_properties properties_;
  std::vector<uint32_t> cells_;
  bytes number_ = bytes(5);  // the interval's lower end, as one big-endian number
  uint32_t range_ = UINT32_MAX;
  bool refilled_ = false;

  bytes output_;
  uint32_t state_ = 0;
  std::array<uint32_t, 4> distances_{1, 1, 1, 1};
};

// A seeded mix of every kind of item, with lengths and distances of all sizes.
stream_writer mixed_items(const lzma_properties& properties, uint32_t item_count);

// All 225, in the order of their properties byte.
std::vector<lzma_properties> all_properties();
