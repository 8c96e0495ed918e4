// mkloader: makes a bootable image of a kernel.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/failure.h"
#include "host/files.h"
#include "image/memory_map.h"
#include "image/mkloader/build_image.h"
#include "image/mkloader/outputs.h"
#include "image/mkloader/packaging.h"

namespace fs = std::filesystem;

namespace {

struct options {
  std::string input;
  std::string output;
  std::optional<std::string> raw_output;
  bool input_is_stream = false;
  uint64_t ram_size = UINT64_MAX;
};

// A line on the terminal that rewrites itself, and is gone afterwards.
class progress_line {
 public:
  progress_line() = default;
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;
  ~progress_line() { show(""); }

  void show(const std::string& text) const {
    if (on_terminal_) {
      std::cerr << concatenate("\r", text, erase_to_line_end);
    }
  }

 private:
  static constexpr const char* erase_to_line_end = "\033[K";
  bool on_terminal_ = isatty(STDERR_FILENO) != 0;
};

void check_input(const options& given, byte_view input) {
  if (input.empty()) {
    fail("0 bytes, but a kernel has at least 1; check the step that made the file");
  }
  if (const auto found = given.input_is_stream ? std::nullopt : packaging_of(input)) {
    fail(found->kind, ", but the loader starts a raw image; ", found->way_out);
  }
  if (input.size() > KERNEL_ROOM) {
    const bool measurable = fs::is_regular_file(given.input);  // a pipe may never end
    const uintmax_t size = measurable ? fs::file_size(given.input) : input.size();
    const char* const or_more = measurable ? "" : " or more";
    fail(size, " bytes", or_more, ", but only ", KERNEL_ROOM,
         " fit below the loader; shrink it by ", size - KERNEL_ROOM, " bytes", or_more);
  }
}

uint32_t whole_mebibytes(uint32_t size) {
  constexpr uint32_t mebibyte = 1 << 20;
  return (size + mebibyte - 1) / mebibyte;
}

// Of all that takes RAM only the stream grows with the kernel, and what lies above the stream moves
// by whole cache lines.
std::string advice_on_ram(const boot_image& image, uint64_t ram_size) {
  constexpr int64_t smallest_stream = 24;  // of a one-byte kernel
  const symbol_table& symbols = image.loader.symbols;
  const int64_t lines_over = (image.ram_needed - ram_size + CACHE_LINE_SIZE - 1) / CACHE_LINE_SIZE;
  const int64_t stream_room =
      symbols.at("globals_start") - symbols.at("lzma_stream_start") - lines_over * CACHE_LINE_SIZE;
  if (stream_room < smallest_stream) {
    return concatenate("the loader itself runs at ", whole_mebibytes(LINK_ADDRESS - KSEG0_BASE),
                       "M, with its table above it, so");
  }
  return concatenate("shrink the kernel until its stream has ", stream_room, " bytes instead of ",
                     image.stream_size, ", or");
}

void check_ram(const boot_image& image, uint64_t ram_size) {
  if (image.ram_needed > ram_size) {
    fail("the image needs ", image.ram_needed, " bytes of RAM, but --ram gives ", ram_size, "; ",
         advice_on_ram(image, ram_size), " use a board with at least ",
         whole_mebibytes(image.ram_needed), "M");
  }
}

boot_image compress_with_progress(byte_view kernel) {
  const progress_line line;
  return image_from_kernel(
      kernel, [&](unsigned percent) { line.show(concatenate("compressing: ", percent, "%")); });
}

boot_image build(const options& given) {
  const bytes input = read_file(given.input, KERNEL_ROOM + 1);
  try {
    check_input(given, input);
    boot_image image =
        given.input_is_stream ? image_from_stream(input) : compress_with_progress(input);
    check_ram(image, given.ram_size);
    return image;
  } catch (const std::runtime_error& error) {
    fail(given.input, ": ", error.what());
  }
}

int make_image(const options& given) {
  std::vector<fs::path> paths{given.output};
  if (given.raw_output) {
    paths.emplace_back(*given.raw_output);
  }
  check_outputs(given.input, paths);

  const boot_image image = build(given);
  std::vector<output_file> outputs{{given.output, image.elf_file}};
  if (given.raw_output) {
    outputs.push_back({*given.raw_output, image.loader.raw_image});
  }
  write_outputs(outputs);

  std::cout << "kernel: " << image.kernel_size << " bytes\n"
            << "stream: " << image.stream_size << " bytes\n"
            << "image:  " << image.loader.raw_image.size() << " bytes, in an ELF file of "
            << image.elf_file.size() << "\n"
            << "RAM:    " << image.ram_needed << " bytes, so a board with at least "
            << whole_mebibytes(image.ram_needed) << "M\n";
  return EXIT_SUCCESS;
}

void describe(CLI::App& app, options& given) {
  app.description("Makes a self-unpacking boot image of a kernel, for AR7XXX/AR9XXX boards.");
  app.add_option("KERNEL", given.input,
                 concatenate("Raw kernel (not ELF, uImage, gzip, bzip2, xz or LZMA-alone),\n",
                             "linked and entered at ", hex_word(LOAD_ADDRESS), "; at most ",
                             KERNEL_ROOM, " bytes"))
      ->type_name("FILE")
      ->required();
  app.add_option("-o,--output", given.output, "The ELF image to write, for the boot firmware")
      ->type_name("IMAGE.elf")
      ->required();
  app.add_flag("--stream", given.input_is_stream,
               "KERNEL is a ready LZMA-alone stream of a raw kernel, with the\n"
               "true size in its header; carry it byte for byte");
  app.add_option("--ram", given.ram_size,
                 "The board's RAM, such as 32M; refuse an image that needs more")
      ->transform(CLI::AsSizeValue(/*kb_is_1000=*/false).description(""))
      ->check(CLI::Range(INT64_MAX).description(""))  // a negative size arrives wrapped
      ->type_name("SIZE");
  app.add_option("--raw", given.raw_output, "Also write the raw image, without its ELF wrapping")
      ->type_name("FILE");
  app.footer(concatenate("Example: mkloader kernel.bin -o loader.elf --ram 32M\n\n",
                         "Runs the linker ${CROSS_COMPILE}ld, by default ", CROSS_COMPILE, "ld."));
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // a limit on file size is a failed write like any other
  options given;
  return run_command(
      "mkloader", argc, argv, [&](CLI::App& app) { describe(app, given); },
      [&] { return make_image(given); });
}
