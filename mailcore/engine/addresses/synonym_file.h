// Synonyms: the directory-service module's look-up first, then the synonym
// file (SYNFILE, 128-byte header and synonym_record entries sorted by
// synonym without regard to case). The core only reads the file.
#pragma once

#include "common/record_layout.h"

constexpr int kSynonymFieldSize = 60;
constexpr int kSynonymTargetSize = 100;

#pragma pack(push, 1)
struct synonym_record {
    char synonym[kSynonymFieldSize];
    char target[kSynonymTargetSize];  // a local user name or address
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(synonym_record, 160);

// value_out holds at least 1024 bytes (a module may answer that much).
// 1 found, 0 none, -255 the synonym file is held by a writer.
int search_synonym_file(char* value_out, const char* address);
// search_synonym_file, then with the sub-address option without the tag.
int lookup_synonym(char* value_out, const char* address);
