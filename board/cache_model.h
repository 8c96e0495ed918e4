// Unicorn has no caches, so this keeps what matters about them: for each line of RAM, whether an
// instruction fetch would be sure to see the last bytes written to it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/memory_map.h"

// Addresses are physical. Those beyond RAM are never cached.
class cache_model {
 public:
  explicit cache_model(uint32_t ram_size) : lines_(ram_size / CACHE_LINE_SIZE, state::coherent) {}

  void write(uint32_t address) {
    if (address / CACHE_LINE_SIZE < lines_.size()) {
      lines_[address / CACHE_LINE_SIZE] = state::dirty;
    }
  }
  void write_back_data(uint32_t address) { advance(address, state::dirty, state::written_back); }
  void invalidate_code(uint32_t address) { advance(address, state::written_back, state::coherent); }

  // The first line that touches the range and is not safe to execute.
  [[nodiscard]] std::optional<uint32_t> first_stale_line(uint32_t begin, uint32_t end) const {
    for (uint32_t line = begin / CACHE_LINE_SIZE;
         line < lines_.size() && line * CACHE_LINE_SIZE < end; ++line) {
      if (lines_[line] != state::coherent) {
        return line * CACHE_LINE_SIZE;
      }
    }
    return std::nullopt;
  }

 private:
  enum class state : uint8_t { coherent, dirty, written_back };

  void advance(uint32_t address, state from, state to) {
    const uint32_t line = address / CACHE_LINE_SIZE;
    if (line < lines_.size() && lines_[line] == from) {
      lines_[line] = to;
    }
  }

  std::vector<state> lines_;
};
