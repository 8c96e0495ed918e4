// A format is literal runs and directives in turn; a directive becomes one field.
#include "console/format_engine.h"

#include <stdint.h>

#include "console/console_write.h"
#include "console/format_number.h"
#include "console/spin.h"

namespace {

// The longest field, and the longest literal run.
constexpr int32_t max_length = 256;

// In a section of its own, or the linker would fold it into the NUL of another message.
[[gnu::section(".empty_message")]] constexpr char empty_message[4] = "";

struct directive {
  bool left_adjust;
  char pad;
  int32_t width;
  const char* letter;  // where it stands in the format
};

void write(const char* text, int32_t length) {
  console_write(0, text, length);
}

// Counts the bytes of `text` ahead of its NUL or its first `stop`.
int32_t length_until(const char* text, char stop) {
  int32_t length = 0;
  while (text[length] != '\0' && text[length] != stop) {
    ++length;
  }
  return length;
}

// Inlined, like write_field below.
[[gnu::always_inline]] inline void stop_if_too_long(int32_t length) {
  if (length > max_length) {
    constexpr const char* message = "fatal error in lp_Print!";
    write(message, __builtin_strlen(message));
    spin_forever();
  }
}

// Writes the text up to the next directive or the format's end, and returns that place.
const char* write_literal_run(const char* fmt) {
  const int32_t length = length_until(fmt, '%');
  stop_if_too_long(length);
  write(fmt, length);
  return fmt + length;
}

// Steps over the next byte if it is `expected`.
bool accept(const char*& fmt, char expected) {
  if (*fmt != expected) {
    return false;
  }
  ++fmt;
  return true;
}

int32_t parse_decimal(const char*& fmt) {
  uint32_t value = 0;  // unsigned, so that too many digits wrap
  while (*fmt >= '0' && *fmt <= '9') {
    value = value * 10 + (*fmt++ - '0');
  }
  return static_cast<int32_t>(value);
}

// `fmt` is the byte after the '%'.
directive parse_directive(const char* fmt) {
  accept(fmt, 'l');
  const bool left_adjust = accept(fmt, '-');
  const char pad = accept(fmt, '0') ? '0' : ' ';
  const int32_t width = parse_decimal(fmt);
  if (accept(fmt, '.')) {
    parse_decimal(fmt);  // the precision, which no conversion uses
  }
  return {left_adjust, pad, width, fmt};
}

// The base of a numeric conversion, or 0 for any other letter.
uint32_t base_of(char letter) {
  switch (letter) {
    case 'd':
    case 'D':
    case 'u':
    case 'U':
      return 10;
    case 'o':
    case 'O':
      return 8;
    case 'x':
    case 'X':
      return 16;
    case 'b':
      return 2;
    default:
      return 0;
  }
}

void write_number_field(char* field_buf, const directive& how, uint32_t base, uint32_t word) {
  stop_if_too_long(how.width);  // the digits alone always fit

  const char letter = *how.letter;
  const bool negative = (letter == 'd' || letter == 'D') && static_cast<int32_t>(word) < 0;
  write(field_buf, format_number(field_buf, negative ? -word : word, base, negative, how.width,
                                 how.left_adjust, how.pad, letter == 'X'));
}

void write_text_field(char* field_buf, const directive& how, uint32_t word) {
  const auto character = static_cast<char>(word);
  const bool is_string = *how.letter == 's';
  const char* const text = is_string ? reinterpret_cast<const char*>(word) : &character;
  const int32_t length = is_string ? length_until(text, '\0') : 1;

  const int32_t field_length = how.width > length ? how.width : length;
  stop_if_too_long(field_length);

  const int32_t start = how.left_adjust ? 0 : field_length - length;
  for (int32_t i = 0; i < field_length; ++i) {
    field_buf[i] = i >= start && i < start + length ? text[i - start] : ' ';
  }
  write(field_buf, field_length);
}

// Inlined, as this is the loader's deepest chain of calls and a frame more would show.
[[gnu::always_inline]] inline void write_field(const directive& how, va_list& args) {
  char field_buf[max_length];
  const char letter = *how.letter;
  if (const uint32_t base = base_of(letter); base != 0) {
    write_number_field(field_buf, how, base, va_arg(args, uint32_t));
  } else if (letter == 'c' || letter == 's') {
    write_text_field(field_buf, how, va_arg(args, uint32_t));
  } else {
    write(how.letter, 1);
  }
}

}  // namespace

void lp_Print(const char* fmt, va_list args) {
  for (;;) {
    fmt = write_literal_run(fmt);
    if (!accept(fmt, '%')) {
      break;
    }
    const directive how = parse_directive(fmt);
    fmt = how.letter;
    if (*fmt != '\0') {
      write_field(how, args);
      ++fmt;
    }
  }
  write(empty_message, 1);
}
