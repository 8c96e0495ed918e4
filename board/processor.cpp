// Registers, and the boot ROM through which CP0 is reached.
#include "board/processor.h"

#include <endian.h>

#include "host/failure.h"
#include "image/memory_map.h"

namespace {

// Gives access to the emulated core's registers. General registers are read and written through
// Unicorn directly. A CP0 access writes one move instruction into a small ROM page, runs it, and
// passes the value through a scratch register whose content is restored afterwards. The
// constructor maps that page, so CP0 can be reached as soon as the processor exists.
constexpr uint32_t rom_physical_address = 0x1fc00000;
constexpr uint32_t rom_size = 0x1000;

// Carries the firmware's value to and from CP0.
constexpr gpr firmware_scratch = gpr::k0;

int unicorn_register(gpr which) {
  return UC_MIPS_REG_0 + static_cast<int>(which);
}

}  // namespace

void check_unicorn(uc_err result) {
  if (result != UC_ERR_OK) {
    fail("the Unicorn library failed: ", uc_strerror(result));
  }
}

processor::processor() {
  uc_engine* opened = nullptr;
  check_unicorn(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &opened));
  engine_.reset(opened);
  // The model has to be chosen before anything else makes Unicorn initialise the core.
  check_unicorn(uc_ctl_set_cpu_model(engine(), UC_CPU_MIPS32_24KC));
  check_unicorn(uc_mem_map(engine(), rom_physical_address, rom_size, UC_PROT_READ | UC_PROT_EXEC));
}

uint32_t processor::get(gpr which) const {
  uint32_t value = 0;
  check_unicorn(uc_reg_read(engine(), unicorn_register(which), &value));
  return value;
}

void processor::set(gpr which, uint32_t value) {
  check_unicorn(uc_reg_write(engine(), unicorn_register(which), &value));
}

uint32_t processor::get(cp0 which) {
  return run_firmware(instruction::mfc0, which, 0);
}

void processor::set(cp0 which, uint32_t value) {
  run_firmware(instruction::mtc0, which, value);
}

uint32_t processor::run_firmware(uint32_t operation, cp0 which, uint32_t value) {
  const auto number = static_cast<uint32_t>(which);
  // Unicorn copies raw bytes, so the word is put in the guest's big-endian order first. Writing
  // status gives 0x409a6000.
  const uint32_t word =
      htobe32(operation | static_cast<uint32_t>(firmware_scratch) << instruction::rt_shift |
              number << instruction::rd_shift);

  // Unicorn keeps what it has translated, so each instruction has a place of its own.
  const uint32_t slot = 2 * number + (operation == instruction::mtc0 ? 1 : 0);
  // Slots are 8 bytes apart: writing status, number 12, uses slot 25 at 0x1fc000c8. The last
  // possible slot, 63, still lies well within the page.
  const uint32_t place = rom_physical_address + slot * 2 * instruction::size;
  check_unicorn(uc_mem_write(engine(), place, &word, sizeof word));

  const uint32_t saved = get(firmware_scratch);
  set(firmware_scratch, value);
  const uint32_t start = KSEG1_BASE + place;
  // The end address stops emulation after the one instruction.
  check_unicorn(uc_emu_start(engine(), start, start + instruction::size, 0, 0));
  // After mfc0 this is the CP0 register's value; after mtc0 it is just the value passed in.
  const uint32_t result = get(firmware_scratch);
  set(firmware_scratch, saved);
  return result;
}
