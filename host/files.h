// Whole files in and out, and temporary folders that clean up after themselves.
#pragma once

#include <cstddef>
#include <filesystem>

#include "host/bytes.h"

// Reads the file, but no more than its first `most` bytes.
bytes read_file(const std::filesystem::path& path, size_t most = SIZE_MAX);

// Creates or truncates the file, and returns once `content` is on the disk. Throws
// std::system_error, and leaves it to the caller to say which file the user should hear about.
void write_file(const std::filesystem::path& path, byte_view content);

// A new, private folder in `parent`, removed with all its contents. Throws as write_file does.
class temporary_folder {
 public:
  explicit temporary_folder(const std::filesystem::path& parent);
  temporary_folder(const temporary_folder&) = delete;
  temporary_folder& operator=(const temporary_folder&) = delete;
  ~temporary_folder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// $TMPDIR, or else /tmp.
std::filesystem::path temporary_root();
