// The keyword tables of [General], [Tolvane] and [Statistics]: each key's
// field in the settings record, its kind and its limits. The INI reader
// stores through them and the writer reads through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailcore/engine/config/core_config.h"

enum config_section : int {
    SECTION_GENERAL,
    SECTION_TOLVANE,
    SECTION_STATISTICS,
    SECTION_GROUPS,
    SECTION_DOMAINS,
    SECTION_REWRITE,
    SECTION_UNKNOWN,
};

enum keyword_kind : int {
    KW_NUMBER,           // decimal; a text that is not a number is 0
    KW_TEXT,             // copied; empty clears it
    KW_UPPER_TEXT,       // copied upper-cased
    KW_MINUTES,          // minutes in the file, seconds in the record
    KW_IGNORED,          // accepted, nothing stored
    KW_SECONDARY_QUEUE,  // appends to the list; empty empties it
};

struct config_keyword {
    const char* name;
    keyword_kind kind;
    size_t offset;  // of the field in core_config (unused for KW_IGNORED)
    int32_t default_number;
    const char* default_text;
    int32_t minimum;         // numbers below are raised to it...
    int32_t maximum;         // ...and above cut to it (0: no maximum)
    bool ignore_below;       // ...or, with this, not stored at all
    int32_t text_limit;      // most characters kept (0: all)
};

// The section a header names (with or without brackets, any case).
config_section find_config_section(const char* name);

// The keyword of a keyword section by name (any case), or null.
const config_keyword* find_config_keyword(config_section section, const char* name);

// Every keyword of the three keyword sections, for the defaults.
const config_keyword* config_keywords(config_section section, int* count);

inline int32_t* keyword_number(core_config& config, const config_keyword& keyword) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&config) + keyword.offset);
}
inline char** keyword_text(core_config& config, const config_keyword& keyword) {
    return reinterpret_cast<char**>(reinterpret_cast<char*>(&config) + keyword.offset);
}

// Keyword handler of the INI reader. section: the section name with or
// without brackets (put in brackets, at most 50 characters). 1 known, 0
// unknown, -1 no section name. For [Groups], [Domains] and [Rewrite] a pair
// is appended, and an empty key or value empties the list.
int apply_ini_keyword(const char* section, const char* key, const char* value);
