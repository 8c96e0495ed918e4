// The transmitter of a 16550 that the firmware has set up. Stricter than the real one: what that
// would silently get wrong is a fault here.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class serial_port {
 public:
  struct access {
    enum { found_busy, found_ready, stored } kind;
    uint32_t word = 0;  // of a store

    bool operator==(const access&) const = default;
  };

  // The port is busy for `busy_polls[0]` reads of its status at the start, for `busy_polls[1]`
  // after the first byte, and so on round the list. A `terminal` gets a copy of each byte.
  serial_port(std::vector<uint32_t> busy_polls, std::ostream* terminal);

  // Both throw on a wrong register, a wrong width, or a store while the port is busy.
  uint32_t read(uint32_t offset, uint32_t size);
  void write(uint32_t offset, uint32_t size, uint32_t word);

  // Both stop growing at a million, so that a program that never ends cannot exhaust the host.
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::vector<access>& accesses() const { return accesses_; }

 private:
  void become_busy();
  void record(access event);

  std::vector<uint32_t> busy_polls_;
  std::ostream* terminal_;
  uint64_t bytes_sent_ = 0;
  uint32_t polls_until_ready_ = 0;
  std::string text_;
  std::vector<access> accesses_;
};
