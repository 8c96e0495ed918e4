// The shipped loader, linked for any stream at all and placed on a board of its own.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/firmware.h"
#include "image/mkloader/link.h"

class loader_on_board : public board {
 public:
  explicit loader_on_board(byte_view stream, const board_options& options = {},
                           uint32_t place = LOAD_ADDRESS);

  // The link address of a symbol, or of a C++ function by its plain name.
  [[nodiscard]] uint32_t address_of(const std::string& name) const;

  // Runs on to the next jump to `name`, and throws if the run ends otherwise.
  void run_to(const std::string& name);

  // Sets up a call of one of the loader's routines, as o32 asks. The start-up must have run.
  void prepare_call(const std::string& routine, const std::vector<uint32_t>& words);

  // Makes such a call. It ends as `arrived` if the routine returns.
  ending call(const std::string& routine, const std::vector<uint32_t>& words);

  // Puts the text and a NUL into RAM that the loader does not use, and returns their address.
  uint32_t place_text(const std::string& text);

  [[nodiscard]] std::vector<uint32_t> words_at(uint32_t address, uint32_t count) const;

  const linked_loader linked;

 private:
  static constexpr uint32_t return_address = KSEG0_BASE + 0x1000;
  uint32_t next_text_ = KSEG0_BASE + 0x2000;
};

// The operations that make `count` cache lines from `first` safe to execute.
std::vector<system_operation> cache_work(uint32_t first, uint32_t count);

// For the messages of failed tests.
std::ostream& operator<<(std::ostream& out, ending how);
std::ostream& operator<<(std::ostream& out, const address_range& range);
std::ostream& operator<<(std::ostream& out, const system_operation& operation);
