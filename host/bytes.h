// The contents of files and of memory, as the host tools pass them around.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

using bytes = std::vector<uint8_t>;
using byte_view = std::span<const uint8_t>;
