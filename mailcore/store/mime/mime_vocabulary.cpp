/*
 * Looks up MIME type, subtype and encoding names and returns their position in a word list. Lists
 * are loaded from the resource file on first use and kept for all threads; the built-in words step
 * in when loading fails. The parser compares the positions with fixed constants, so the order of
 * the words matters.
 */
#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/store/mime/mime_header.h"

namespace {

constexpr int kFirstItem = 13;
constexpr int kLastItem = 21;
constexpr int kItemCount = kLastItem - kFirstItem + 1;

// What the data file holds at these items; used when it cannot be read, so
// a parser never sees its positions shift.
const char* const kMainTypes[] = {"TEXT", "MULTIPART", "MESSAGE", "APPLICATION", "IMAGE", "VIDEO", "AUDIO", nullptr};
const char* const kTextTypes[] = {"PLAIN", "ENRICHED", "HTML", "RTF", nullptr};
const char* const kMultipartTypes[] = {"MIXED", "ALTERNATIVE", "DIGEST", "PARALLEL", nullptr};
const char* const kMessageTypes[] = {"RFC822", "PARTIAL", "EXTERNAL-BODY", "DISPOSITION-NOTIFICATION", nullptr};
const char* const kApplicationTypes[] = {"OCTET-STREAM", "POSTSCRIPT", "ODA", "MAC-BINHEX40", nullptr};
const char* const kImageTypes[] = {"GIF", "JPEG", nullptr};
const char* const kVideoTypes[] = {"MPEG", nullptr};
const char* const kAudioTypes[] = {"BASIC", nullptr};
// Positions 1 to 3 match the MIME_ENC_ constants and 4 means not found; BinHex and uuencode, 5 and
// 6, lie outside the list.
const char* const kEncodings[] = {"7BIT", "8BIT", "QUOTED-PRINTABLE", "BASE64", nullptr};
// Indexed by item - 13, so the subtype lists must follow the order of kMainTypes, with the
// encodings last.
const char* const* const kBuiltIn[kItemCount] = {kMainTypes, kTextTypes, kMultipartTypes, kMessageTypes,
                                                 kApplicationTypes, kImageTypes, kVideoTypes, kAudioTypes,
                                                 kEncodings};

// A slot is filled once and then neither replaced nor freed, so a list can be used after the lock
// is released.
resource_string_list* g_loaded[kItemCount];
SRWLOCK g_lock = SRWLOCK_INIT;

resource_string_list* loaded_list(int item) {
    int slot = item - kFirstItem;
    AcquireSRWLockShared(&g_lock);
    resource_string_list* list = g_loaded[slot];
    ReleaseSRWLockShared(&g_lock);
    if (list) return list;
    // Loading happens outside the lock, so two threads may load the same item. The second one
    // finds the slot filled, frees its copy and uses the stored list. A failed load is not
    // remembered and is tried again at the next call.
    list = load_resource_string_list(item, nullptr);
    if (!list) return nullptr;
    AcquireSRWLockExclusive(&g_lock);
    if (g_loaded[slot]) {
        tracked_free(list);
        list = g_loaded[slot];
    } else {
        g_loaded[slot] = list;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return list;
}

}  // namespace

// With the built-in words, "base64" in item 21 gives 3. An item outside 13 to 21 gives 0.
int32_t mime_vocabulary_index(int item, const char* name) {
    if (item < kFirstItem || item > kLastItem) return 0;
    if (resource_string_list* list = loaded_list(item)) {
        for (int32_t i = 0; i < list->count; ++i)
            if (lstrcmpiA(list->strings[i], name) == 0) return i;
        return list->count;
    }
    const char* const* words = kBuiltIn[item - kFirstItem];
    int32_t i = 0;
    for (; words[i]; ++i)
        if (lstrcmpiA(words[i], name) == 0) return i;
    return i;
}
