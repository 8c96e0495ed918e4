// The fixed addresses and sizes of the loader and its board. They are macros because the assembly
// and the linker script read this file too. Addresses that move with the stream's length are
// derived in loader.ld.
#pragma once

// The two unmapped windows onto physical memory: kseg0 is cached, kseg1 is not.
#define KSEG0_BASE 0x80000000
#define KSEG1_BASE 0xa0000000

// Where the boot firmware places the image, and where the kernel is unpacked and entered.
#define LOAD_ADDRESS 0x80060000

// Where the loader moves itself, out of the kernel's way.
#define LINK_ADDRESS 0x81800000

// The bytes between the two: the limit for the kernel, and for the image before it has moved.
#define KERNEL_ROOM (LINK_ADDRESS - LOAD_ADDRESS)

#define STREAM_STATE_SIZE 32
#define STACK_SIZE 8192

// Of both primary caches, on every core of these chips.
#define CACHE_LINE_SIZE 32

#define UART_PHYSICAL_ADDRESS 0x18020000
