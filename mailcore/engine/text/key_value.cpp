/*
 * Splits one key and value pair off a text and returns where it stopped, so a caller can walk a
 * list of pairs by passing the result back as start. 0 means only blanks and terminators were
 * left; -1 means a malformed pair, and key and value may then hold what was read so far.
 */
#include "mailcore/engine/text/key_value.h"

#include <cstring>

namespace {

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool in_set(const char* set, unsigned char c) {
    return c && set && std::strchr(set, c);
}

// The length is updated in the caller too, which lets the empty-value test see the trimmed length.
void trim_trailing_blanks(char* text, int& length) {
    while (length > 0 && is_blank(static_cast<unsigned char>(text[length - 1]))) length--;
    text[length] = '\0';
}

}  // namespace

// With separator "=" and terminator ";", "a = b ;c=d" gives "a", "b" and 6, the terminator's
// position; the next call skips it and gives "c", "d" and 10.
int split_key_value(const char* text, int start, char* key, char* value, const char* separators,
                    const char* terminators, int flags) {
    key[0] = '\0';
    value[0] = '\0';
    if (!text || start < 0) return -1;
    auto begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = begin + start;
    const bool trim = !(flags & KV_NO_TRIM);

    while (*p && (is_blank(*p) || in_set(terminators, *p))) p++;
    if (!*p) return 0;
    if (in_set(separators, *p)) return -1;

    int key_length = 0;
    bool separated = false;
    for (; *p; p++) {
        if (in_set(separators, *p)) {
            separated = true;
            p++;
            break;
        }
        if ((flags & KV_BLANK_SEPARATES) && is_blank(*p)) {
            separated = true;
            // The blank is not consumed: the skip before the value passes it.
            break;
        }
        if (in_set(terminators, *p)) break;
        key[key_length++] = static_cast<char>(*p);
    }
    key[key_length] = '\0';
    if (trim) trim_trailing_blanks(key, key_length);
    if (!separated) return -1;

    while (*p && (is_blank(*p) || (!(flags & KV_KEEP_SEPARATORS) && in_set(separators, *p)))) p++;

    int value_length = 0;
    if (*p == '"') {
        for (p++;; p++) {
            if (!*p) {
                value[value_length] = '\0';
                return -1;
            }
            if (*p == '"') break;
            if (*p == '\\') {
                p++;
                if (!*p) {
                    value[value_length] = '\0';
                    return -1;
                }
            }
            value[value_length++] = static_cast<char>(*p);
        }
        value[value_length] = '\0';
        // Text between the closing quote and the terminator is dropped. The quoted value keeps its
        // outer blanks.
        for (p++; *p && !in_set(terminators, *p); p++) {
        }
        return static_cast<int>(p - begin);
    }
    for (; *p && !in_set(terminators, *p); p++) value[value_length++] = static_cast<char>(*p);
    value[value_length] = '\0';
    if (trim) trim_trailing_blanks(value, value_length);
    // An unquoted value may not be empty, whereas "" in quotes has already been accepted above.
    if (value_length == 0) return -1;
    return static_cast<int>(p - begin);
}
