/* Like any kernel, the demo runs at the load address and is entered at its first byte. */
#include "image/memory_map.h"

ENTRY(kernel_entry)

SECTIONS {
  .text LOAD_ADDRESS : { *(.text.kernel_entry) *(.text .text.* .rodata.* .empty_message) }
  /DISCARD/ : { *(*) }  /* the link fails if the code needs any of it */
}
