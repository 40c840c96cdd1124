#include "common/text/case_fold.h"

#include <cstring>

namespace {

// Lower-case letters of code page 437 and the capital each folds to. Letters
// the code page has no capital for (the grave, circumflex and acute forms
// mostly) become the plain ASCII capital.
constexpr unsigned char cp437_lower[25] = {0x84, 0x82, 0x94, 0x81, 0x8A, 0xA4, 0x87, 0x8C, 0x86,
                                           0x85, 0xA0, 0x91, 0x88, 0x83, 0x89, 0x8B, 0x8D, 0x93,
                                           0x95, 0x96, 0x97, 0x98, 0xA1, 0xA2, 0xA3};
constexpr unsigned char cp437_upper[25] = {0x8E, 0x90, 0x99, 0x9A, 0x45, 0xA5, 0x80, 0x49, 0x8F,
                                           0x41, 0x41, 0x92, 0x45, 0x41, 0x45, 0x49, 0x49, 0x4F,
                                           0x4F, 0x55, 0x55, 0x59, 0x49, 0x4F, 0x55};

struct fold_table {
    unsigned char map[256];
    constexpr fold_table() : map() {
        for (int c = 0; c < 256; c++) map[c] = static_cast<unsigned char>(c);
        for (int c = 'a'; c <= 'z'; c++) map[c] = static_cast<unsigned char>(c - 'a' + 'A');
        for (int i = 0; i < 25; i++) map[cp437_lower[i]] = cp437_upper[i];
    }
};

constexpr fold_table folding;

// Whether substring occurs at text.
inline bool matches_at(const unsigned char* text, const unsigned char* sub, bool exact) {
    for (; *sub; text++, sub++) {
        if (!*text) return false;
        if (exact ? *text != *sub : folding.map[*text] != folding.map[*sub]) return false;
    }
    return true;
}

}  // namespace

unsigned char upcase_char_ext(unsigned char c) { return folding.map[c]; }

char* find_text_nocase(const char* text, const char* substring) {
    if (!text || !substring) return nullptr;
    auto t = reinterpret_cast<const unsigned char*>(text);
    auto s = reinterpret_cast<const unsigned char*>(substring);
    for (;; t++) {
        if (matches_at(t, s, false)) return const_cast<char*>(reinterpret_cast<const char*>(t));
        if (!*t) return nullptr;
    }
}

char* remove_all_occurrences(char* out, char* text, const char* substring, int case_sensitive) {
    if (!text) return out;
    if (!out) out = text;
    auto s = reinterpret_cast<const unsigned char*>(substring ? substring : "");
    size_t skip = std::strlen(reinterpret_cast<const char*>(s));
    // The writer never overtakes the reader, so the same loop serves for a
    // copy and for rewriting in place, whatever the length of the text.
    auto r = reinterpret_cast<const unsigned char*>(text);
    char* w = out;
    while (*r) {
        if (skip && matches_at(r, s, case_sensitive != 0)) {
            r += skip;
        } else {
            *w++ = static_cast<char>(*r++);
        }
    }
    *w = '\0';
    return out;
}

int compare_text_nocase_n(const char* a, const char* b, int limit) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (int i = 0; i < limit; i++) {
        int d = folding.map[x[i]] - folding.map[y[i]];
        if (d || !x[i]) return d;
    }
    return 0;
}

int compare_text_nocase(const char* a, const char* b) { return compare_text_nocase_n(a, b, 0x7fffffff); }

int starts_with_nocase(const char* text, const char* prefix) {
    return compare_text_nocase_n(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}
