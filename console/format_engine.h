// The format engine: a small printf for 32-bit argument words.
#pragma once

#include <stdarg.h>

// Writes `fmt` to the console, carrying out its directives. Their parts come in this order only:
//
//   % [l] [-] [0] [width] [.precision] letter
//
//   d D   signed decimal      x X   hexadecimal, in lower or upper case
//   u U   unsigned decimal    b     binary
//   o O   octal               c s   character, string
//
// Any other letter prints itself and takes no argument. '-' adjusts the field to the left, and '0'
// fills a right-adjusted number with zeros. The 'l' and the precision are ignored. The width wraps
// modulo 2^32, and one that wraps to a negative value counts as none.
//
// A field or a run of literal text longer than 256 bytes is fatal: the engine writes "fatal error
// in lp_Print!" in its place and never returns.
//
// Nothing checks the caller's duties: `fmt` ends with a NUL, `args` holds a word for each letter of
// the table, and the word for 's' is the address of a NUL-terminated string.
void lp_Print(const char* fmt, va_list args);
