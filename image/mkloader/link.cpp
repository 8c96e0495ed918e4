// The linker reads files, so its three inputs are laid out in a temporary folder.
#include "image/mkloader/link.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "host/failure.h"
#include "host/files.h"
#include "host/process.h"
#include "image/mkloader/held_signals.h"

// From embedded_loader.S.
extern "C" const uint8_t loader_object[], loader_object_end[], loader_script[], loader_script_end[];

namespace fs = std::filesystem;

namespace {

void run_linker(const fs::path& script, const fs::path& object, const fs::path& stream,
                const fs::path& output) {
  const char* const prefix = std::getenv("CROSS_COMPILE");
  const std::string linker = std::string(prefix != nullptr ? prefix : CROSS_COMPILE) + "ld";
  constexpr const char* way_out =
      "install binutils-mips-linux-gnu, or set CROSS_COMPILE to the prefix of your MIPS tools";

  process_result result;
  try {
    result = run_process(
        {linker, "--fatal-warnings", "-T", script, "-o", output, object, "-b", "binary", stream});
  } catch (const std::system_error& error) {
    fail("cannot run the linker ", linker, " (", error.what(), "); ", way_out);
  }
  if (result.status != 0) {
    fail(linker, " failed with status ", result.status, " (",
         result.err.substr(0, result.err.find('\n')), "); see that ", temporary_root().string(),
         " has room or set TMPDIR; else ", way_out);
  }
}

}  // namespace

linked_loader link_loader(byte_view stream) {
  const held_signals until_cleaned_up;
  try {
    const temporary_folder folder(temporary_root());
    const auto lay_out = [&](const char* name, byte_view content) {
      write_file(folder.path() / name, content);
      return folder.path() / name;
    };
    const fs::path output = folder.path() / "loader.elf";
    run_linker(lay_out("loader.ld", {loader_script, loader_script_end}),
               lay_out("loader.o", {loader_object, loader_object_end}),
               lay_out("stream.lzma", stream), output);  // the script knows the stream by this name

    const bytes linked = read_file(output);
    return {read_executable(linked).content, read_symbols(linked)};
  } catch (const std::system_error& error) {
    fail("cannot write the linker's input in ", temporary_root().string(), " (", error.what(),
         "); set TMPDIR to a writable folder with room for twice the image");
  }
}
