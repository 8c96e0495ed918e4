// The board's memory, from physical address 0, with a record of which bytes the processor wrote.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/bytes.h"
#include "image/memory_map.h"

// Both kseg0 and kseg1 map straight onto physical memory.
constexpr uint32_t physical(uint32_t address) {
  return address % (KSEG1_BASE - KSEG0_BASE);
}

struct address_range {
  uint32_t begin;
  uint32_t end;  // exclusive

  bool operator==(const address_range&) const = default;
};

// Zeroed memory straight from the host's kernel, on huge pages where it has them. The tests make
// hundreds of boards, and on ordinary pages most of their time would go to page faults.
class host_pages : public std::span<uint8_t> {
 public:
  explicit host_pages(size_t size);
  host_pages(const host_pages&) = delete;
  host_pages& operator=(const host_pages&) = delete;
  ~host_pages();
};

// Addresses are the processor's. Access from outside the processor throws beyond the end of RAM.
class ram {
 public:
  // What every byte holds at first. Not zero, and as a word a reserved instruction.
  static constexpr uint8_t pattern = 0xed;

  explicit ram(uint32_t size);

  [[nodiscard]] uint8_t* data() { return content_.data(); }
  [[nodiscard]] uint32_t size() const { return content_.size(); }

  [[nodiscard]] bytes read(uint32_t address, uint32_t size) const;
  [[nodiscard]] uint32_t word_at(uint32_t address) const;
  void place(uint32_t address, byte_view content);

  void note_write(uint32_t address, uint32_t size);

  // What the processor wrote, as ascending kseg0 ranges that do not touch.
  [[nodiscard]] std::vector<address_range> written_ranges() const;

 private:
  [[nodiscard]] uint32_t checked_offset(uint32_t address, uint64_t size) const;

  host_pages content_;
  host_pages written_;  // 1 for each byte written
};
