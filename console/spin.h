// What follows the console's last words.
#pragma once

// Branches to itself until the board is reset.
[[noreturn, gnu::always_inline]] inline void spin_forever() {
  for (;;) {
    asm volatile("");  // C++ lets the compiler assume that a loop with no effect ends
  }
}
