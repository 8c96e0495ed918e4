// Links the loader for one stream, with the cross linker.
#pragma once

#include "host/bytes.h"
#include "host/elf_reader.h"

struct linked_loader {
  bytes raw_image;       // code, messages, stream
  symbol_table symbols;  // at their link addresses
};

// Takes the stream as it is, and checks no limit. The linker is ${CROSS_COMPILE}ld, with the prefix
// from the environment or else the one that built this program.
linked_loader link_loader(byte_view stream);
