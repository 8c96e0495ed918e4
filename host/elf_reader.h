// Reads a big-endian MIPS32 executable with one loadable segment: the linker's output, or an image.
#pragma once

#include <elf.h>

#include <cstdint>
#include <map>
#include <string>

#include "host/bytes.h"

using symbol_table = std::map<std::string, uint32_t>;

struct elf_executable {
  uint32_t entry;
  Elf32_Phdr segment;
  bytes content;  // the segment's bytes in the file
};

bool has_elf_magic(byte_view file);

// These accept any bytes, and throw with the reason if they are no such executable.
elf_executable read_executable(byte_view file);
symbol_table read_symbols(byte_view file);
