// Each output is written beside its place and then renamed, which is atomic within a file system.
#include "image/mkloader/outputs.h"

#include <list>
#include <set>
#include <system_error>

#include "host/failure.h"
#include "host/files.h"
#include "image/mkloader/held_signals.h"

namespace fs = std::filesystem;

namespace {

// Runs `step`, and blames any failure of the system on `output`.
template <typename action>
void on_behalf_of(const fs::path& output, const action& step) {
  try {
    step();
  } catch (const std::system_error& error) {
    fail(output.string(), ": cannot write it (", error.code().message(),
         "); choose a writable folder with room for the image");
  }
}

// The file that opening `output` would reach. It need not exist, but its folder must.
fs::path real_place(const fs::path& output) {
  fs::path place = fs::absolute(output);
  while (!fs::exists(place) && fs::is_symlink(place)) {  // `exists` throws on a cycle of links
    place = place.parent_path() / fs::read_symlink(place);
  }
  return fs::exists(place) ? fs::canonical(place)
                           : fs::canonical(place.parent_path()) / place.filename();
}

class staged_file {
 public:
  explicit staged_file(const output_file& output)
      : place_(real_place(output.path)), folder_(place_.parent_path()) {
    write_file(staged_path(), output.content);
  }

  void put_in_place() const { fs::rename(staged_path(), place_); }

 private:
  [[nodiscard]] fs::path staged_path() const { return folder_.path() / place_.filename(); }

  fs::path place_;
  temporary_folder folder_;
};

}  // namespace

void check_outputs(const fs::path& input, const std::vector<fs::path>& outputs) {
  std::set<fs::path> places;
  for (const fs::path& output : outputs) {
    on_behalf_of(output, [&] {
      if (fs::exists(output) && !fs::is_regular_file(output)) {
        fail(output.string(), ": not a regular file; name a file for the output");
      }
      if (std::error_code absent; fs::equivalent(output, input, absent)) {
        fail(output.string(), ": this is the input; choose another name for the output");
      }
      if (!places.insert(real_place(output)).second) {
        fail(output.string(), ": named for both outputs; give --raw a file of its own");
      }
    });
  }
}

void write_outputs(const std::vector<output_file>& outputs) {
  const held_signals until_cleaned_up;
  std::list<staged_file> staged;
  for (const output_file& output : outputs) {
    on_behalf_of(output.path, [&] { staged.emplace_back(output); });
  }
  for (const output_file& output : outputs) {
    on_behalf_of(output.path, [&] { staged.front().put_in_place(); });
    staged.pop_front();
  }
}
