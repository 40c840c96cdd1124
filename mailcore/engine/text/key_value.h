// Splitting of one "key, separator, value" item out of a longer text, as the
// core's list and rule files write them (several items may share a line,
// ended by terminator characters).
#pragma once

enum split_key_value_flags : int {
    KV_BLANK_SEPARATES = 1,  // a blank also ends the key
    KV_NO_TRIM = 2,          // keep trailing white space of key and value
    KV_KEEP_SEPARATORS = 4,  // separator characters at the start of the value stay in it
};

// Splits the item that begins at text + start into key and value (both as
// large as the text). A value in double quotes may hold any character, a
// backslash making the next one literal; after its closing quote the rest of
// the item is ignored. Returns the offset (from text) of the terminator or
// end that closed a complete item, 0 when key and value are both empty, -1
// for an incomplete item (no separator, no value, an unclosed quote).
int split_key_value(const char* text, int start, char* key, char* value, const char* separators,
                    const char* terminators, int flags);
