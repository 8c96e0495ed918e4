// The board's boot firmware: loads an image file and sets the processor up to enter it.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "host/bytes.h"
#include "image/memory_map.h"

// What the firmware leaves in a general register: a marker that tells which one it was.
constexpr uint32_t firmware_value(gpr which) {
  return 0xf1000000 + 0x010101 * static_cast<uint32_t>(which);
}

// Checks the file and places its segment at `place`. Leaves markers in the general registers, and
// CP0 as far from what the loader needs as still lets it start. Throws if the file is no image.
void load_image(board& target, byte_view elf_file, uint32_t place = LOAD_ADDRESS);
