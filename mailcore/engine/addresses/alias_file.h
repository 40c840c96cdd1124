// The alias file (ALIASFILE): a 128-byte header ("v1.0 Tolvane Alias File.")
// and alias_record entries sorted by alias without regard to case.
//
// Readers open it denying writers, writers deny everyone; both retry for
// about five seconds. A file still held after that answers -255 (try
// later), which is not the same as "no alias". Every rewrite builds the new
// file beside the old one and replaces it in one rename, so a failure at
// any point leaves the old file as it was.
#pragma once

#include <cstdint>

#include "common/record_layout.h"

constexpr int kAliasFieldSize = 180;

#pragma pack(push, 1)
struct alias_record {
    char alias[kAliasFieldSize];  // zero-terminated, zero-padded
    char value[kAliasFieldSize];  // target address or special target
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(alias_record, 360);

// value_out holds at least kAliasFieldSize + 1 bytes. 1 found, 0 none (or
// no readable alias file), -255 the file stayed busy.
int search_alias_file(char* value_out, const char* address);
// search_alias_file, then with the sub-address option the address without
// its "+" tag.
int lookup_alias(char* value_out, const char* address);

// 1 done; 0 when ALIASFILE is not set, the file is missing or busy, the alias
// exists already (or cannot be looked up now), or the rewrite failed.
int add_alias(const char* alias, const char* value);
int delete_alias(const char* alias);

// Called with the finished temporary file just before it replaces the alias
// file; returning 0 abandons the rewrite as if writing had failed. Lets the
// tests break a rewrite at its last step. Null: no check.
typedef int (*alias_rewrite_check)(const char* temp_path);
void set_alias_rewrite_check(alias_rewrite_check check);
