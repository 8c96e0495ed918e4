// The way out of a damaged stream.
//
// Any bit can find the input exhausted. Rather than have every step of the decoder pass that on,
// the step that finds an error jumps straight back to lzma_unpack, as an exception would. The
// compiler's built-in jump needs no library, and skips no clean-up: the decoder owns nothing.
#pragma once

// Where a data error lands. Set by __builtin_setjmp, which asks for five words.
struct error_exit {
  void* words[5];
};

[[noreturn, gnu::cold]] void raise_data_error(error_exit& on_error);
