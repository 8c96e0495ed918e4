// liblzma does the work.
#include "image/mkloader/compress.h"

#include <endian.h>
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "host/failure.h"
#include "lzma/header.h"

namespace {

constexpr uint32_t preset = 6;
constexpr uint32_t dictionary_size = 8 << 20;
constexpr size_t input_step = 1 << 16;  // between two reports of progress

void check(lzma_ret result) {
  if (result == LZMA_MEM_ERROR) {
    fail("too little memory to compress it; free about 100 MB");
  }
  if (result != LZMA_OK && result != LZMA_STREAM_END) {
    fail("liblzma failed with error ", result, "; check its installation");
  }
}

// liblzma marks the size as not recorded, but the loader needs it.
void record_size(bytes& stream, uint64_t size) {
  const uint64_t field = htole64(size);
  std::memcpy(&stream[offsetof(lzma_header, unpacked_size)], &field, sizeof field);
}

}  // namespace

bytes compress(byte_view kernel, const lzma_properties& properties, const progress_report& report) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, preset);
  options.dict_size = dictionary_size;
  options.lc = properties.lc;
  options.lp = properties.lp;
  options.pb = properties.pb;

  lzma_stream encoder = LZMA_STREAM_INIT;
  const std::unique_ptr<lzma_stream, decltype(&lzma_end)> owner(&encoder, lzma_end);
  check(lzma_alone_encoder(&encoder, &options));
  encoder.next_in = kernel.data();

  bytes stream;
  std::array<uint8_t, 1 << 16> buffer{};
  for (lzma_ret result = LZMA_OK; result != LZMA_STREAM_END;) {
    const size_t left = kernel.size() - encoder.total_in;
    encoder.avail_in = std::min(left, input_step);
    encoder.next_out = buffer.data();
    encoder.avail_out = buffer.size();
    result = lzma_code(&encoder, left == 0 ? LZMA_FINISH : LZMA_RUN);
    check(result);
    stream.insert(stream.end(), buffer.data(), encoder.next_out);
    if (report && left != 0) {
      report(100 * encoder.total_in / kernel.size());
    }
  }
  record_size(stream, kernel.size());
  return stream;
}
