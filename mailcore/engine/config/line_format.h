// The line formats of the TOLVANE.INI sections the core rewrites come from
// the resource data file; a writer uses one only when it is the key of its
// line, a colon and exactly one conversion of the expected kind, so a damaged
// data file can neither misplace a value nor pass it as the wrong type.
#pragma once

// 1 when format is "KEY:..." (key ignoring case) with exactly one conversion,
// and that one is %<conversion> ("%%" does not count).
int ini_line_format_fits(const char* format, const char* key, char conversion);
