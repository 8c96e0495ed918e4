// simboard: boots an image on the simulated board, with the serial port on standard output.
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "board/board.h"
#include "board/firmware.h"
#include "host/command.h"
#include "host/failure.h"
#include "host/files.h"

namespace {

// A real kernel stops long before this: it follows the marker in an argument register as a pointer,
// or reaches for one of the chip's registers that the board lacks.
constexpr uint64_t kernel_budget = 100'000'000;

void report(const board& target, const run_result& result) {
  std::cerr << "simboard: " << result.description() << ", after " << target.instructions()
            << " instructions\n";
}

int boot(const std::string& path) {
  board target({.terminal = &std::cout});
  const bytes file = read_file(path, target.memory.size());
  try {
    load_image(target, file);
  } catch (const std::runtime_error& error) {
    fail(path, ": not a boot image: ", error.what(), "; make one with mkloader");
  }

  const run_result loader = target.run();
  report(target, loader);
  if (loader.how != ending::kernel_entered) {
    return EXIT_FAILURE;
  }

  const run_result kernel = target.run(kernel_budget);
  report(target, kernel);
  std::cerr << "simboard: the loader succeeded; "
            << (kernel.how == ending::fault
                    ? "the kernel then went beyond what this board models (RAM and a serial port, "
                      "with markers for boot arguments)\n"
                    : "the kernel ran until the simulation stopped\n");
  return EXIT_SUCCESS;
}

void describe(CLI::App& app, std::string& path) {
  app.description("Boots an image on a simulated AR7XXX/AR9XXX board.");
  app.add_option("IMAGE.elf", path, "An image made by mkloader")->type_name("FILE")->required();
  app.footer(
      "The serial port goes to standard output, and how the run ended to standard error.\n"
      "Exits with 0 only if the kernel was entered with its caches coherent. A real kernel\n"
      "then soon stops: the board models only RAM and the serial port, and its boot\n"
      "arguments are markers.");
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  return run_command(
      "simboard", argc, argv, [&](CLI::App& app) { describe(app, path); },
      [&] { return boot(path); });
}
