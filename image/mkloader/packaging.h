// Recognises a kernel that is still packed or wrapped. The loader would jump into its header.
#pragma once

#include <optional>
#include <string>

#include "host/bytes.h"

struct packaging {
  std::string kind;     // "a gzip file"
  std::string way_out;  // "get that with ...", of the raw kernel inside
};

// Nothing for a raw kernel, whatever instructions it starts with. May start a stream_walk.
std::optional<packaging> packaging_of(byte_view file);

// Unpacks an xz file or an LZMA-alone stream, and does not mind bytes behind it.
constexpr const char* xz_command = "xz -dc --single-stream < FILE > RAW_FILE";
