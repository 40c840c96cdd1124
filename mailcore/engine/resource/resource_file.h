// The core's indexed resource data files: TOLVANE.DAT (fonts, string lists,
// format strings, texts; opened at start-up and kept open) and WZF-LMTT.RSC
// (charset tables, opened only for a look-up).
//
// Layout, little-endian: u16 version (at least 256), u16 item count n, n index
// entries of 7 bytes, then the data area. The last index entry is never
// served. Every call that takes a resource_file accepts null for the global
// TOLVANE.DAT instance. One lock, shared by all files, makes each seek-and-read
// on a shared descriptor one step, so any thread may read items.
#pragma once

#include <cstdint>

#include "common/record_layout.h"

enum resource_item_type : int {
    RESOURCE_FORMAT = 1,
    RESOURCE_STRING_LIST = 3,
    RESOURCE_CHARSET_TABLE = 6,
    RESOURCE_TEXT = 10,
    RESOURCE_CHARSET_DIRECTORY = 25,
    RESOURCE_POPUP_MENU = 94,
    RESOURCE_ANY_TYPE = 0xFFFF,
};

#pragma pack(push, 1)
struct resource_index_entry {
    uint32_t offset;  // from the start of the data area
    uint16_t length;
    int8_t type;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(resource_index_entry, 7);

struct resource_file {
    int16_t descriptor;             // -1 when closed
    resource_index_entry* index;    // whole index in memory, or null: read entry by entry
    uint16_t count;
    uint32_t data_offset;           // 4 + 7 * count
};

// Why the last call on this thread failed; the core prints it when start-up
// cannot open TOLVANE.DAT.
enum resource_error : int {
    RESOURCE_OK = 0,
    RESOURCE_CANNOT_OPEN,
    RESOURCE_SHORT_HEADER,
    RESOURCE_OLD_VERSION,
    RESOURCE_SHORT_INDEX,
    RESOURCE_NOT_OPEN,
    RESOURCE_NO_SUCH_ITEM,
    RESOURCE_WRONG_TYPE,
    RESOURCE_SHORT_ITEM,
    RESOURCE_BAD_STRING_LIST,
    RESOURCE_NO_MEMORY,
};
resource_error resource_last_error();
const char* resource_error_text(resource_error error);

// 1/0. With load_index the whole index is read into memory (alloc id 12400).
int open_resource_file(const char* path, int load_index, resource_file* file);
// Always 1.
int close_resource_file(resource_file* file);
// min(max_length, item length) bytes of the item into buffer, or into a new
// block (alloc id 12402) when buffer is null; null when the item is missing,
// of another type, or cannot be read. No terminator is added.
void* read_resource_item(int item, unsigned wanted_type, void* buffer, unsigned max_length,
                         resource_file* file);
// The whole item in a new block that the caller frees; its length in
// *length when length is not null.
void* load_resource_item(int item, unsigned wanted_type, resource_file* file,
                         unsigned* length = nullptr);

// A loaded string list: count strings followed by a null, in one block
// (header, pointers, strings) that the caller frees with tracked_free.
struct resource_string_list {
    int32_t count;
    char** strings;
};
resource_string_list* load_resource_string_list(int item, resource_file* file);

// The global TOLVANE.DAT that null stands for.
resource_file* main_resource_file();
