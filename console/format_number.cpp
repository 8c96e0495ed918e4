// Division yields the last digit first, so the field is built backwards and then reversed in place.
#include "console/format_number.h"

namespace {

char digit_character(uint32_t digit, bool upper_case) {
  if (digit < 10) {
    return static_cast<char>('0' + digit);
  }
  return static_cast<char>((upper_case ? 'A' : 'a') + (digit - 10));
}

// Extends the `length` bytes at `dest` to `width`, if they are fewer. Returns the new length.
int32_t extend(char* dest, int32_t length, int32_t width, char fill) {
  while (length < width) {
    dest[length++] = fill;
  }
  return length;
}

void reverse(char* dest, int32_t length) {
  for (char *low = dest, *high = dest + length - 1; low < high; ++low, --high) {
    const char byte = *low;
    *low = *high;
    *high = byte;
  }
}

}  // namespace

int32_t format_number(char* dest, uint32_t value, uint32_t base, uint32_t negative, int32_t width,
                      uint32_t left_adjust, uint32_t pad, uint32_t upper_case) {
  int32_t length = 0;
  do {
    dest[length++] = digit_character(value % base, upper_case != 0);
    value /= base;
  } while (value != 0);

  const auto fill = static_cast<char>(pad);
  if (negative != 0) {
    if (left_adjust == 0 && fill == '0' && width > length) {
      length = extend(dest, length, width - 1, fill);  // between the digits and the sign
    }
    dest[length++] = '-';
  }
  if (left_adjust == 0) {
    length = extend(dest, length, width, fill);
  }
  reverse(dest, length);
  return extend(dest, length, width, ' ');
}
