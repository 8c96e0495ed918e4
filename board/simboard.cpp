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

// The board has no timer and no interrupts, so a real kernel does not get far in any case.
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
  report(target, target.run(kernel_budget));
  return EXIT_SUCCESS;
}

void describe(CLI::App& app, std::string& path) {
  app.description("Boots an image on a simulated AR7XXX/AR9XXX board.");
  app.add_option("IMAGE.elf", path, "An image made by mkloader")->type_name("FILE")->required();
  app.footer(
      "The serial port goes to standard output, and how the run ended to standard error.\n"
      "Exits with 0 only if the kernel was entered with its caches coherent.");
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  return run_command(
      "simboard", argc, argv, [&](CLI::App& app) { describe(app, path); },
      [&] { return boot(path); });
}
