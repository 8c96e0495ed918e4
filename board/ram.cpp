// The firmware's and the tests' view of memory. The processor works on `data()` directly.
#include "board/ram.h"

#include <endian.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "host/failure.h"

// Holds the board's RAM in one host mapping and a flag for each of its bytes in another. The
// processor changes the first directly, while the board's write hook reports each store so that
// the second can be marked. Access from outside goes through a bounds check and leaves the flags
// alone.
host_pages::host_pages(size_t size) {
  void* const start =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) {
    fail("the host has no ", size, " bytes to spare for the board's RAM");
  }
  // Only a hint, so its failure is ignored.
  madvise(start, size, MADV_HUGEPAGE);
  span::operator=({static_cast<uint8_t*>(start), size});
}

host_pages::~host_pages() {
  munmap(data(), size());
}

// The flags keep the zeros of fresh pages, which mean that nothing is written yet.
ram::ram(uint32_t size) : content_(size), written_(size) {
  std::ranges::fill(content_, pattern);
}

bytes ram::read(uint32_t address, uint32_t size) const {
  const auto first = content_.begin() + checked_offset(address, size);
  return {first, first + size};
}

uint32_t ram::word_at(uint32_t address) const {
  uint32_t word = 0;
  // Copying avoids any demand on alignment; the bytes 10 00 ff ff give 0x1000ffff.
  std::memcpy(&word, &content_[checked_offset(address, sizeof word)], sizeof word);
  return be32toh(word);
}

void ram::place(uint32_t address, byte_view content) {
  std::ranges::copy(content, content_.begin() + checked_offset(address, content.size()));
}

void ram::note_write(uint32_t address, uint32_t size) {
  // Stores outside RAM, such as those to the serial port, are skipped without an error.
  if (physical(address) + size <= written_.size()) {
    std::fill_n(&written_[physical(address)], size, 1);
  }
}

std::vector<address_range> ram::written_ranges() const {
  const auto address_of = [&](host_pages::iterator flag) {
    return static_cast<uint32_t>(KSEG0_BASE + (flag - written_.begin()));
  };
  std::vector<address_range> ranges;
  // Alternates between the next 1 and the next 0: flags 0 1 1 0 1 give the offsets 1 to 3 and 4 to
  // 5, ends excluded.
  auto begin = std::ranges::find(written_, 1);
  while (begin != written_.end()) {
    const auto end = std::find(begin, written_.end(), 0);
    ranges.push_back({address_of(begin), address_of(end)});
    begin = std::find(end, written_.end(), 1);
  }
  return ranges;
}

uint32_t ram::checked_offset(uint32_t address, uint64_t size) const {
  // The 64-bit size keeps the sum from wrapping. With 64 MiB, 4 bytes at 0x83fffffe would end 2
  // bytes too far and are refused.
  if (physical(address) + size > content_.size()) {
    fail(size, " bytes at ", hex_word(address), " do not fit in ", content_.size(), " of RAM");
  }
  return physical(address);
}
