// The steps of lzma/unpack.cpp, around a decoder that outlives the call.
#include "image/mkloader/stream_walk.h"

#include <endian.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "image/stream_state.h"
#include "lzma/header.h"

// What loader.ld supplies on the board.
uint8_t kernel_area[stream_walk::max_output];
prob_groups lzma_prob_table;

uint64_t stated_size(byte_view stream) {
  uint64_t size = 0;
  std::memcpy(&size, &stream[offsetof(lzma_header, unpacked_size)], sizeof size);
  return le64toh(size);
}

std::optional<stream_walk> stream_walk::start(byte_view stream) {
  stream_state = {};
  stream_state.lzma_in_ptr = stream.data();
  stream_state.lzma_in_remaining = static_cast<int32_t>(stream.size());
  if (stream.size() < sizeof(lzma_header) || parse_lzma_header() != header_outcome::good) {
    return std::nullopt;
  }
  set_up_prob_table(stream_state.lzma_params);
  return stream_walk(stream.subspan(sizeof(lzma_header)));
}

walk_stop stream_walk::unpack_to(uint64_t size) {
  error_exit on_error;
  if (__builtin_setjmp(on_error.words) != 0) {
    const range_decoder& rc = decoder_.rc;
    return rc.range < rc_min_range && rc.next_in == rc.in_end ? walk_stop::out_of_input
                                                              : walk_stop::bad_distance;
  }
  return decode_items(std::min<uint64_t>(size, max_output), on_error);
}

// An encoder ends by writing out the lower end of its interval, where `code` is 0.
bool stream_walk::could_end_here() const {
  range_decoder rc = decoder_.rc;
  rc_refill(rc);  // cannot fail: the end test has seen the byte
  return rc.code == 0;
}

// Kept out of unpack_to, for the same reason as decode_stream is kept out of lzma_unpack.
[[gnu::flatten, gnu::noinline]] walk_stop stream_walk::decode_items(uint32_t size,
                                                                    error_exit& on_error) {
  decoder_.rc.on_error = &on_error;
  if (decoder_.rc.next_in == nullptr) {
    rc_start(decoder_.rc, stream_state);
  }
  while (decoder_.out_pos < size && decode_item(decoder_)) {
  }
  rc_end_test(decoder_.rc);
  return decoder_.out_pos < size ? walk_stop::marker : walk_stop::size_reached;
}
