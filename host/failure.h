// How the host tools fail: with one line for the user, thrown here and printed by run_command.
#pragma once

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

template <typename... part_types>
std::string concatenate(const part_types&... parts) {
  std::ostringstream text;
  (text << ... << parts);
  return text.str();
}

// A 32-bit address or register, as in "0x80060000".
inline std::string hex_word(uint32_t word) {
  return concatenate("0x", std::hex, std::setw(8), std::setfill('0'), word);
}

template <typename... part_types>
[[noreturn]] void fail(const part_types&... parts) {
  throw std::runtime_error(concatenate(parts...));
}
