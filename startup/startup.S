// The image's entry. Puts the processor into a known state, moves the image to its link address and
// jumps to boot_main there.
//
// This is the only code that runs away from its link address, so it branches relative to the
// program counter. It writes t0 to t3, at, ra and sp; all other registers belong to the kernel.
#include "image/memory_map.h"
#include "startup/cache_ops.h"

#define CP0_COUNT $9
#define CP0_COMPARE $11
#define CP0_STATUS $12
#define CP0_CAUSE $13
#define CP0_CONFIG $16
#define CP0_WATCH_LO $18
#define CP0_WATCH_HI $19

#define STATUS_IE (1 << 0)
#define STATUS_EXL (1 << 1)
#define STATUS_ERL (1 << 2)
#define STATUS_KSU (3 << 3)
#define STATUS_CU0 (1 << 28)
#define STATUS_MODE (STATUS_IE | STATUS_EXL | STATUS_ERL | STATUS_KSU)

#define CONFIG_K0 7
#define CONFIG_K0_CACHEABLE 3

// o32 has every caller reserve a home for its callee's four argument registers.
#define ARGUMENT_HOME_SIZE 16

        .set    noreorder               // delay slots are filled by hand, and indented
        .set    noat

        .section .startup, "ax", @progbits
        .globl  startup
        .type   startup, @function
startup:
        // There are no exception handlers, so nothing that the firmware armed may fire.
        mtc0    $zero, CP0_WATCH_LO
        mtc0    $zero, CP0_WATCH_HI
        mtc0    $zero, CP0_CAUSE

        // Kernel mode with interrupts off; the other bits stay the firmware's.
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_MODE
        or      $t0, $t0, $t1
        xori    $t0, $t0, STATUS_MODE
        mtc0    $t0, CP0_STATUS
        ehb

        // Everything from here on runs in kseg0, and would crawl uncached.
        mfc0    $t0, CP0_CONFIG
        li      $t1, ~CONFIG_K0
        and     $t0, $t0, $t1
        ori     $t0, $t0, CONFIG_K0_CACHEABLE
        mtc0    $t0, CP0_CONFIG
        nop

        // Writing Compare also clears a pending timer interrupt.
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // Only a branch-and-link reveals the program counter.
        la      $t0, position_test
        bal     position_test
         nop
position_test:
        subu    $t0, $ra, $t0           // run address less link address
        beqz    $t0, clear_globals
         nop

        // Upward, with no care for overlap: the load area must lie clear of the link area.
        la      $t1, startup            // destination
        la      $t2, globals_start      // its end
        addu    $t0, $t1, $t0           // source
move_word:
        lw      $t3, 0($t0)
        addiu   $t1, $t1, 4
        slt     $at, $t1, $t2
        sw      $t3, -4($t1)
        bnez    $at, move_word
         addiu  $t0, $t0, 4

        // The moved code may still sit in the data cache, where instruction fetch cannot see it.
        li      $t3, -CACHE_LINE_SIZE
        la      $t1, startup
        and     $t1, $t1, $t3
        and     $t2, $t2, $t3
        beq     $t1, $t2, lines_flushed
         nop
flush_line:
        cache   HIT_WRITEBACK_INV_D, 0($t1)
        cache   HIT_INVALIDATE_I, 0($t1)
        addiu   $t1, $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, flush_line
         nop
lines_flushed:
        sync

clear_globals:
        la      $t0, globals_start
        la      $t1, globals_end
clear_word:
        beq     $t0, $t1, enter_boot_main
         nop
        sw      $zero, 0($t0)
        b       clear_word
         addiu  $t0, $t0, 4

enter_boot_main:
        la      $sp, stack_top - ARGUMENT_HOME_SIZE
        la      $t0, boot_main
        jr      $t0
         nop
        .size   startup, . - startup
