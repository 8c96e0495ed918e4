// Measures the loader on the simulated board. It counts instructions, so its figures never vary.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <string>

#include "board/board.h"
#include "board/firmware.h"
#include "host/failure.h"
#include "host/files.h"
#include "host/process.h"
#include "image/memory_map.h"
#include "image/mkloader/build_image.h"

namespace {

struct figures {
  double instructions_per_byte;  // from the loader's entry to the kernel's
  uint32_t loader_size;          // code and messages
  uint32_t stack_depth;
};

constexpr figures limits{.instructions_per_byte = 62, .loader_size = 8192, .stack_depth = 464};

// A kernel that spins, followed by real MIPS code: libraries that come with the cross compiler.
bytes workload_of(std::initializer_list<const char*> libraries) {
  bytes kernel{0x10, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00};
  for (const char* library : libraries) {
    const std::string answer =
        run_process({CROSS_COMPILE "g++", concatenate("-print-file-name=", library)}).out;
    const bytes code = read_file(answer.substr(0, answer.find('\n')));
    kernel.insert(kernel.end(), code.begin(), code.end());
  }
  return kernel;
}

// The compiler does not bring 20 MB of linked code, and plain repeats would pack to almost nothing.
// XORing each repeat with another constant hides it from the others, and keeps its statistics.
bytes repeated_to(size_t size, const bytes& workload) {
  constexpr uint8_t mask_step = 0x35;
  bytes kernel(size);
  for (size_t i = 0; i < size; ++i) {
    kernel[i] = workload[i % workload.size()] ^ (i / workload.size() * mask_step);
  }
  return kernel;
}

figures measure(const char* name, const bytes& kernel) {
  const boot_image image = image_from_kernel(kernel);
  board target;
  load_image(target, image.elf_file);
  const run_result result = target.run();
  if (result.how != ending::kernel_entered) {
    fail(name, ": the boot failed: ", result.description());
  }
  if (target.memory.read(LOAD_ADDRESS, kernel.size()) != kernel) {
    fail(name, ": the kernel was unpacked to other bytes");
  }

  const figures measured{
      .instructions_per_byte = static_cast<double>(target.instructions()) / image.kernel_size,
      .loader_size = image.loader.symbols.at("lzma_stream_start") - LINK_ADDRESS,
      .stack_depth = target.cpu.get(gpr::sp) - target.lowest_stack_pointer()};
  // Code that packs worse holds more bits to decode, so the stream's size predicts the cost best.
  const double per_stream_byte = static_cast<double>(target.instructions()) / image.stream_size;
  std::printf("%-10s %9u %8u %13ju %16.1f %9.2f %7u %6u\n", name, image.kernel_size,
              image.stream_size, uintmax_t{target.instructions()}, per_stream_byte,
              measured.instructions_per_byte, measured.loader_size, measured.stack_depth);
  std::fflush(stdout);
  return measured;
}

void run_benchmark() {
  const bytes workload = workload_of({"libc.so.6", "libstdc++.so.6", "libm.so.6"});
  std::printf("%-10s %9s %8s %13s %16s %9s %7s %6s\n", "", "kernel", "stream", "instructions",
              "per stream byte", "per byte", "loader", "stack");
  const figures measured = measure("workload", workload);
  measure("a quarter", repeated_to(workload.size() / 4, workload));
  measure("20 MB", repeated_to(20'000'000, workload));
  std::printf("%-60s %9.2f %7u %6u\n", "limits for the workload", limits.instructions_per_byte,
              limits.loader_size, limits.stack_depth);

  if (measured.instructions_per_byte > limits.instructions_per_byte ||
      measured.loader_size > limits.loader_size || measured.stack_depth > limits.stack_depth) {
    fail("the workload's figures are beyond the limits");
  }
}

}  // namespace

int main() {
  try {
    run_benchmark();
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
