/*
 * Saves the summaries of a new-mail folder to one file and reads them back. The writer puts a
 * fixed header before the raw records, and the reader accepts the records only if that header
 * shows the same signature and record size and a version it can take. Any doubt about the header
 * gives an empty result, which costs the listing time but no messages, since it then parses the
 * files themselves.
 */
#include "mailcore/store/formats/new_mail/new_mail_cache.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/paths/core_paths.h"

namespace {

constexpr char kSignature[] = "Tolvane/32 new mail cache file.\x1A";

#pragma pack(push, 1)
// Packed, so the layout on disk is fixed: 64 + 3 * 4 + 16 + 36 = 128 bytes.
struct cache_header {
    char text[64];
    uint32_t version;
    uint32_t one;
    uint32_t record_size;
    SYSTEMTIME written;
    uint8_t zero[36];
};
#pragma pack(pop)
static_assert(sizeof(cache_header) == 128, "newmail.cac header is 128 bytes");

template <size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

}  // namespace

std::vector<message_summary> load_new_mail_cache(const char* directory) {
    std::vector<message_summary> records;
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, directory, kNewMailCacheName)) return records;
    FILE* stream = counted_fopen(path, "rb");
    if (!stream) return records;
    cache_header header;
    // The first 32 signature bytes are compared, the 0x1A included and the NUL left out. Versions
    // up to 0x1FFFF pass, so 0x10001 does. The record size must match exactly, because the records
    // are raw copies of the struct; a change to message_summary makes old caches unusable.
    bool usable = fread(&header, sizeof header, 1, stream) == 1 &&
                  memcmp(header.text, kSignature, sizeof kSignature - 1) == 0 && header.version < 0x20000 &&
                  header.record_size == sizeof(message_summary);
    if (usable) {
        message_summary record;
        // A record cut off at the end of the file fails the read and is dropped; the complete ones
        // before it are kept.
        while (fread(&record, sizeof record, 1, stream) == 1) {
            terminate(record.id);
            terminate(record.from);
            terminate(record.subject);
            terminate(record.file_name);
            // The stored pointer came from the process that wrote the file and means nothing here;
            // the listing sets the folder anew.
            record.folder = nullptr;
            record.reserved2 = 0;
            records.push_back(record);
        }
    }
    counted_fclose(stream);
    return records;
}

int write_new_mail_cache(const char* directory, const list_header* summaries) {
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, directory, kNewMailCacheName)) return 0;
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "wb")) return 0;
    cache_header header{};
    memcpy(header.text, kSignature, sizeof kSignature);  // the 0x1A and a NUL
    header.version = NEW_MAIL_CACHE_VERSION;
    header.one = 1;
    header.record_size = sizeof(message_summary);
    GetSystemTime(&header.written);
    bool written = fwrite(&header, sizeof header, 1, replacement.stream) == 1;
    // With no list, or one of another element type, the file holds just the header and loads as an
    // empty cache.
    if (summaries && summaries->element_size == sizeof(message_summary)) {
        for (list_node* node = summaries->first; node && written; node = node->next) {
            auto* summary = static_cast<const message_summary*>(dlist_element(summaries, node));
            if (!summary || (summary->flags & MSG_DELETED)) continue;
            written = fwrite(summary, sizeof *summary, 1, replacement.stream) == 1;
        }
    }
    if (!written) {
        abandon_file_replacement(&replacement);
        return 0;
    }
    return commit_file_replacement(&replacement);
}
