// A magic number is enough only where it is no MIPS32 instruction. The other kinds need more.
#include "image/mkloader/packaging.h"

#include <endian.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/elf_reader.h"
#include "host/failure.h"
#include "image/mkloader/stream_walk.h"
#include "lzma/header.h"

namespace {

using namespace std::string_view_literals;

// The digit is the block size. With another byte there, the word could be a `wait`.
bool is_bzip2(byte_view file) {
  return starts_with(file, "BZh") && file.size() > 3 && file[3] >= '1' && file[3] <= '9';
}

// ---- uImage -------------------------------------------------------------------------------------

// Its numbers are big-endian.
struct uimage_header {
  uint32_t magic;
  uint32_t header_crc;  // taken with this field 0
  uint32_t unused[5];
  uint8_t system;
  uint8_t processor;
  uint8_t type;
  uint8_t compression;
  char name[32];
};
static_assert(sizeof(uimage_header) == 64);

constexpr uint32_t uimage_magic = 0x27051956;  // also `addiu a1, t8, 0x1956`
constexpr uint8_t uimage_of_several_files = 4;

// Where the kernel starts, if the file is a uImage.
std::optional<size_t> uimage_kernel_offset(byte_view file) {
  uimage_header header{};
  if (file.size() < sizeof header) {
    return std::nullopt;
  }
  std::memcpy(&header, file.data(), sizeof header);
  const uint32_t crc = be32toh(header.header_crc);
  header.header_crc = 0;
  if (be32toh(header.magic) != uimage_magic ||
      lzma_crc32(reinterpret_cast<const uint8_t*>(&header), sizeof header, 0) != crc) {
    return std::nullopt;
  }

  size_t offset = sizeof header;
  if (header.type == uimage_of_several_files) {
    // They follow a list of their sizes, which ends with 0. The kernel is the first.
    for (bool more = true; more && offset + sizeof(uint32_t) <= file.size();
         offset += sizeof(uint32_t)) {
      more = !starts_with(file.subspan(offset), "\0\0\0\0"sv);
    }
  }
  return offset;
}

// ---- LZMA-alone ---------------------------------------------------------------------------------

// So much of a file settles the matter, and takes no time to decode.
constexpr size_t probed_size = 4096;

size_t count_nonzero(byte_view data) {
  return data.size() - std::ranges::count(data, 0);
}

// Without a marker, the one sign of an end is a `code` of 0. Zeros give that for free, and so can a
// few instructions among zeros.
bool is_convincing_end(byte_view taken, byte_view file) {
  constexpr size_t beyond_chance = 16;
  const bool ends_the_file = file.size() <= sizeof(lzma_header) + taken.size() + 1;  // a spare byte
  return count_nonzero(taken) >= (ends_the_file ? 1 : beyond_chance);
}

// Anything but packed data soon copies from before its start, unless it is mostly zeros, which
// decode for ever. This tells a stream that is long, cut short or damaged further on.
bool is_convincing_start(byte_view taken) {
  constexpr size_t beyond_chance = 1024;
  return taken.size() >= beyond_chance && count_nonzero(taken) >= taken.size() / 16 * 15;
}

// The format has no magic number, and most 13 bytes pass for its header. Only decoding tells.
bool is_lzma_stream(byte_view file) {
  auto walk = stream_walk::start(file.first(std::min(file.size(), probed_size)));
  if (!walk) {
    return false;
  }
  walk_stop stop = walk->unpack_to(stated_size(file));
  if (stop == walk_stop::size_reached) {
    if (walk->could_end_here() && is_convincing_end(walk->data_taken(), file)) {
      return true;
    }
    stop = walk->unpack_to(stream_walk::max_output);
  }
  return (stop == walk_stop::marker && walk->could_end_here()) ||
         is_convincing_start(walk->data_taken());
}

}  // namespace

std::optional<packaging> packaging_of(byte_view file) {
  const auto with = [](const auto&... command) {
    return concatenate("get that with '", command..., "'");
  };
  if (has_elf_magic(file)) {
    return {{"an ELF file", with(CROSS_COMPILE "objcopy -O binary FILE RAW_FILE")}};
  }
  if (starts_with(file, "\x1f\x8b\x08")) {
    return {{"a gzip file", with("gzip -dc < FILE > RAW_FILE")}};
  }
  if (is_bzip2(file)) {
    return {{"a bzip2 file", with("bzip2 -dc < FILE > RAW_FILE")}};
  }
  if (starts_with(file, "\3757zXZ\0"sv)) {
    return {{"an xz file", with(xz_command)}};
  }
  if (const auto offset = uimage_kernel_offset(file)) {
    return {{"a uImage", with("tail -c +", *offset + 1, " FILE > RAW_FILE")}};
  }
  if (is_lzma_stream(file)) {
    return {{"an LZMA-alone stream",
             with(xz_command) + ", or give the file with --stream if its header holds its size"}};
  }
  return std::nullopt;
}
