// The console's front end.
#pragma once

// Prints `fmt` with the 32-bit words that follow it; see lp_Print for the directives and for the
// caller's duties. Returns once the serial port has taken the last byte.
void console_printf(const char* fmt, ...);
