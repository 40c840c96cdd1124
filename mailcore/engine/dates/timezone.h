// The time-zone text of the core's date lines: computed from the system when
// AUTO_TZONE is on, else the configured TIMEZONE text (at most 14
// characters, may be empty). The configuration sets both.
#pragma once

#include <cstddef>

void set_timezone_setting(int auto_tzone, const char* timezone_text);

// A sign and four digits ("%c%02d%02d") or the configured text, cut to size.
// Never fails.
char* get_timezone_offset(char* out, size_t size);

// The text for a bias in minutes as Windows gives it (UTC = local + bias):
// "+" east of Greenwich and for a zero bias, so UTC reads "+0000" (RFC 5322
// keeps "-0000" for "zone unknown").
char* format_timezone_bias(char* out, size_t size, long bias_minutes);
