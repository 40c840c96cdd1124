// Case-free text comparison for the core. Besides the library's upper-casing
// of plain ASCII, the accented letters of code page 437 fold to their capital
// (or, where the code page has none, to the plain capital letter), so that
// "M\x84rz" and "M\x8ERZ" compare equal.
#pragma once

// Upper-case form of one byte value (0..255).
unsigned char upcase_char_ext(unsigned char c);

// First occurrence of substring in text compared through upcase_char_ext, or
// null. An empty substring matches at the start of the text.
char* find_text_nocase(const char* text, const char* substring);

// Copies text to out leaving out every occurrence of substring (compared
// ignoring case unless case_sensitive is non-zero), scanning left to right and
// skipping each match whole. With out null or equal to text the text is
// rewritten in place. Returns the result; an empty substring removes nothing.
char* remove_all_occurrences(char* out, char* text, const char* substring, int case_sensitive);

// Case-free ordering through upcase_char_ext: <0, 0, >0 like strcmp. The _n
// form compares at most limit characters.
int compare_text_nocase(const char* a, const char* b);
int compare_text_nocase_n(const char* a, const char* b, int limit);
// 1 when text begins with prefix, compared ignoring case.
int starts_with_nocase(const char* text, const char* prefix);
