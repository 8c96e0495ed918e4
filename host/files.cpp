// On stdio rather than iostreams, which do not say why an operation failed.
#include "host/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "host/failure.h"

namespace fs = std::filesystem;

namespace {

struct file_closer {
  void operator()(FILE* file) const { std::fclose(file); }
};
using open_file = std::unique_ptr<FILE, file_closer>;

}  // namespace

bytes read_file(const fs::path& path, size_t most) {
  constexpr size_t chunk_size = 1 << 16;
  const open_file file(std::fopen(path.c_str(), "rb"));
  bytes content;
  while (file && content.size() < most && std::feof(file.get()) == 0 &&
         std::ferror(file.get()) == 0) {
    const size_t size = content.size();
    // Grows by a chunk, then shrinks to what fread delivered. For a long file and a `most` of
    // 100000, the requests are 65536 and then 34464 bytes.
    content.resize(size + std::min(chunk_size, most - size));
    content.resize(size + std::fread(&content[size], 1, content.size() - size, file.get()));
  }
  if (!file || std::ferror(file.get()) != 0) {
    fail(path.string(), ": cannot read it (", std::strerror(errno),
         "); name a file that you may read");
  }
  return content;
}

void write_file(const fs::path& path, byte_view content) {
  const open_file file(std::fopen(path.c_str(), "wb"));
  // An fwrite of zero bytes returns 0 and would pass for a failure, so empty content skips it.
  // fflush must come before fsync, which cannot reach what stdio still buffers.
  if (!file ||
      (!content.empty() && std::fwrite(content.data(), content.size(), 1, file.get()) != 1) ||
      std::fflush(file.get()) != 0 || fsync(fileno(file.get())) != 0) {
    throw std::system_error(errno, std::generic_category());
  }
}

temporary_folder::temporary_folder(const fs::path& parent) {
  // Absolute, so that the destructor finds the folder even after a change of working directory.
  // mkdtemp writes the name it chose over the X's.
  std::string name = fs::absolute(parent / ".loader-XXXXXX");
  if (mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category());
  }
  path_ = name;
}

temporary_folder::~temporary_folder() {
  // A destructor must not throw, so whatever cannot be removed stays behind without a message.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path temporary_root() {
  // An empty value counts as unset; as a path it would put the folders in the working directory.
  const char* const chosen = std::getenv("TMPDIR");
  return chosen != nullptr && *chosen != '\0' ? chosen : "/tmp";
}
