// The loader's object code and linker script, carried inside mkloader so that it works anywhere.
// No instruction stands here: the host's assembler is merely what can include a binary file.
        .macro  embed name, file
        .globl  \name, \name\()_end
\name:
        .incbin "\file"
\name\()_end:
        .endm

        .section .rodata
        embed   loader_object, loader.o
        embed   loader_script, loader.ld

        .section .note.GNU-stack, "", %progbits
