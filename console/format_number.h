// Number conversion: one 32-bit number as a padded field of text.
#pragma once

#include <stdint.h>

// Writes the magnitude `value` at `dest`, padded to at least `width` bytes, and returns the field's
// length. Writes nothing behind the field, not even a NUL.
//
// `negative`, `left_adjust` and `upper_case` are set when nonzero. A right-adjusted field is filled
// with the low byte of `pad`, and if that is '0' the sign goes ahead of the fill. A left-adjusted
// field is always filled with spaces.
//
// The caller sees to it that `base` is at least 2, and that `dest` has room for `width` bytes and
// for the digits and sign, which take at most 33.
int32_t format_number(char* dest, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_adjust, uint32_t pad, uint32_t upper_case);
