/*
 * Resolves a charset name in two steps, first to an item number through a directory item, then to
 * the table stored under that number. The same steps run on the separate charset file and, if that
 * yields no table for whatever reason, on the global resource file. The charset file is open only
 * during its own attempt.
 */
#include "mailcore/engine/resource/charset_lookup.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"

namespace {

#pragma pack(push, 1)
struct charset_directory_record {
    char name[20];
    int16_t item;
};
#pragma pack(pop)
static_assert(sizeof(charset_directory_record) == 22);

// The item number the directory gives the name, or -1.
int find_in_directory(const unsigned char* directory, unsigned length, const char* name) {
    // A tail shorter than one record is ignored: 50 bytes hold two records of 22.
    for (unsigned at = 0; at + sizeof(charset_directory_record) <= length;
         at += sizeof(charset_directory_record)) {
        charset_directory_record record;
        memcpy(&record, directory + at, sizeof record);
        if (record.item == -1) break;
        // A name may fill all 20 bytes without a terminator, so the copy adds one. The comparison
        // ignores case.
        char entry[21];
        memcpy(entry, record.name, 20);
        entry[20] = '\0';
        if (lstrcmpiA(entry, name) == 0) return record.item;
    }
    return -1;
}

unsigned char* table_from(resource_file* file, int directory_item, const char* name, unsigned* length) {
    unsigned directory_length = 0;
    auto* directory = static_cast<unsigned char*>(
        load_resource_item(directory_item, RESOURCE_CHARSET_DIRECTORY, file, &directory_length));
    if (!directory) return nullptr;
    int item = find_in_directory(directory, directory_length, name);
    tracked_free(directory);
    if (item < 0) return nullptr;
    return static_cast<unsigned char*>(load_resource_item(item, RESOURCE_CHARSET_TABLE, file, length));
}

}  // namespace

unsigned char* lookup_charset_table(const char* charset_name, unsigned* length) {
    if (!charset_name || !*charset_name) return nullptr;
    char path[MAX_PATH];
    if (base_dir_path(path, sizeof path, kCharsetFileName)) {
        resource_file charsets;
        if (open_resource_file(path, 1, &charsets)) {
            // The last index entry is never served, so with count 10 the directory is item 8. A
            // count below 2 gives a negative item, which the load refuses.
            unsigned char* table = table_from(&charsets, static_cast<int>(charsets.count) - 2,
                                              charset_name, length);
            close_resource_file(&charsets);
            if (table) return table;
        }
    }
    return table_from(nullptr, kFallbackCharsetDirectoryItem, charset_name, length);
}
