// The simulated board: a processor, RAM, the serial port and a model of the caches, with a watch
// kept on everything that the code does to them.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/cache_model.h"
#include "board/processor.h"
#include "board/ram.h"
#include "board/serial_port.h"

struct board_options {
  uint32_t ram_size = 64 << 20;  // a multiple of 4 KiB; this much is enough for every image
  std::vector<uint32_t> serial_busy_polls = {};
  std::ostream* terminal = nullptr;
};

enum class ending {
  kernel_entered,  // by a jump from the link area, with the whole kernel area coherent
  arrived,         // at the address that the caller asked for
  spinning,
  fault,
  budget_used_up,
};

struct run_result {
  ending how;
  uint32_t address;    // where execution stands, or what the fault is about
  std::string reason;  // for a fault

  [[nodiscard]] std::string description() const;
};

// An instruction that acts on more than registers and memory.
struct system_operation {
  enum { write_back_data, invalidate_code, barrier_sync, write_cp0, barrier_ehb } kind;
  uint32_t operand = 0;  // the address, or the CP0 register's number
  uint32_t value = 0;    // written to CP0

  bool operator==(const system_operation&) const = default;
};

class board {
 public:
  // More than the largest kernel takes, even if it does not compress at all.
  static constexpr uint64_t default_budget = 10'000'000'000;

  explicit board(const board_options& options = {});
  board(const board&) = delete;
  board& operator=(const board&) = delete;

  // Puts a raw image into RAM, with the caches coherent, and points the processor at it.
  void place_image(byte_view image, uint32_t address);
  void jump_to(uint32_t address) { pc_ = address; }

  // Runs until one of the endings; `destination` must be the target of a jump. The run can go on
  // after `kernel_entered` and `arrived`. Instructions are counted a basic block at a time.
  run_result run(uint64_t budget = default_budget, std::optional<uint32_t> destination = {});

  [[nodiscard]] uint64_t instructions() const { return instructions_; }
  [[nodiscard]] const std::vector<system_operation>& operations() const { return operations_; }

  // The lowest address to which a routine moved the stack pointer for its frame.
  [[nodiscard]] uint32_t lowest_stack_pointer() const { return lowest_stack_pointer_; }

  ram memory;  // ahead of the processor, which must not outlive it
  processor cpu;
  serial_port serial;

 private:
  struct hooks;

  void watch(uint32_t first, uint32_t last);
  void watch_kernel();
  void end_run(ending how, uint32_t address, std::string reason = "");
  void enter_block(uint32_t address, uint32_t size);
  void enter_kernel();
  bool check_fetch(uint32_t address, uint32_t size, const char* reason);
  void observe(uint32_t address);
  void record(const system_operation& operation);
  void note_write(uint32_t address, uint32_t size);

  cache_model caches_;
  std::vector<uc_hook> watches_;
  std::vector<system_operation> operations_;
  uint32_t lowest_stack_pointer_ = UINT32_MAX;
  uint64_t instructions_ = 0;
  uint32_t pc_ = 0;
  bool in_kernel_ = false;

  // Of the run in progress.
  bool running_ = false;
  uint64_t instruction_limit_ = 0;
  std::optional<uint32_t> destination_;
  std::optional<uint32_t> last_block_;
  run_result result_{};
};
