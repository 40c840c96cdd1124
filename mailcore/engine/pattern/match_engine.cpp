#include "mailcore/engine/pattern/match_engine.h"

#include <cstring>

#include "mailcore/engine/pattern/char_class.h"
#include "mailcore/engine/pattern/match.h"
#include "mailcore/engine/pattern/match_memo.h"
#include "common/text/case_fold.h"

namespace {

// Between the matcher's own calls only: the text ran out inside a "*" tail,
// and later starting positions would leave even less text.
constexpr int stop_search = 1024;

// The options that decide how a "*" tail behaves (the tail marker is set for
// every tail alike).
constexpr int option_bits = PM_NOCASE | PM_IGNORE_LINE_BREAKS | PM_IGNORE_BLANKS |
                            PM_IGNORE_NON_ALNUM | PM_IGNORE_NON_ALNUM_KEEP_MARKS;

// Memory keys beside the options: a star's failed tails, and for a "+" the
// characters its repeats ran over and, of those, the ones whose attempt
// ended in "stop searching".
constexpr int memo_star_failed = 0x10000;
constexpr int memo_plus_scanned = 0x20000;
constexpr int memo_plus_stopped = 0x40000;

// Options that may stand after the end of the text without spoiling a match.
constexpr const char* trailing_options = "sBwcCnNxX";
constexpr const char* opening_boundaries = "[{('\"#*- \t";
constexpr const char* closing_boundaries = "])}!?>'\"-& \t,.:;/";

inline bool in_set(const char* set, unsigned char c) { return c && std::strchr(set, c); }
inline bool is_line_break(unsigned char c) { return c == '\r' || c == '\n'; }
inline bool is_white(unsigned char c) { return c == ' ' || c == '\t' || is_line_break(c); }
inline bool is_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the active /x or /X option passes over this text character.
inline bool ignored_char(int flags, unsigned char c) {
    if ((flags & PM_IGNORE_NON_ALNUM) && !is_alnum(c)) return true;
    if ((flags & PM_IGNORE_NON_ALNUM_KEEP_MARKS) && !is_alnum(c) && c != '!' && c != '@' &&
        c != '|') {
        return true;
    }
    return false;
}

inline bool same_char(unsigned char a, unsigned char b, bool nocase) {
    return nocase ? upcase_char_ext(a) == upcase_char_ext(b) : a == b;
}

// The element a "+" repeats: the text character last matched, or the class.
struct last_element {
    enum { none, character, in_class } kind = none;
    unsigned char c = 0;
    char_class cls;

    bool repeats(unsigned char t, bool nocase) const {
        if (kind == character) return same_char(c, t, nocase);
        return kind == in_class && char_class_contains(&cls, t);
    }
};

struct matcher {
    pattern_dialect dialect;
    const unsigned char* pattern;
    const unsigned char* text;
    int length;
    const char** position;
    bool bounded;
    match_memo memo;
    long long steps = 0;  // tails tried and repeats scanned: the work done

    matcher(pattern_dialect d, const char* p, const char* t, const char** pos, bool b)
        : dialect(d),
          pattern(reinterpret_cast<const unsigned char*>(p)),
          text(reinterpret_cast<const unsigned char*>(t)),
          length(static_cast<int>(std::strlen(t))),
          position(pos),
          bounded(b),
          memo(length) {}

    bool full() const { return dialect == pattern_dialect::full; }
    int skip_line_breaks(int t) const {
        while (t < length && is_line_break(text[t])) t++;
        return t;
    }
};

int match_from(matcher& m, int p, int t, int flags);

// "*": the rest of the pattern is tried from t, then from each later
// position short of the end of the text.
int match_star(matcher& m, int p, int t, int flags) {
    if (!m.pattern[p + 1]) return 1;
    int options = m.full() ? flags & option_bits : 0;
    uint8_t* failed = m.bounded ? m.memo.positions(p, options | memo_star_failed) : nullptr;
    int i = t;
    for (; i < m.length; i++) {
        if (failed && position_marked(failed, i)) break;
        m.steps++;
        int tail_flags = m.full() ? options | PM_IN_STAR_TAIL : 0;
        int result = match_from(m, p + 1, i, tail_flags);
        if (result == 1) return 1;
        if (result == stop_search) {
            i++;
            break;
        }
    }
    // A match ends the whole search, so every tail tried here has failed.
    if (failed) {
        for (int j = t; j < i; j++) mark_position(failed, j);
    }
    return 0;
}

// The text is used up with pattern left at p.
int match_at_text_end(const matcher& m, int p, int flags) {
    const unsigned char* pat = m.pattern;
    if (m.full()) {
        while (pat[p] == '/' && in_set(trailing_options, pat[p + 1])) p += 2;
        if (!pat[p] || (pat[p] == '*' && !pat[p + 1])) return 1;
        return (flags & PM_IN_STAR_TAIL) ? stop_search : 0;
    }
    return pat[p] == '*' && !pat[p + 1] ? 1 : 0;
}

// One literal character c against the text at t: the next text position, or
// -1 when it does not match.
int match_literal(const matcher& m, unsigned char c, int t, int flags, last_element& last) {
    bool nocase = !m.full() || (flags & PM_NOCASE);
    if (m.full() && (flags & PM_IGNORE_LINE_BREAKS)) t = m.skip_line_breaks(t);
    if (t >= m.length || !same_char(c, m.text[t], nocase)) return -1;
    last.kind = last_element::character;
    last.c = m.text[t];
    return t + 1;
}

// "/" and its letter at p (full matcher). Returns the text position after
// it, or -1 for no match; flags may change.
int match_option(matcher& m, int p, int t, int& flags, last_element& last) {
    const unsigned char* text = m.text;
    switch (m.pattern[p + 1]) {
    case '\0':
        return -1;
    case 'c':
    case 'C':
        flags ^= PM_NOCASE;
        return t;
    case 'n':
    case 'N':
        flags ^= PM_IGNORE_LINE_BREAKS;
        return t;
    case 's':
        flags ^= PM_IGNORE_BLANKS;
        return t;
    case 'x':
        flags ^= PM_IGNORE_NON_ALNUM;
        return t;
    case 'X':
        flags ^= PM_IGNORE_NON_ALNUM_KEEP_MARKS;
        return t;
    case 'w':
        while (t < m.length && is_white(text[t])) t++;
        return t;
    case 'W':
        if (!is_white(text[t])) return -1;
        while (t < m.length && is_white(text[t])) t++;
        return t;
    case 'b':
        // Nothing is needed where the text begins, whether this is the
        // whole match or a "*" tail tried there.
        if (t == 0) return t;
        return in_set(opening_boundaries, text[t]) ? t + 1 : -1;
    case 'B':
        for (; t < m.length; t++) {
            if (in_set(closing_boundaries, text[t])) return t + 1;
            if (!ignored_char(flags, text[t])) return -1;
        }
        return t;
    case 'h':
        if (m.position) *m.position = reinterpret_cast<const char*>(text + t);
        return t;
    case '/':
        return match_literal(m, '/', t, flags, last);
    default:
        return t;
    }
}

// "+" at p after the element last; the text from t. Every repeat is taken
// and none given back, so the outcome depends only on where the repeats end
// (and the options): when they run into a character that an earlier attempt
// of this "+" also repeated, the rest goes as it went then, and its outcome
// is reused instead of scanning the repeats again.
int match_repeats(matcher& m, int p, int t, int flags, const last_element& last) {
    if (last.kind == last_element::none) return 0;
    const bool nocase = !m.full() || (flags & PM_NOCASE);
    const bool over_breaks = m.full() && (flags & PM_IGNORE_LINE_BREAKS);
    uint8_t* scanned = m.bounded ? m.memo.positions(p, flags | memo_plus_scanned) : nullptr;
    uint8_t* stopped = m.bounded ? m.memo.positions(p, flags | memo_plus_stopped) : nullptr;
    if (!scanned || !stopped) scanned = stopped = nullptr;
    const int start = t;
    int repeats = 0;
    for (;;) {
        int u = over_breaks ? m.skip_line_breaks(t) : t;
        if (u >= m.length || !last.repeats(m.text[u], nocase)) break;
        // This character repeats the earlier attempt's element as well as
        // this one's: from here on both run alike.
        if (scanned && position_marked(scanned, u)) return position_marked(stopped, u) ? stop_search : 0;
        m.steps++;
        t = u + 1;
        repeats++;
    }
    if (repeats == 0) return 0;
    int result = match_from(m, p + 1, t, flags);
    // A match ends the whole search; only failures are worth remembering.
    if (scanned && result != 1) {
        for (int u = start; u < t; u++) {
            mark_position(scanned, u);
            if (result == stop_search) mark_position(stopped, u);
        }
    }
    return result;
}

int match_from(matcher& m, int p, int t, int flags) {
    const unsigned char* pat = m.pattern;
    const unsigned char* text = m.text;
    const bool full = m.full();
    last_element last;
    for (;;) {
        unsigned char pc = pat[p];
        if (!pc) {
            if (full && (flags & PM_IGNORE_LINE_BREAKS)) t = m.skip_line_breaks(t);
            return t == m.length ? 1 : 0;
        }
        if (t == m.length) return match_at_text_end(m, p, flags);
        if (full) {
            unsigned char tc = text[t];
            if ((flags & PM_IGNORE_BLANKS) && (tc == ' ' || tc == '\t')) {
                t++;
                continue;
            }
            bool at_word_end = pc == '/' && pat[p + 1] == 'B';
            if (!at_word_end && ignored_char(flags, tc)) {
                t++;
                continue;
            }
        }
        switch (pc) {
        case '*':
            return match_star(m, p, t, flags);
        case '?':
            last.kind = last_element::character;
            last.c = text[t++];
            p++;
            break;
        case '[': {
            const char* cursor = reinterpret_cast<const char*>(pat + p + 1);
            if (!parse_char_class(&last.cls, &cursor)) return 0;
            if (full && (flags & PM_IGNORE_LINE_BREAKS)) t = m.skip_line_breaks(t);
            if (t == m.length || !char_class_contains(&last.cls, text[t])) return 0;
            last.kind = last_element::in_class;
            t++;
            p = static_cast<int>(reinterpret_cast<const unsigned char*>(cursor) - pat) + 1;
            break;
        }
        case '+':
            return match_repeats(m, p, t, flags, last);
        case '/':
            if (full) {
                t = match_option(m, p, t, flags, last);
                if (t < 0) return 0;
                p += 2;
                break;
            }
            [[fallthrough]];
        default:
            t = match_literal(m, pc, t, flags, last);
            if (t < 0) return 0;
            p++;
            break;
        }
    }
}

}  // namespace

int run_pattern_match(pattern_dialect dialect, const char* pattern, const char* text,
                      const char** position, int flags, bool bounded, long long* steps) {
    if (!pattern || !text) return 0;
    // Failed attempts may pass a "/h" too; the caller sees only the position
    // of the successful one, and nothing changes when there is no match.
    const char* reached = nullptr;
    matcher m(dialect, pattern, text, position ? &reached : nullptr, bounded);
    int result = match_from(m, 0, 0, dialect == pattern_dialect::full ? flags : 0);
    if (steps) *steps = m.steps;
    if (result != 1) return 0;
    if (position && reached) *position = reached;
    return 1;
}
