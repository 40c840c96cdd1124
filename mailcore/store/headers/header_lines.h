// Splitting one header line into its name and value.
#pragma once

// Strips the line end, cuts the name at the ':' (trimming its right end) and
// returns the value with leading blanks and tabs skipped; null for a
// continuation line (starting with a blank or tab) or a line without ':'.
char* split_header_line(char* line);

// The first character after the first ':' that is not a blank, tab, CR or
// LF; the line itself when it has no ':'.
char* header_value_start(char* line);
