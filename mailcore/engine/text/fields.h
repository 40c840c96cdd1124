// Field extraction for the core's small text formats (rule, task and list
// files, robot commands). One quoting convention throughout: a field may be
// written in double quotes, and inside them a backslash makes the next
// character literal; outside quotes there is no escape.
#pragma once

// Writes text to out as a quoted field: a double quote, the text with a
// backslash before every backslash and double quote, a closing quote. out
// needs 2 * strlen(text) + 3 bytes. Returns out.
char* quote_for_file(char* out, const char* text);

// Extracts the field that begins at or after position. Delimiters separate
// fields and are skipped; a stop character (stops may be null) ends an
// unquoted field without being consumed and, met first, is a field of its
// own. Returns the position to continue from, 0 when no field was left, -1
// when a quoted field is not closed. out is always NUL-terminated and must be
// as large as the rest of the text.
int next_field_ex(const char* text, const char* delimiters, const char* stops, char* out,
                  int position);

// next_field_ex without stop characters.
int next_field(const char* text, const char* delimiters, char* out, int position);

// As next_field_ex, but stores at most out_size - 1 characters; the rest of a
// longer field is consumed and dropped. -1 also when out_size is 0 or less.
int next_quoted_field(const char* text, const char* delimiters, const char* stops, char* out,
                      int out_size, int position);
