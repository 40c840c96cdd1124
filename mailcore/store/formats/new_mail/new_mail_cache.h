// newmail.cac: the summaries of a new-mail folder as it was last closed, so
// that the next listing parses only the files that changed since. A header
// of 128 bytes, then the summaries verbatim.
#pragma once

#include <cstdint>
#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/formats/format_module.h"

constexpr const char* kNewMailCacheName = "newmail.cac";
constexpr uint32_t NEW_MAIL_CACHE_VERSION = 0x10001;

// The summaries of directory\newmail.cac; empty for a missing, short,
// foreign or newer file. Texts are terminated and pointers cleared, so a
// damaged record can do no harm beyond its own fields.
std::vector<message_summary> load_new_mail_cache(const char* directory);

// Writes every summary of the list not flagged deleted, through a temporary
// file that replaces the old cache only when complete. 1/0.
int write_new_mail_cache(const char* directory, const list_header* summaries);
