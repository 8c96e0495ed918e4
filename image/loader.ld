/* The raw image, and the working memory above it. Every address behind the stream moves with the
   stream's length, so mkloader links the loader anew for each kernel. */
#include "image/memory_map.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(startup)

kernel_area = LOAD_ADDRESS;

/* The image is the one loadable segment; nothing is loaded for the working memory. */
PHDRS { image PT_LOAD; }

SECTIONS {
  .image LINK_ADDRESS : SUBALIGN(4) {
    *(.startup)
    *(.text .text.*)

    /* String literals only: the compiler puts them here, each on a word boundary. */
    *(.empty_message)
    *(.rodata.str1.4 .rodata.*.str1.4)
    . = ALIGN(4);

    lzma_stream_start = .;
    *stream.lzma(.data)
    lzma_stream_end = .;
  } :image

  /* The start-up's cache work stops at the line that holds globals_start. On a line boundary it
     covers the whole image, and the stack gets the alignment that o32 asks for. */
  .globals ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
    globals_start = .;
    *(.bss.stream_state)
    globals_end = .;
  } :NONE

  stack_top = globals_end + STACK_SIZE;
  lzma_prob_table = stack_top;

  /* The toolchain's notes about the objects. */
  /DISCARD/ : { *(.MIPS.abiflags .reginfo .pdr .mdebug.* .gnu.attributes .comment .note.*) }

  /* Nothing would load, clear or run any other section. */
  .stray : { *(*) } :NONE
}

ASSERT(startup == LINK_ADDRESS, "startup must be the image's first byte")
ASSERT(globals_end - globals_start == STREAM_STATE_SIZE, "the globals must be the stream state")
ASSERT(SIZEOF(.stray) == 0, "the image has no place for data, tables or constructors")
