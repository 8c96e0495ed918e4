// The item loop, and its two ways out.
#include "lzma/unpack.h"

#include "image/stream_state.h"
#include "lzma/data_error.h"
#include "lzma/items.h"
#include "lzma/range_decoder.h"

namespace {

// `flatten` inlines every step, so that the decoder lives in registers. `noinline` keeps it out of
// lzma_unpack, where the landing place of a data error would force it into memory.
[[gnu::flatten, gnu::noinline]] void decode_stream(error_exit& on_error) {
  set_up_prob_table(stream_state.lzma_params);
  decoder d = make_decoder(stream_state.kernel_size);
  d.rc.on_error = &on_error;
  rc_start(d.rc, stream_state);
  while (d.out_pos != d.kernel_size && decode_item(d)) {
  }
  rc_end_test(d.rc);
}

}  // namespace

unpack_outcome lzma_unpack() {
  error_exit on_error;
  if (__builtin_setjmp(on_error.words) != 0) {
    return unpack_outcome::data_error;
  }
  decode_stream(on_error);
  return unpack_outcome::success;
}
