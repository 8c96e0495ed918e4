// The contents of files and of memory, as the host tools pass them around.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

using bytes = std::vector<uint8_t>;
using byte_view = std::span<const uint8_t>;

inline bool starts_with(byte_view file, std::string_view magic) {
  return file.size() >= magic.size() && std::memcmp(file.data(), magic.data(), magic.size()) == 0;
}
