// The two files of a version-2 folder. The master file (.ZFM) is a 128-byte
// folder_header followed by the messages, each ended by one Ctrl+Z; the index
// (.ZFI) holds one 118-byte IMESSAGE (format_module.h) per message ever
// appended, in append order. A sibling mail client and the maintenance
// utility read the same files, so both layouts hold to the byte on every
// target (neither record holds a pointer).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailcore/store/formats/format_module.h"

#pragma pack(push, 1)
struct folder_header {
    char name[50];  // display name, 49 characters and a NUL
    uint8_t zero1[6];
    uint16_t unread;            // written at every close of the folder
    uint16_t deleted_messages;  // deleted messages still in the files
    uint32_t deleted_bytes;     // their bytes still in the master file
    uint8_t zero2[16];
    uint16_t maintenance1;  // the maintenance utility's own; a rebuild zeroes them
    uint16_t maintenance2;
    uint8_t zero3[2];
    char id[34];  // "%s:%04X:%.8s"
    uint8_t zero4[8];
};
#pragma pack(pop)
static_assert(sizeof(folder_header) == 128, "folder_header is 128 bytes");
static_assert(offsetof(folder_header, unread) == 56 && offsetof(folder_header, deleted_bytes) == 60 &&
                  offsetof(folder_header, maintenance1) == 80 && offsetof(folder_header, id) == 86,
              "folder_header field offsets");
static_assert(sizeof(IMESSAGE) == 118 && offsetof(IMESSAGE, length) == 114, "IMESSAGE is 118 bytes");

constexpr uint32_t kV2HeaderSize = 128;
constexpr uint32_t kV2RecordSize = 118;
constexpr char kV2MessageEnd = 0x1A;  // Ctrl+Z after every message
// Bytes of deleted messages above which closing a folder compacts it.
constexpr uint32_t kV2CompactionThreshold = 24000;
// Summary bit that never reaches an index record.
constexpr uint32_t kV2NeverStored = 0x400000;
// Record bit: the message's id must survive an id correction when it can.
constexpr uint32_t kV2KeepId = 0x04000000;

// How many bytes of a record's length are the message. The store records a
// message's length without its Ctrl+Z, so a Ctrl+Z inside a message (or as
// its last byte) is content; a record rebuilt from the master file counts
// the Ctrl+Z that ended the message. That one is left out: a length whose
// last byte is Ctrl+Z while the byte after it (next, -1 at the end of the
// file) is not, ends with its mark.
inline uint32_t v2_message_bytes(uint32_t length, char last, int next) {
    return length > 0 && last == kV2MessageEnd && next != kV2MessageEnd ? length - 1 : length;
}

// The path with its extension replaced by (or, without one, followed by) the
// given extension (".ZFI"); null when it does not fit.
char* v2_sibling_path(char* out, size_t size, const char* path, const char* extension);

// True when the last component of the path has an extension.
bool v2_has_extension(const char* path);

// The last component of a path.
const char* v2_file_part(const char* path);
