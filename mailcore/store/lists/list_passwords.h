// List passwords: the generated ones given to new members, and the check of
// a list's PASSWORD, POSTING_PASSWORD or SUB_PASSWORD (a password, or the
// path of a file of passwords, one a line).
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

// A pronounceable password of syllables drawn from the system's random
// source: groups of a first syllable, a second and an ending, enough of them
// for 64 bits of chance; flags 1 puts one digit into each group. Cut to
// size - 1 characters. Its length, 0 when the random source failed.
int32_t generate_list_password(char* out, int32_t size, int32_t flags);

enum list_password_kind : int32_t {
    LIST_PASSWORD = 0,
    LIST_POSTING_PASSWORD = 1,
    LIST_SUB_PASSWORD = 2,
};
// 1 accepted, 0 refused. An empty list password accepts anything; a password
// file accepts any of its lines (up to 254 characters); comparisons ignore
// case; a password file that cannot be opened refuses every text.
int32_t check_list_password(const list_definition* list, int32_t kind, const char* text);
