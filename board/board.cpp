// Ties the devices to Unicorn's hooks, and decides when a run has ended.
#include "board/board.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "host/failure.h"
#include "image/memory_map.h"

namespace {

// Runs guest code in Unicorn and decides from the emulator's callbacks how each run ends. The
// block hook counts instructions and checks each fetch against the cache model. The write hook and
// the hooks on single instructions keep that model, the operation log and the stack's low mark up
// to date. Callbacks pass through one dispatcher, which acts only while a run is in progress and
// turns exceptions into faults. An image has to be placed before a run, because placing it also
// sets the start address and the instruction hooks.
constexpr uint32_t serial_window_size = 0x1000;  // Unicorn maps whole pages
constexpr uint32_t cached_serial_window = KSEG0_BASE + UART_PHYSICAL_ADDRESS;

// A hook on every instruction would make a boot take minutes, so the loader's are picked out
// beforehand, from this many bytes at the image's start: twice what its code may take.
constexpr uint32_t searched_code_size = 16 << 10;

// More than the largest boot has. A runaway loop must not exhaust the host's memory.
constexpr size_t max_recorded_operations = 4 << 20;

// What an instruction does that the board keeps a watch on.
enum class effect { none, write_back_data, invalidate_code, sync, write_cp0, ehb, open_frame };

// Compares the word with each operation after masking out its operands. For the cache instructions
// the rt field stays in the comparison, since it selects the cache operation.
effect effect_of(instruction code) {
  constexpr uint32_t cache_operands = instruction::rs_field | instruction::immediate_field;
  if (code.is(instruction::hit_writeback_inv_d, cache_operands)) {
    return effect::write_back_data;
  }
  if (code.is(instruction::hit_invalidate_i, cache_operands)) {
    return effect::invalidate_code;
  }
  if (code.is(instruction::sync)) {
    return effect::sync;
  }
  // The select bits are not masked, so a write to a CP0 register with a select other than 0 counts
  // as `none`.
  if (code.is(instruction::mtc0, instruction::rt_field | instruction::rd_field)) {
    return effect::write_cp0;
  }
  if (code.is(instruction::ehb)) {
    return effect::ehb;
  }
  // Only a negative immediate opens a frame: 0x27bdffe0 adds -32 and matches, while 0x27bd0020
  // adds 32 to close the frame and does not.
  if (code.is(instruction::addiu_sp_sp, instruction::immediate_field) && code.immediate() < 0) {
    return effect::open_frame;
  }
  return effect::none;
}

}  // namespace

std::string run_result::description() const {
  const std::string where = " at " + hex_word(address);
  switch (how) {
    case ending::kernel_entered:
      return "kernel entered" + where;
    case ending::arrived:
      return "arrived" + where;
    case ending::spinning:
      return "spinning" + where;
    case ending::budget_used_up:
      return "instruction budget used up" + where;
    case ending::fault:
      break;
  }
  return "fault" + where + ": " + reason;
}

// Unicorn's callbacks.
struct board::hooks {
  // Ignores the firmware's instructions and those that trail the end of a run. No exception may
  // cross the emulator's frames, so a device's complaint becomes the run's fault here.
  template <typename action>
  static void dispatch(void* context, uint64_t address, const action& act) {
    board& self = *static_cast<board*>(context);
    try {
      // The flag falls at the first ending, so a callback that still arrives before Unicorn stops
      // cannot overwrite the result.
      if (self.running_) {
        act(self);
      }
    } catch (const std::exception& error) {
      self.end_run(ending::fault, address, error.what());
    }
  }

  static void block(uc_engine* /*engine*/, uint64_t address, uint32_t size, void* context) {
    dispatch(context, address, [&](board& self) { self.enter_block(address, size); });
  }

  static void code(uc_engine* /*engine*/, uint64_t address, uint32_t /*size*/, void* context) {
    dispatch(context, address, [&](board& self) { self.observe(address); });
  }

  static void write(uc_engine* /*engine*/, uc_mem_type /*type*/, uint64_t address, int size,
                    int64_t /*value*/, void* context) {
    dispatch(context, address, [&](board& self) { self.note_write(address, size); });
  }

  // The device's own callbacks get only the offset, whichever window the access came through.
  static void cached_serial(uc_engine* /*engine*/, uc_mem_type /*type*/, uint64_t address,
                            int /*size*/, int64_t /*value*/, void* context) {
    dispatch(context, address,
             [](board&) { fail("cached access to the serial port, which needs kseg1"); });
  }

  static bool bad_access(uc_engine* /*engine*/, uc_mem_type /*type*/, uint64_t address,
                         int /*size*/, int64_t /*value*/, void* context) {
    dispatch(context, address, [](board&) { fail("the board has no memory there"); });
    // False tells Unicorn that the access stays unresolved, so emulation stops with an error.
    // `run` ignores that error, because the fault is already recorded.
    return false;
  }

  static void exception(uc_engine* /*engine*/, uint32_t number, void* context) {
    // This callback receives no address, so the fault is reported at the block entered last.
    dispatch(context, static_cast<board*>(context)->pc_, [&](board&) {
      fail("processor exception (Unicorn's number ", number,
           ") in the block that starts here, or at its jump's target");
    });
  }

  static uint64_t serial_read(uc_engine* /*engine*/, uint64_t offset, unsigned size,
                              void* context) {
    // Stays 0 if the device throws or no run is in progress, as Unicorn needs some value for the
    // load.
    uint32_t word = 0;
    dispatch(context, KSEG1_BASE + UART_PHYSICAL_ADDRESS + offset,
             [&](board& self) { word = self.serial.read(offset, size); });
    return word;
  }

  static void serial_write(uc_engine* /*engine*/, uint64_t offset, unsigned size, uint64_t word,
                           void* context) {
    dispatch(context, KSEG1_BASE + UART_PHYSICAL_ADDRESS + offset,
             [&](board& self) { self.serial.write(offset, size, word); });
  }

  template <typename callback>
  static uc_hook add(board& self, int type, callback* function, uint32_t first = 0,
                     uint32_t last = UINT32_MAX) {
    uc_hook handle = 0;
    // The cast hides the callback's signature from the compiler, so `type` must fit the function.
    // The board's own address becomes the context, which is why a board must not move.
    check_unicorn(uc_hook_add(self.cpu.engine(), &handle, type, reinterpret_cast<void*>(function),
                              &self, first, last));
    return handle;
  }
};

board::board(const board_options& options)
    : memory(options.ram_size),
      serial(options.serial_busy_polls, options.terminal),
      caches_(options.ram_size) {
  // Unicorn works on the host pages themselves, so a change made through `memory` needs no copying
  // to reach the processor, nor the other way round.
  check_unicorn(uc_mem_map_ptr(cpu.engine(), 0, memory.size(), UC_PROT_ALL, memory.data()));
  check_unicorn(uc_mmio_map(cpu.engine(), UART_PHYSICAL_ADDRESS, serial_window_size,
                            hooks::serial_read, this, hooks::serial_write, this));
  hooks::add(*this, UC_HOOK_BLOCK, hooks::block);
  hooks::add(*this, UC_HOOK_MEM_WRITE, hooks::write);
  hooks::add(*this, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, hooks::cached_serial,
             cached_serial_window, cached_serial_window + serial_window_size - 1);
  hooks::add(*this, UC_HOOK_MEM_INVALID, hooks::bad_access);
  hooks::add(*this, UC_HOOK_INTR, hooks::exception);
}

void board::place_image(byte_view image, uint32_t address) {
  memory.place(address, image);
  jump_to(address);

  const uint32_t searched = std::min<size_t>(image.size(), searched_code_size);
  // The bound leaves out an incomplete word at the end: of 10 bytes, only offsets 0 and 4 are
  // searched.
  for (uint32_t offset = 0; offset + instruction::size <= searched; offset += instruction::size) {
    if (effect_of({memory.word_at(address + offset)}) != effect::none) {
      watch(address + offset, address + offset);
      // The same instruction is watched where it will lie once the code runs from its link
      // address. An image placed there already must not get a second hook, or `observe` would
      // record each operation twice.
      if (address != LINK_ADDRESS) {
        watch(LINK_ADDRESS + offset, LINK_ADDRESS + offset);
      }
    }
  }
}

run_result board::run(uint64_t budget, std::optional<uint32_t> destination) {
  // The budget is for this run alone, so the instructions of earlier runs are added to it.
  instruction_limit_ = instructions_ + budget;
  destination_ = destination;
  // With no previous block, the first one cannot pass for an arrival, a spin or a kernel entry.
  // This lets a run resume at the address where the last one ended.
  last_block_.reset();
  running_ = true;
  const uc_err error = uc_emu_start(cpu.engine(), pc_, UINT32_MAX, 0, 0);
  // Still set only if no callback has ended the run.
  if (running_) {
    // Without an error, Unicorn returns by itself only from a `wait` that nothing will end.
    end_run(error == UC_ERR_OK ? ending::spinning : ending::fault, pc_, uc_strerror(error));
  }
  // Done here, after the emulator has returned, and not in the callback that detects the entry.
  if (result_.how == ending::kernel_entered) {
    watch_kernel();
  }
  return result_;
}

void board::watch(uint32_t first, uint32_t last) {
  watches_.push_back(hooks::add(*this, UC_HOOK_CODE, hooks::code, first, last));
}

// A kernel's cache instructions may lie anywhere. Its first block was translated without the hook.
void board::watch_kernel() {
  // The old hooks must go, or an instruction that had one would be observed twice under the hook
  // on all addresses. The exchange leaves the list empty for that new hook.
  for (const uc_hook handle : std::exchange(watches_, {})) {
    check_unicorn(uc_hook_del(cpu.engine(), handle));
  }
  watch(0, UINT32_MAX);
  // One instruction's range is enough to discard the block that starts there. The arguments are
  // variadic, so they must be 64 bits wide already.
  check_unicorn(uc_ctl_remove_cache(cpu.engine(), uint64_t{LOAD_ADDRESS},
                                    uint64_t{LOAD_ADDRESS} + instruction::size));
}

void board::end_run(ending how, uint32_t address, std::string reason) {
  running_ = false;
  result_ = {how, address, std::move(reason)};
  uc_emu_stop(cpu.engine());
}

void board::enter_block(uint32_t address, uint32_t size) {
  // Set ahead of every test, so that a later run resumes with this block. A block that ends the
  // run is not counted until it is really executed.
  pc_ = address;
  // An empty `last_block_` compares less than any address, so the loader's own start at this
  // address is not taken for the kernel's.
  if (address == LOAD_ADDRESS && last_block_ >= LINK_ADDRESS && !in_kernel_) {
    enter_kernel();
  } else if (address == destination_ && last_block_) {
    end_run(ending::arrived, address);
  } else if (address == last_block_ &&
             instruction{memory.word_at(address)}.jumps_to_itself(address)) {
    // Noticed at the second entry in a row, so the first pass through the loop is counted.
    end_run(ending::spinning, address);
  } else if (instructions_ >= instruction_limit_) {
    // Tested before the block is counted, so a run can exceed its budget by part of a block: with
    // a limit of 100 and 98 counted, a block of 5 still runs and makes 103.
    end_run(ending::budget_used_up, address);
  } else if (check_fetch(address, size, "instruction fetch from a stale line")) {
    instructions_ += size / instruction::size;
    last_block_ = address;
  }
}

void board::enter_kernel() {
  // Covers the whole area and not just the first block, since a stale line further on would only
  // show later. On failure the run has already ended as a fault.
  if (check_fetch(LOAD_ADDRESS, KERNEL_ROOM, "kernel entered with a stale line")) {
    in_kernel_ = true;
    end_run(ending::kernel_entered, LOAD_ADDRESS);
  }
}

bool board::check_fetch(uint32_t address, uint32_t size, const char* reason) {
  const auto stale = caches_.first_stale_line(physical(address), physical(address) + size);
  if (stale) {
    // The address is the start of the stale line, which can differ from the address of the fetch.
    end_run(ending::fault, KSEG0_BASE + *stale,
            concatenate(reason, ": written, and not since written back and invalidated"));
  }
  return !stale;
}

// Called ahead of the instruction at `address`.
void board::observe(uint32_t address) {
  // Read again at each call, because the word may have changed since the hook was placed.
  const instruction code{memory.word_at(address)};
  const effect seen = effect_of(code);
  if (seen == effect::none) {
    return;
  }
  // The address for a cache instruction, or the new stack pointer for a frame: 0x80100000 with an
  // immediate of -32 gives 0x800fffe0. The other effects do not use it.
  const uint32_t sum = cpu.get(code.rs()) + code.immediate();
  switch (seen) {
    case effect::write_back_data:
      // The model moves a line from dirty to written back here, and to coherent only by a later
      // invalidation. In the reverse order the line stays stale.
      caches_.write_back_data(physical(sum));
      record({system_operation::write_back_data, sum});
      break;
    case effect::invalidate_code:
      caches_.invalidate_code(physical(sum));
      record({system_operation::invalidate_code, sum});
      break;
    case effect::sync:
      record({system_operation::barrier_sync});
      break;
    case effect::write_cp0:
      record({system_operation::write_cp0, static_cast<uint32_t>(code.rd()), cpu.get(code.rt())});
      break;
    case effect::ehb:
      record({system_operation::barrier_ehb});
      break;
    case effect::open_frame:
      // Computed from the operands, as the instruction has not yet changed the register.
      lowest_stack_pointer_ = std::min(lowest_stack_pointer_, sum);
      break;
    case effect::none:
      break;
  }
}

void board::record(const system_operation& operation) {
  // Beyond the limit operations are dropped silently, so the log holds the first ones. The cache
  // model is still updated.
  if (operations_.size() < max_recorded_operations) {
    operations_.push_back(operation);
  }
}

void board::note_write(uint32_t address, uint32_t size) {
  memory.note_write(address, size);
  // One line is enough, because a naturally aligned store does not cross into the next.
  caches_.write(physical(address));
}
