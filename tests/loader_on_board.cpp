// Goes round mkloader's checks, so that a test can boot what mkloader would refuse.
#include "tests/loader_on_board.h"

#include <endian.h>

#include "host/failure.h"
#include "image/mkloader/wrap.h"

// Unicorn 2.0.1 leaks a little when code is overwritten, which is not ours to report.
// NOLINTBEGIN(bugprone-reserved-identifier): the sanitizer's names for these hooks
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libunicorn";
}

extern "C" const char* __lsan_default_options() {
  // LeakSanitizer would otherwise end its output with a table of the suppressions that matched,
  // even when the test passes.
  return "print_suppressions=0";
}
// NOLINTEND(bugprone-reserved-identifier)

loader_on_board::loader_on_board(byte_view stream, const board_options& options, uint32_t place)
    : board(options), linked(link_loader(stream)) {
  load_image(*this, wrap_in_elf(linked.raw_image), place);
}

uint32_t loader_on_board::address_of(const std::string& name) const {
  for (const auto& [symbol, address] : linked.symbols) {
    // The length in a mangled name keeps longer names out: boot_main is sought as _Z9boot_main,
    // whatever parameter types follow. Of several overloads, the first in the order of the symbols
    // is taken.
    if (symbol == name || symbol.starts_with(concatenate("_Z", name.size(), name))) {
      return address;
    }
  }
  fail("the loader has no symbol ", name);
}

void loader_on_board::run_to(const std::string& name) {
  // The run goes on from the board's present state, so calls in a row move forward through the
  // loader.
  const run_result result = run(default_budget, address_of(name));
  if (result.how != ending::arrived) {
    fail("never reached ", name, ": ", result.description());
  }
}

void loader_on_board::prepare_call(const std::string& routine, const std::vector<uint32_t>& words) {
  constexpr gpr argument_registers[] = {gpr::a0, gpr::a1, gpr::a2, gpr::a3};
  // Half the stack stays free above sp, because o32 passes the fifth word and later ones upwards
  // from sp + 16. Word 4 lands there, since 4 * 4 = 16; the 16 bytes below it are the home of a0
  // to a3 and are left unwritten.
  const uint32_t stack = address_of("stack_top") - STACK_SIZE / 2;
  for (uint32_t i = 0; i < words.size(); ++i) {
    if (i < std::size(argument_registers)) {
      cpu.set(argument_registers[i], words[i]);
    } else {
      // The board's memory holds big-endian words, whatever the order of the host.
      const uint32_t word = htobe32(words[i]);
      memory.place(stack + i * sizeof word, {reinterpret_cast<const uint8_t*>(&word), sizeof word});
    }
  }
  cpu.set(gpr::sp, stack);
  cpu.set(gpr::ra, return_address);
  jump_to(address_of(routine));
}

ending loader_on_board::call(const std::string& routine, const std::vector<uint32_t>& words) {
  constexpr uint64_t budget = 1'000'000;
  prepare_call(routine, words);
  return run(budget, return_address).how;
}

uint32_t loader_on_board::place_text(const std::string& text) {
  const uint32_t address = next_text_;
  memory.place(address, {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1});
  // Texts lie end to end with no alignment, so a later call does not overwrite an earlier text.
  next_text_ += text.size() + 1;
  return address;
}

std::vector<uint32_t> loader_on_board::words_at(uint32_t address, uint32_t count) const {
  std::vector<uint32_t> words(count);
  for (uint32_t i = 0; i < count; ++i) {
    words[i] = memory.word_at(address + i * sizeof(uint32_t));
  }
  return words;
}

std::vector<system_operation> cache_work(uint32_t first, uint32_t count) {
  std::vector<system_operation> work;
  for (uint32_t i = 0; i < count; ++i) {
    // Write-back comes first, because an instruction fetch after the invalidation must find the
    // new bytes in memory. With 32-byte lines, a count of 2 from 0x80060000 gives both operations
    // at 0x80060000, then both at 0x80060020.
    work.push_back({system_operation::write_back_data, first + 32 * i});
    work.push_back({system_operation::invalidate_code, first + 32 * i});
  }
  return work;
}

std::ostream& operator<<(std::ostream& out, ending how) {
  return out << "ending " << static_cast<int>(how);
}

std::ostream& operator<<(std::ostream& out, const address_range& range) {
  return out << hex_word(range.begin) << " to " << hex_word(range.end);
}

std::ostream& operator<<(std::ostream& out, const system_operation& operation) {
  return out << "kind " << operation.kind << ' ' << hex_word(operation.operand) << ' '
             << hex_word(operation.value);
}
