// Writing mkloader's results without ever harming a file.
#pragma once

#include <filesystem>
#include <vector>

#include "host/bytes.h"

struct output_file {
  std::filesystem::path path;
  byte_view content;
};

// Throws if writing `outputs` would replace the input, each other, or anything but a regular file.
void check_outputs(const std::filesystem::path& input,
                   const std::vector<std::filesystem::path>& outputs);

// Replaces no file until all are written in full. Writes through symbolic links.
void write_outputs(const std::vector<output_file>& outputs);
