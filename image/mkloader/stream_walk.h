// Takes the loader's own decoder through a stream, on the host. Unlike lzma_unpack it can stop,
// show where it stands and go on, which is how mkloader learns where a stream really ends.
#pragma once

#include <cstdint>
#include <optional>

#include "host/bytes.h"
#include "image/memory_map.h"
#include "lzma/items.h"

// What the header's size field holds if the encoder did not know the size.
constexpr uint64_t size_not_recorded = UINT64_MAX;

// All 64 bits of that field. The stream must hold a whole header.
uint64_t stated_size(byte_view stream);

enum class walk_stop { size_reached, marker, out_of_input, bad_distance };

// Works on the decoder's globals, so a new walk ends the one before it.
class stream_walk {
 public:
  // One byte more than a kernel may have, so that even the largest can be seen to go on.
  static constexpr uint32_t max_output = KERNEL_ROOM + 1;

  // Nothing if the header is cut short, or the loader would refuse its properties byte.
  static std::optional<stream_walk> start(byte_view stream);

  // Decodes as the loader would for a kernel of `size` bytes, but does not cut the last copy there.
  // The walk can go on only after `size_reached`.
  [[nodiscard]] walk_stop unpack_to(uint64_t size);

  // Whether the bytes taken are just those that an encoder would have written, had it stopped here.
  // Not to be asked after a data error.
  [[nodiscard]] bool could_end_here() const;

  [[nodiscard]] byte_view output() const { return {kernel_area, decoder_.out_pos}; }
  [[nodiscard]] byte_view data_taken() const { return {data_.data(), decoder_.rc.next_in}; }

 private:
  explicit stream_walk(byte_view data) : data_(data), decoder_(make_decoder(max_output)) {}

  walk_stop decode_items(uint32_t size, error_exit& on_error);

  byte_view data_;  // behind the header
  decoder decoder_;
};
