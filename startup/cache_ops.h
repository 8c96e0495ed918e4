// Operation codes of the `cache` instruction, for the assembly and the C++ alike. Instruction fetch
// does not look into the data cache, so a line of new code needs both, in this order.
#pragma once

#define HIT_WRITEBACK_INV_D 0x15
#define HIT_INVALIDATE_I 0x10
