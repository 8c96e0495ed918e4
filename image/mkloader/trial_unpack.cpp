// The loader trusts its header's length and ignores half of its size, so both are checked here.
#include "image/mkloader/trial_unpack.h"

#include <endian.h>

#include <cstddef>
#include <cstring>

#include "host/failure.h"
#include "image/memory_map.h"
#include "image/stream_state.h"
#include "lzma/header.h"
#include "lzma/prob_table.h"
#include "lzma/unpack.h"

// What loader.ld supplies on the board.
uint8_t kernel_area[KERNEL_ROOM];
prob_groups lzma_prob_table;

namespace {

constexpr const char* use_the_kernel = "give mkloader the uncompressed kernel, without --stream";

void check_recorded_size(byte_view stream) {
  uint64_t size = 0;
  std::memcpy(&size, &stream[offsetof(lzma_header, unpacked_size)], sizeof size);
  size = le64toh(size);
  if (size == UINT64_MAX) {
    fail("the stream's header does not record the unpacked size, which the loader needs; ",
         use_the_kernel);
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

}  // namespace

unpacked_stream trial_unpack(byte_view stream) {
  if (stream.size() < sizeof(lzma_header)) {
    fail(stream.size(), " bytes, but a stream's header alone has ", sizeof(lzma_header), "; ",
         use_the_kernel);
  }
  stream_state = {};
  stream_state.lzma_in_ptr = stream.data();
  stream_state.lzma_in_remaining = static_cast<int32_t>(stream.size());
  if (parse_lzma_header() != header_outcome::good) {
    fail("the properties byte is ", unsigned{stream[offsetof(lzma_header, properties)]},
         ", but an LZMA-alone stream's is below ", max_properties + 1, "; ", use_the_kernel);
  }
  check_recorded_size(stream);

  if (lzma_unpack() != unpack_outcome::success) {
    fail("the stream's ", stream.size(), " bytes end in a data error, so the board would halt; ",
         "it is damaged or cut short: make it again, or ", use_the_kernel);
  }
  const lzma_parameters& params = stream_state.lzma_params;
  return {{kernel_area, stream_state.kernel_size}, prob_table_size(params.lc, params.lp)};
}
