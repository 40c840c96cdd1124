// File names that change with the date (LOGFILE, archives): "~D" the day,
// "~M" the month, "~W" the week of the year (day of the year divided by 7),
// "~Y" the year modulo 100, each two digits of the current date; the code
// letters in either case. Another letter gives nothing; a "~" at the end
// ends the template.
#pragma once

#include "mailcore/engine/dates/packed_date.h"

// Always terminated within size. Returns out.
char* expand_date_template(char* out, int size, const char* template_text);
// The same for a given date (tests).
char* expand_date_template_at(char* out, int size, const char* template_text, const packed_date& date);
