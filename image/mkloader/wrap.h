// The image file: the raw image in the ELF wrapping that the boot firmware loads.
#pragma once

#include "host/bytes.h"

// One segment, placed and entered at the load address; one section; four symbols.
bytes wrap_in_elf(byte_view raw_image);
