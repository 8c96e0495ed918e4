// In a file of its own: the built-in jump must never be inlined into the function it returns to.
#include "lzma/data_error.h"

void raise_data_error(error_exit& on_error) {
  __builtin_longjmp(on_error.words, 1);
}
