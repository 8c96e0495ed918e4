// A firmware that promises the loader no more than any real one does.
#include "board/firmware.h"

#include <utility>

#include "host/elf_reader.h"
#include "host/failure.h"

namespace {

constexpr std::pair<cp0, uint32_t> cp0_at_entry[] = {
    {cp0::status, 0x0040ff17},    // BEV, all interrupts enabled, user mode; held off by EXL and ERL
    {cp0::cause, 0x00800300},     // IV, and both software interrupts pending
    {cp0::config, 0x00000002},    // kseg0 uncached
    {cp0::compare, 0x12345678},   //
    {cp0::watch_lo, 0x7fff0003},  // a watchpoint on loads and stores
    {cp0::watch_hi, 0x40000000},  // in every address space
};

void check_segment(const elf_executable& image) {
  const Elf32_Phdr& segment = image.segment;
  if (segment.p_vaddr != LOAD_ADDRESS || segment.p_paddr != LOAD_ADDRESS ||
      image.entry != LOAD_ADDRESS) {
    fail("it is not loaded and entered at ", hex_word(LOAD_ADDRESS));
  }
  if (segment.p_memsz != segment.p_filesz) {
    fail("its segment has ", segment.p_filesz, " bytes in the file but ", segment.p_memsz,
         " in memory");
  }
}

}  // namespace

void load_image(board& target, byte_view elf_file, uint32_t place) {
  const elf_executable image = read_executable(elf_file);
  check_segment(image);
  target.place_image(image.content, place);

  for (const auto& [which, value] : cp0_at_entry) {
    target.cpu.set(which, value);
  }
  for (uint32_t number = 1; number < register_count; ++number) {
    target.cpu.set(gpr{number}, firmware_value(gpr{number}));
  }
}
