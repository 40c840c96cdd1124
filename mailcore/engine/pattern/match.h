// Wildcard matching of addresses, header lines and message text against
// administrator-written patterns. Both matchers match the whole text.
//
// match_pattern (filtering rules, the mail robot): "*" any run of
// characters, "?" any one, "[...]" one character of a class, "+" one or more
// further repeats of the character or class just matched (all of them: "+"
// does not give any back); letters compare ignoring case.
//
// match_pattern_full (content control, header rewriting) adds "/" options:
// /c toggles case-free comparison, /n ignoring of line breaks, /s of blanks
// and tabs, /x of characters that are not letters or digits, /X the same but
// keeping "!", "@" and "|"; /w skips white space, /W requires some; /b and
// /B stand for the start and the end of a word; /h records the position
// reached; "//" is a literal slash.
//
// The work is bounded: a "*" tail that failed from a position is not tried
// from there again, so patterns such as "*a*a*a*a*b" stay polynomial on long
// lines instead of exponential.
#pragma once

enum pattern_option_flags : int {
    PM_NOCASE = 0x01,
    PM_IGNORE_LINE_BREAKS = 0x02,
    PM_IGNORE_BLANKS = 0x04,
    PM_IN_STAR_TAIL = 0x08,  // set by the matcher itself on a "*" tail
    PM_IGNORE_NON_ALNUM = 0x20,
    PM_IGNORE_NON_ALNUM_KEEP_MARKS = 0x40,  // "!", "@" and "|" still count
};

// 1 when the simple matcher matches the whole text, else 0.
int match_pattern(const char* pattern, const char* text);

// The full matcher with the given starting options; 1 or 0. position (may
// be null) receives the text position reached at a "/h" of a successful match;
// it is left alone when there is no match or no "/h".
int match_pattern_full(const char* pattern, const char* text, const char** position,
                       int flags);

// match_pattern_full (pattern, text, null, PM_NOCASE).
int match_pattern_nocase(const char* pattern, const char* text);
