// Under o32 the variable arguments lie in consecutive words, and a va_list is the first's address.
#include "console/console_printf.h"

#include <stdarg.h>

#include "console/format_engine.h"

void console_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  lp_Print(fmt, args);
  va_end(args);
}
