// Runs the loader's own decoder on the host, to learn what a board would make of a stream.
#pragma once

#include <cstdint>

#include "host/bytes.h"

struct unpacked_stream {
  bytes kernel;  // a copy, as the next stream_walk overwrites the area
  uint32_t prob_table_size;
};

// Throws, with the reason and the way out, unless the loader would unpack all of `stream` and start
// it. Works on the decoder's globals, so one trial runs at a time.
unpacked_stream trial_unpack(byte_view stream);
