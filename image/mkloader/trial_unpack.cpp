// The loader trusts its header's length, ignores half of its size and never asks whether the stream
// ends there, so all that is checked here.
#include "image/mkloader/trial_unpack.h"

#include <cstddef>

#include "host/failure.h"
#include "image/memory_map.h"
#include "image/mkloader/packaging.h"
#include "image/mkloader/stream_walk.h"
#include "image/stream_state.h"
#include "lzma/header.h"
#include "lzma/prob_table.h"

namespace {

constexpr const char* use_the_kernel = "give mkloader the uncompressed kernel, without --stream";

stream_walk start_walk(byte_view stream) {
  if (stream.size() < sizeof(lzma_header)) {
    fail(stream.size(), " bytes, but a stream's header alone has ", sizeof(lzma_header), "; ",
         use_the_kernel);
  }
  const auto walk = stream_walk::start(stream);
  if (!walk) {
    fail("the properties byte is ", unsigned{stream[offsetof(lzma_header, properties)]},
         ", but an LZMA-alone stream's is below ", max_properties + 1, "; ", use_the_kernel);
  }
  return *walk;
}

void check_stated_size(uint64_t size) {
  if (size == size_not_recorded) {
    fail("the stream's header does not record the unpacked size, which the loader needs; ",
         "unpack it with '", xz_command, "', and ", use_the_kernel);
  }
  if (size == 0) {
    fail("the stream unpacks to 0 bytes, but a kernel has at least 1; ", use_the_kernel);
  }
  if (size > KERNEL_ROOM) {
    fail("the stream unpacks to ", size, " bytes, but only ", KERNEL_ROOM,
         " fit below the loader; shrink the kernel or, if this is no LZMA-alone stream, ",
         use_the_kernel);
  }
}

[[noreturn]] void refuse_size(uint32_t size, const auto&... finding) {
  fail("the stream's header states ", size, " bytes, but ", finding...,
       "; it is damaged or its size is false: make it again, or ", use_the_kernel);
}

[[noreturn]] void refuse_marker(uint32_t size, const stream_walk& walk) {
  refuse_size(size, "its end marker comes after ", walk.output().size());
}

// Looks beyond the item at which the loader stops, and which `walk` has just decoded.
void check_end(stream_walk& walk, uint32_t size) {
  const bool ends_unmarked = walk.output().size() == size && walk.could_end_here();
  const walk_stop next = walk.unpack_to(size + 1);
  if (next == walk_stop::marker || next == walk_stop::out_of_input) {
    return;  // a marker that is cut short does no harm: the loader never reads it
  }
  // Items that code as zeros look like an end, so a marker further on overrules `ends_unmarked`.
  if (next == walk_stop::size_reached &&
      walk.unpack_to(stream_walk::max_output) == walk_stop::marker && walk.could_end_here()) {
    refuse_marker(size, walk);
  }
  if (!ends_unmarked) {
    refuse_size(size, "its data goes on past them");
  }
}

}  // namespace

unpacked_stream trial_unpack(byte_view stream) {
  stream_walk walk = start_walk(stream);
  const uint64_t size = stated_size(stream);
  check_stated_size(size);

  const walk_stop stop = walk.unpack_to(size);
  if (stop == walk_stop::marker) {
    refuse_marker(size, walk);
  }
  if (stop != walk_stop::size_reached) {
    fail("the stream's ", stream.size(), " bytes end in a data error, so the board would halt; ",
         "it is damaged or cut short: make it again, or ", use_the_kernel);
  }
  check_end(walk, size);

  const byte_view kernel = walk.output().first(size);
  const lzma_parameters& params = stream_state.lzma_params;
  return {{kernel.begin(), kernel.end()}, prob_table_size(params.lc, params.lp)};
}
