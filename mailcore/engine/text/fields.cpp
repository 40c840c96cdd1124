/*
 * Writes text as quoted fields and reads fields back out of a line. The extraction functions share
 * one scanner and differ only in stop characters and in how much they store. No state is kept
 * between calls: the caller passes each positive result back as the next position until 0 or -1
 * comes.
 */
#include "mailcore/engine/text/fields.h"

#include <climits>
#include <cstring>

namespace {

inline bool in_set(const char* set, unsigned char c) {
    // strchr also finds the terminating NUL, so without the test of c the end of the text would
    // count as a member.
    return c && set && std::strchr(set, c);
}

// Stores characters up to a capacity and silently drops the rest.
struct bounded_out {
    char* out;
    int room;  // characters that may still be stored
    int length;
    void put(char c) {
        if (length < room) out[length++] = c;
    }
    void finish() { out[length] = '\0'; }
};

// With delimiters ", " the text "ab, cd" gives "ab" and 3, then "cd" and 6, then 0. The position
// must not lie beyond the terminating NUL.
int extract_field(const char* text, const char* delimiters, const char* stops, bounded_out& out,
                  int position) {
    if (position < 0) position = 0;
    auto p = reinterpret_cast<const unsigned char*>(text) + position;
    auto begin = reinterpret_cast<const unsigned char*>(text);
    while (*p && in_set(delimiters, *p)) p++;
    if (!*p) {
        out.finish();
        return 0;
    }
    if (*p == '"') {
        for (p++; *p; p++) {
            if (*p == '"') {
                out.finish();
                // The delimiter after the closing quote is left for the next call to skip. An
                // empty quoted field still returns a positive position, unlike the end of the
                // text.
                return static_cast<int>(p + 1 - begin);
            }
            if (*p == '\\') {
                p++;
                if (!*p) break;
            }
            out.put(static_cast<char>(*p));
        }
        out.finish();
        return -1;
    }
    if (in_set(stops, *p)) {
        out.put(static_cast<char>(*p));
        out.finish();
        return static_cast<int>(p + 1 - begin);
    }
    for (; *p; p++) {
        if (in_set(delimiters, *p)) {
            out.finish();
            return static_cast<int>(p + 1 - begin);
        }
        // The stop stays unread, so with stop "=" the text "a=b" yields "a", "=" and "b".
        if (in_set(stops, *p)) break;
        out.put(static_cast<char>(*p));
    }
    out.finish();
    return static_cast<int>(p - begin);
}

}  // namespace

char* quote_for_file(char* out, const char* text) {
    char* w = out;
    *w++ = '"';
    for (const char* r = text ? text : ""; *r; r++) {
        if (*r == '\\' || *r == '"') *w++ = '\\';
        *w++ = *r;
    }
    *w++ = '"';
    *w = '\0';
    return out;
}

int next_field_ex(const char* text, const char* delimiters, const char* stops, char* out,
                  int position) {
    bounded_out sink{out, INT_MAX, 0};
    return extract_field(text, delimiters, stops, sink, position);
}

int next_field(const char* text, const char* delimiters, char* out, int position) {
    return next_field_ex(text, delimiters, nullptr, out, position);
}

int next_quoted_field(const char* text, const char* delimiters, const char* stops, char* out,
                      int out_size, int position) {
    if (out_size <= 0) return -1;
    // One byte is kept back for the NUL; an out_size of 1 stores an empty string.
    bounded_out sink{out, out_size - 1, 0};
    return extract_field(text, delimiters, stops, sink, position);
}
