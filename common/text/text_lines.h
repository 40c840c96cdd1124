// In-place routines on NUL-terminated single-byte text: line ends, blanks,
// quotes and the parts of a path.
#pragma once

// Removes trailing CR and LF; the index of the last remaining character, -1
// when none remain.
int strip_line_end(char* text);
// Removes trailing CR, LF, blank and tab.
void trim_right(char* text);
// First character that is not blank, tab, CR, LF, vertical tab or form feed.
char* skip_blanks(char* text);
const char* skip_blanks(const char* text);
// A text that begins with a double quote loses it, and a last double quote.
void unquote_text(char* text);
// Every "/" becomes "\".
void to_backslashes(char* path);
// The part after the last colon, backslash or slash (the whole text when none).
const char* file_name_part(const char* path);
char* file_name_part(char* path);
// The last "." of the file-name part, or null.
const char* file_extension(const char* path);
char* file_extension(char* path);
