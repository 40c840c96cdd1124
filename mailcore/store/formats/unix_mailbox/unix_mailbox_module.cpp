/*
 * Serves Unix mailboxes to the host through a table of functions that fpux_register fills in. A
 * folder is a .MBX text file with a .ZFG index beside it: listings come from the index, message
 * text from the mailbox, through the one stream ux_open_folder keeps in the folder record.
 * Messages can be opened only while their folder is open and must be closed before it. An append
 * writes text as it arrives but its index record only in ux_close_message. The mailbox size in the
 * index header ties the two files together: when it differs from the real size, describe_folder
 * rebuilds the index.
 */
#include "mailcore/store/formats/unix_mailbox/unix_mailbox_module.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/store/formats/folder_search.h"
#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/formats/message_handle_table.h"
#include "mailcore/store/formats/unix_mailbox/from_line_writer.h"
#include "mailcore/store/formats/unix_mailbox/unix_mailbox_index.h"

namespace {

constexpr alloc_id kInstanceId = 2930;
constexpr alloc_id kSearchId = 2931;
constexpr int kMaxMessages = 256;
// open_folder flag: take the index as it is (no rebuild).
constexpr int kNoRebuild = 0x10000000;

struct mbx_instance {
    char directory[256];
    format_module_host host;
};

// One open message. The stream belongs to the folder and is not closed with the message. Folder
// and summary are the caller's and must stay valid until ux_close_message, which fills in the
// summary after an append. It is made with new, not tracked_calloc, because the writer's
// constructor has to run.
struct mbx_message {
    mbx_instance* instance;
    FILE* stream;
    folder_record* folder;
    message_summary* summary;
    int flags;
    uint32_t start;     // reading: the header's first byte; appending: the separator's
    uint32_t position;  // reading: the next byte to read
    uint32_t end;       // reading: one past the message
    bool at_end;
    from_line_writer writer;
};

// One listing of messages. It has an index stream of its own, separate from the folder's mailbox
// stream, and record is the number of the record that the next read returns.
struct mbx_search {
    FILE* index;
    folder_record* folder;
    uint32_t record;
};

message_handle_table<mbx_message, kMaxMessages> g_messages;
// Starts at a random value on registration and goes up with each folder id made, so ids made in
// one run differ in this part until it wraps after 65536.
unsigned g_folder_number;

// Builds the path of the mailbox, or of a file beside it when an extension is given:
// "UNX00A3F.MBX" with ".ZFG" gives "UNX00A3F.ZFG". The name is copied first because it may fill
// its field without a terminator. An empty name fails, so the directory itself is not returned as
// a folder.
bool folder_path(const mbx_instance* self, const folder_record* folder, const char* extension, char* out,
                 size_t size) {
    char name[sizeof folder->file_name + 1];
    memcpy(name, folder->file_name, sizeof folder->file_name);
    name[sizeof folder->file_name] = '\0';
    if (!self || !name[0] || !join_path(out, size, self->directory, name)) return false;
    if (!extension) return true;
    char* dot = strrchr(out, '.');
    char* slash = strrchr(out, '\\');
    // A dot before the last backslash belongs to a directory name and must not be cut there.
    if (!dot || (slash && dot < slash)) return false;
    // The 1 is for the terminator, which strcpy writes too.
    if (static_cast<size_t>(dot - out) + strlen(extension) + 1 > size) return false;
    strcpy(dot, extension);
    return true;
}

// Random part, running number and file stem: "1A2B3C4D:0012:UNX00A3F". At most 8 + 1 + 4 + 1 + 8 =
// 22 characters, so it fits the 24-byte id field with its terminator.
void make_folder_id(char* out, size_t size, const char* file_name) {
    char hex[16];
    make_random_hex_name(hex, sizeof hex);
    hex[8] = '\0';
    char stem[20];
    lstrcpynA(stem, file_name, sizeof stem);
    if (char* dot = strrchr(stem, '.')) *dot = '\0';
    snprintf(out, size, "%s:%04X:%.8s", hex, (g_folder_number++) & 0xFFFF, stem);
}

// For fixed-size fields that may lack a terminator: both are copied into terminated buffers first.
// At most 63 characters of each take part in the comparison.
bool text_equals_ignoring_case(const char* a, size_t a_size, const char* b, size_t b_size) {
    char x[64], y[64];
    lstrcpynA(x, a, static_cast<int>(a_size < sizeof x ? a_size + 1 : sizeof x));
    lstrcpynA(y, b, static_cast<int>(b_size < sizeof y ? b_size + 1 : sizeof y));
    x[a_size < sizeof x ? a_size : sizeof x - 1] = '\0';
    y[b_size < sizeof y ? b_size : sizeof y - 1] = '\0';
    return lstrcmpiA(x, y) == 0;
}

// Brings the index up to date when the mailbox changed behind it (or makes
// it when missing) and fills the folder's name, id and counts.
bool describe_folder(mbx_instance* self, folder_record* folder, bool allow_rebuild) {
    // Returns false when the mailbox or its index cannot be used, and the folder listing then
    // passes over that file. The index is closed before a rebuild, which opens it by path, and its
    // header is read again afterwards for the new counts.
    char mailbox[MAX_PATH], index[MAX_PATH];
    if (!folder_path(self, folder, nullptr, mailbox, sizeof mailbox) ||
        !folder_path(self, folder, ".ZFG", index, sizeof index))
        return false;
    long long mailbox_size = mbx_file_size(mailbox);
    if (mailbox_size < 0) return false;
    FILE* stream = counted_fopen(index, "r+b");
    mbx_index_header header{};
    if (!stream) {
        // A mailbox another program made: it gets an index now.
        lstrcpynA(header.name, folder->file_name, sizeof header.name);
        make_folder_id(header.id, sizeof header.id, folder->file_name);
        // A size that differs from the real one forces the rebuild below. Zero would not do: it
        // would match an empty mailbox.
        header.mailbox_size = 0xFFFFFFFFu;
        stream = counted_fopen(index, "w+b");
        if (!stream) return false;
        // The header must be on disk before the rebuild, which opens an existing index and takes
        // the name and id from it.
        if (!mbx_write_header(stream, &header)) {
            counted_fclose(stream);
            DeleteFileA(index);
            return false;
        }
    } else if (!mbx_read_header(stream, &header)) {
        counted_fclose(stream);
        return false;
    }
    counted_fclose(stream);
    // With 4200 in the header and a mailbox of 5000 bytes the index is rebuilt; with equal sizes
    // it is taken as it is.
    if (allow_rebuild && header.mailbox_size != static_cast<uint64_t>(mailbox_size)) {
        if (!mbx_rebuild_index(mailbox, index, folder)) return false;
        stream = counted_fopen(index, "rb");
        if (!stream) return false;
        bool read = mbx_read_header(stream, &header);
        counted_fclose(stream);
        if (!read) return false;
    }
    // The number of records follows from the file's length: 704 bytes hold (704 - 128) / 192 = 3.
    // Records marked deleted still take up room, so their number comes off the total, and the
    // result is kept from going below zero.
    long long length = mbx_file_size(index);
    long long records = length < kMbxHeaderSize ? 0 : (length - kMbxHeaderSize) / kMbxRecordSize;
    memset(folder->name, 0, sizeof folder->name);
    lstrcpynA(folder->name, header.name, sizeof folder->name);
    memset(folder->id, 0, sizeof folder->id);
    lstrcpynA(folder->id, header.id, sizeof header.id);
    folder->messages = static_cast<int32_t>(records - header.deleted_messages);
    if (folder->messages < 0) folder->messages = 0;
    folder->unread = header.unread;
    return true;
}

int16_t ux_release_instance(void* instance) {
    tracked_free(instance);
    return 1;
}

// Goes on past files that cannot be described, so one unreadable mailbox does not end the listing.
// 0 means no more folders.
int16_t ux_find_next_folder(void* instance, folder_record* out, void* search) {
    auto* self = static_cast<mbx_instance*>(instance);
    auto* record = static_cast<find_record*>(search);
    if (!self || !record) return 0;
    while (find_next_file(record) == 0) {
        *out = folder_record{};
        out->module_slot = FORMAT_SLOT_UNIX_MAILBOX;
        lstrcpynA(out->file_name, record->name, sizeof out->file_name);
        if (describe_folder(self, out, true)) return 1;
    }
    return 0;
}

int16_t ux_find_first_folder(void* instance, folder_record* out, void** search) {
    auto* self = static_cast<mbx_instance*>(instance);
    char pattern[MAX_PATH];
    if (!self || !search || !join_path(pattern, sizeof pattern, self->directory, "*.MBX")) return 0;
    // The search already holds its first match here, so that one is described before
    // ux_find_next_folder is asked for more.
    find_record* record = begin_folder_search(pattern, 0, kSearchId, search);
    if (!record) return 0;
    *out = folder_record{};
    out->module_slot = FORMAT_SLOT_UNIX_MAILBOX;
    lstrcpynA(out->file_name, record->name, sizeof out->file_name);
    if (describe_folder(self, out, true)) return 1;
    return ux_find_next_folder(instance, out, record);
}

int16_t ux_end_finding_folders(void*, void** search) { return end_folder_search(search); }

// Makes an empty mailbox and then its index, and removes the mailbox again when the index cannot
// be written, so a failure does not leave half a folder behind. The caller supplies the display
// name; file name, id and slot are filled in here.
int16_t ux_create_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<mbx_instance*>(instance);
    if (!self || !folder || !folder->name[0]) return 0;
    seed_random(static_cast<uint32_t>(time(nullptr)) ^ GetTickCount());
    char file_name[20], path[MAX_PATH];
    bool found = false;
    for (int attempt = 0; attempt < 10 && !found; ++attempt) {
        // The attempt number is part of the name, so each try differs from the last: attempt 3
        // with 0x1F40 gives "UNX31F40.MBX". After ten names already in use the creation fails.
        snprintf(file_name, sizeof file_name, "UNX%d%.4X.MBX", attempt, random_below(0x7FFF));
        found = join_path(path, sizeof path, self->directory, file_name) &&
                GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
    }
    if (!found) return 0;
    FILE* mailbox = counted_fopen(path, "wb");
    if (!mailbox || counted_fclose(mailbox) != 0) {
        DeleteFileA(path);
        return 0;
    }
    // Must be set before folder_path below, which derives the index path from it.
    lstrcpynA(folder->file_name, file_name, sizeof folder->file_name);
    // The zeroed mailbox size matches the empty mailbox, so the first listing finds the index up
    // to date.
    mbx_index_header header{};
    lstrcpynA(header.name, folder->name, sizeof header.name);
    make_folder_id(header.id, sizeof header.id, file_name);
    memset(folder->id, 0, sizeof folder->id);
    lstrcpynA(folder->id, header.id, sizeof header.id);
    folder->module_slot = FORMAT_SLOT_UNIX_MAILBOX;
    char index[MAX_PATH];
    FILE* stream = folder_path(self, folder, ".ZFG", index, sizeof index) ? counted_fopen(index, "wb") : nullptr;
    bool written = stream && mbx_write_header(stream, &header);
    if (stream && counted_fclose(stream) != 0) written = false;
    if (!written) {
        if (stream) DeleteFileA(index);
        DeleteFileA(path);
        return 0;
    }
    return 1;
}

int16_t ux_open_folder(void* instance, folder_record* folder, int flags) {
    auto* self = static_cast<mbx_instance*>(instance);
    char path[MAX_PATH];
    if (!self || !folder || !folder_path(self, folder, nullptr, path, sizeof path)) return 0;
    // Opens are not counted: opening an open folder succeeds without a second stream, and a single
    // ux_close_folder ends them all.
    if (folder->open_file) return 1;
    // Done before the mailbox is opened, so that the offsets in the index fit the text about to be
    // read.
    if (!(flags & kNoRebuild) && !describe_folder(self, folder, true)) return 0;
    // Update mode, because reads and appends share this stream.
    FILE* stream = counted_fopen(path, "r+b");
    if (!stream) return 0;
    folder->open_file = stream;
    folder->flags |= FOLDER_OPEN;
    return 1;
}

// The index's header is brought up to date by every append; closing only
// lets the mailbox go, so a change another program made meanwhile is still
// seen (and indexed) at the next listing.
int16_t ux_close_folder(void*, folder_record* folder) {
    if (!folder || !folder->open_file) return 0;
    bool ok = counted_fclose(static_cast<FILE*>(folder->open_file)) == 0;
    folder->open_file = nullptr;
    folder->flags &= ~FOLDER_OPEN;
    return ok ? 1 : 0;
}

// Deletes extracted enclosures first, while the index can still name their messages, then the
// mailbox, then the index. Returns 0 when the mailbox is missing, still open or cannot be deleted.
int16_t ux_delete_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<mbx_instance*>(instance);
    char mailbox[MAX_PATH], index[MAX_PATH];
    if (!self || !folder || !folder_path(self, folder, nullptr, mailbox, sizeof mailbox) ||
        !folder_path(self, folder, ".ZFG", index, sizeof index))
        return 0;
    if (GetFileAttributesA(mailbox) == INVALID_FILE_ATTRIBUTES) return 0;
    // The folder is opened for the scan only if it was not open already, and just that open is
    // undone below. kNoRebuild leaves the stored records, whose flags the loop reads, as they are.
    bool opened = !folder->open_file && ux_open_folder(instance, folder, kNoRebuild | 0x02);
    if (FILE* records = counted_fopen(index, "rb")) {
        // Extracted enclosures live beside the folder and go with it.
        fseek(records, kMbxHeaderSize, SEEK_SET);
        mbx_stored_summary stored;
        // Reads the records directly and not through next_live_record, so messages marked deleted
        // have their extracted enclosures removed too.
        while (fread(&stored, sizeof stored, 1, records) == 1) {
            message_summary summary;
            mbx_load_summary(&stored, folder, &summary);
            if (!(summary.flags & MSG_FILE_ENCLOSURE)) continue;
            list_header list;
            init_attachment_list(&list);
            if (list_message_attachments(&summary, &list) > 0)
                for (list_node* node = list.first; node; node = node->next) {
                    // Only files that were extracted from a message are removed; other entries in
                    // the list are left alone.
                    auto* entry = static_cast<attachment_entry*>(dlist_element(&list, node));
                    if (entry && (entry->flags & ATTACH_EXTRACTED_FILE) && entry->path[0]) DeleteFileA(entry->path);
                }
            dlist_clear(&list);
        }
        counted_fclose(records);
    }
    if (opened) ux_close_folder(instance, folder);
    if (folder->open_file) return 0;  // still open elsewhere in this process
    // The index goes only once the mailbox is gone. If the mailbox stays, it keeps its name and
    // id.
    if (!DeleteFileA(mailbox)) return 0;
    DeleteFileA(index);
    return 1;
}

// Changes the display name in the index header. The files keep their names, and the caller's
// folder record is not touched.
int16_t ux_rename_folder(void* instance, folder_record* folder, const char* new_name) {
    auto* self = static_cast<mbx_instance*>(instance);
    char index[MAX_PATH];
    if (!self || !folder || !new_name || !folder_path(self, folder, ".ZFG", index, sizeof index)) return 0;
    FILE* stream = counted_fopen(index, "r+b");
    if (!stream) return 0;
    mbx_index_header header;
    bool ok = mbx_read_header(stream, &header);
    if (ok) {
        // Cleared first so that no end of a longer old name stays in the field, which is written
        // whole.
        memset(header.name, 0, sizeof header.name);
        lstrcpynA(header.name, new_name, sizeof header.name);
        ok = mbx_write_header(stream, &header);
    }
    if (counted_fclose(stream) != 0) ok = false;
    return ok ? 1 : 0;
}

// Returns 1 with the next message not marked deleted, 0 at the end of the index. Skipped records
// are counted as well, so record_number is the position in the file: with record 0 deleted, the
// first message returned has number 1. rewrite_record relies on this to find the record again.
int16_t next_live_record(mbx_search* search, message_summary* out) {
    for (;;) {
        mbx_stored_summary stored;
        if (fread(&stored, sizeof stored, 1, search->index) != 1) return 0;
        uint32_t record = search->record++;
        mbx_load_summary(&stored, search->folder, out);
        if (out->flags & MSG_DELETED) continue;
        out->record_number = record;
        return 1;
    }
}

// Returns 1 with a message, 0 when there is none and -1 on failure. An index without live messages
// gives 0 but still leaves a search in *search, which has to be ended.
int16_t ux_find_first_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                              void** search) {
    auto* self = static_cast<mbx_instance*>(instance);
    // Cleared before the checks, so that ux_end_finding_messages has nothing to release after a
    // failed start.
    if (search) *search = nullptr;
    if (refresh) return 0;
    char index[MAX_PATH];
    if (!self || !folder || !out || !search || !folder_path(self, folder, ".ZFG", index, sizeof index)) return -1;
    FILE* stream = counted_fopen(index, "rb");
    if (!stream) return -1;
    auto* record = static_cast<mbx_search*>(tracked_calloc(sizeof(mbx_search), kSearchId));
    if (!record || fseek(stream, kMbxHeaderSize, SEEK_SET) != 0) {
        tracked_free(record);
        counted_fclose(stream);
        return -1;
    }
    record->index = stream;
    record->folder = folder;
    *search = record;
    return next_live_record(record, out);
}

int16_t ux_find_next_message(void*, int, folder_record*, message_summary* out, void* search) {
    if (!search) return -1;
    return next_live_record(static_cast<mbx_search*>(search), out);
}

// Accepts a search that never started, and clears the pointer so that a second call does nothing.
int16_t ux_end_finding_messages(void*, void** search) {
    if (search && *search) {
        auto* record = static_cast<mbx_search*>(*search);
        counted_fclose(record->index);
        tracked_free(record);
        *search = nullptr;
    }
    return 1;
}

// "From ???@??? Www Mmm dd hh:mm:ss yyyy" in local time, CR LF.
std::string separator_line() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[64];
    // SYSTEMTIME counts months from 1: January gives (1 + 11) % 12 = 0, December (12 + 11) % 12 =
    // 11. The day is padded with a space, as in asctime.
    snprintf(line, sizeof line, "From ???@??? %s %s %2u %02u:%02u:%02u %04u\r\n", kDays[now.wDayOfWeek % 7],
             kMonths[(now.wMonth + 11) % 12], now.wDay, now.wHour, now.wMinute, now.wSecond, now.wYear);
    return line;
}

// Seeks to the end each time, because a read of another message in the folder may have moved the
// shared stream. Empty input is a success: the writer may be holding back all it was given.
bool append_bytes(FILE* stream, const std::string& bytes) {
    if (bytes.empty()) return true;
    return _fseeki64(stream, 0, SEEK_END) == 0 && fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

// Returns a handle above zero; 0 when no memory or no handle is to be had; -1 when the folder is
// not open, an argument is missing or the end of the mailbox cannot be used.
int ux_open_message(void* instance, folder_record* folder, message_summary* summary, int, int flags) {
    auto* self = static_cast<mbx_instance*>(instance);
    if (!self || !folder || !folder->open_file || !summary) return -1;
    auto* stream = static_cast<FILE*>(folder->open_file);
    auto* message = new (std::nothrow) mbx_message{};
    if (!message) return 0;
    message->instance = self;
    message->stream = stream;
    message->folder = folder;
    message->summary = summary;
    message->flags = flags;
    if (flags & OPEN_MESSAGE_APPEND) {
        if (_fseeki64(stream, 0, SEEK_END) != 0) {
            delete message;
            return -1;
        }
        int64_t end = _ftelli64(stream);
        // Index records hold 32-bit offsets, so a message cannot start beyond that range.
        if (end < 0 || end > 0xFFFFFFFFll) {
            delete message;
            return -1;
        }
        // The separator line goes first, once the message's first line shows
        // whether it brings its own.
        message->writer.begin(separator_line());
        // Taken before the separator line is written, so offset and size take that line in, just
        // as a rebuild counts them.
        message->start = static_cast<uint32_t>(end);
    } else {
        // The message proper starts after its separator line.
        uint32_t at = summary->master_offset;
        uint32_t end = at + summary->size;
        char probe[512];
        // Starts as an empty message: if no line feed turns up, there is nothing to read after the
        // separator line.
        uint32_t header = end;
        for (uint32_t from = at; from < end;) {
            if (_fseeki64(stream, from, SEEK_SET) != 0) break;
            size_t want = end - from < sizeof probe ? end - from : sizeof probe;
            size_t got = fread(probe, 1, want, stream);
            if (got == 0) break;
            if (const void* lf = memchr(probe, '\n', got)) {
                header = from + static_cast<uint32_t>(static_cast<const char*>(lf) - probe) + 1;
                break;
            }
            from += static_cast<uint32_t>(got);
        }
        // A writer that leaves an empty line after each message (as Python's
        // mailbox module does) does not count it to the message, so a last
        // line that is nothing but a line feed is no part of it either.
        if (end - header >= 1) {
            char tail[2] = {0, 0};
            // Reads the last two bytes, or the only one. Two line feeds in a row drop the second
            // from what is read; a message ending in CR LF CR LF keeps all its bytes, since the
            // byte before the last line feed is a CR. The size in the summary does not change.
            uint32_t from = end - header >= 2 ? end - 2 : end - 1;
            size_t want = end - from;
            if (_fseeki64(stream, from, SEEK_SET) == 0 && fread(tail, 1, want, stream) == want &&
                tail[want - 1] == '\n' && (want == 1 || tail[0] == '\n'))
                --end;
        }
        message->start = header;
        message->position = header;
        message->end = end;
    }
    // From here the table holds the message until ux_close_message takes it out; without a handle
    // it is freed at once.
    int handle = g_messages.add(message);
    if (!handle) delete message;
    return handle ? handle : 0;
}

// Returns the number of bytes read, 0 at the end and -1 for an unknown handle or no buffer. The
// last byte of the buffer is kept for a terminator, so a size of 100 reads at most 99 bytes and a
// size below 2 reads none.
int ux_read(int handle, void* buffer, int size) {
    mbx_message* message = g_messages.find(handle);
    if (!message || !buffer) return -1;
    if ((message->flags & OPEN_MESSAGE_APPEND) || message->at_end || size < 2) return 0;
    if (message->position >= message->end) {
        message->at_end = true;
        return 0;
    }
    uint32_t want = static_cast<uint32_t>(size - 1);
    // Stops at the message's end; without this the read would run on into the next message.
    if (want > message->end - message->position) want = message->end - message->position;
    // Several open messages can share the stream, so each read goes back to its own position
    // first.
    if (_fseeki64(message->stream, message->position, SEEK_SET) != 0) return 0;
    size_t got = fread(buffer, 1, want, message->stream);
    static_cast<char*>(buffer)[got] = '\0';
    message->position += static_cast<uint32_t>(got);
    if (got < want) message->at_end = true;
    return static_cast<int>(got);
}

int ux_write(int handle, const void* data, int count) {
    mbx_message* message = g_messages.find(handle);
    if (!message || !(message->flags & OPEN_MESSAGE_APPEND) || count < 0) return -1;
    std::string stored;
    message->writer.put(static_cast<const char*>(data), static_cast<size_t>(count), stored);
    // Reports the caller's count, not the bytes stored: the stored form can be longer by a CR or a
    // ">", or shorter for now while the writer holds bytes back.
    return append_bytes(message->stream, stored) ? count : -1;
}

// Ends an appended message: its last line end, its record, and the index's
// mailbox size, so the index stays in step with the mailbox it describes.
bool finish_append(mbx_message* message) {
    std::string tail;
    message->writer.finish(tail);
    // The text is complete in the mailbox before the index is touched. If a later step fails, the
    // header keeps the old mailbox size, and the next listing finds the message by a rebuild.
    if (!append_bytes(message->stream, tail) || fflush(message->stream) != 0) return false;
    int64_t end = _ftelli64(message->stream);
    if (end < 0 || end > 0xFFFFFFFFll) return false;
    char mailbox[MAX_PATH], index[MAX_PATH];
    if (!folder_path(message->instance, message->folder, nullptr, mailbox, sizeof mailbox) ||
        !folder_path(message->instance, message->folder, ".ZFG", index, sizeof index) ||
        GetFileAttributesA(mailbox) == INVALID_FILE_ATTRIBUTES)
        return false;
    FILE* stream = counted_fopen(index, "r+b");
    if (!stream) return false;
    message_summary* summary = message->summary;
    summary->size = static_cast<uint32_t>(end) - message->start;
    summary->master_offset = message->start;
    char hex[16];
    make_random_hex_name(hex, sizeof hex);
    hex[8] = '\0';
    memset(summary->id, 0, sizeof summary->id);
    snprintf(summary->id, sizeof summary->id, "%s.CNM", hex);
    memset(summary->file_name, 0, sizeof summary->file_name);
    // The same name goes into both fields; rewrite_record later compares file_name to make sure it
    // has the right record.
    memcpy(summary->file_name, summary->id, sizeof summary->id);
    bool ok = _fseeki64(stream, 0, SEEK_END) == 0;
    int64_t length = ok ? _ftelli64(stream) : -1;
    ok = length >= kMbxHeaderSize;
    mbx_index_header header{};
    if (ok) {
        // The division drops an incomplete record at the end, which is then overwritten. A length
        // of 754 gives (754 - 128) / 192 = 3, so the new record is written at 128 + 3 * 192 = 704.
        summary->record_number = static_cast<uint32_t>((length - kMbxHeaderSize) / kMbxRecordSize);
        mbx_stored_summary stored;
        mbx_store_summary(summary, &stored);
        stored.offset = message->start;
        ok = _fseeki64(stream, kMbxHeaderSize + static_cast<int64_t>(summary->record_number) * kMbxRecordSize,
                       SEEK_SET) == 0 &&
             fwrite(&stored, sizeof stored, 1, stream) == 1 && fflush(stream) == 0;
    }
    if (ok && mbx_read_header(stream, &header)) {
        // Only when the index described the mailbox up to this message: a
        // change by another program must still be found by the next listing.
        if (header.mailbox_size == message->start) {
            // With 4200 in the header, a message from 4200 to 5000 moves it to 5000. Had the
            // message started at 4600, the header would stay at 4200 and the next listing would
            // rebuild.
            header.mailbox_size = static_cast<uint32_t>(end);
            if (!(summary->flags & MSG_READ)) ++header.unread;
            mbx_write_header(stream, &header);
        }
    }
    if (counted_fclose(stream) != 0) ok = false;
    return ok;
}

// The handle is gone whatever the result. For an append this is where the record is written, so 0
// can mean that the text was stored but not indexed. The folder's stream stays open.
int16_t ux_close_message(int handle) {
    mbx_message* message = g_messages.take(handle);
    if (!message) return 0;
    bool ok = !(message->flags & OPEN_MESSAGE_APPEND) || finish_append(message);
    delete message;
    return ok ? 1 : 0;
}

// Offsets count from the first header byte, after the separator line. Clearing at_end lets reading
// go on after the end was reached; an offset past the end is accepted, and the next read returns
// 0.
int ux_seek(int handle, int32_t offset) {
    mbx_message* message = g_messages.find(handle);
    if (!message || offset < 0) return 0;
    message->at_end = false;
    message->position = message->start + static_cast<uint32_t>(offset);
    return 1;
}

// For an append this is the position in the whole mailbox; for reading it is the offset within the
// message, as ux_seek takes it. -1 means an unknown handle.
int32_t ux_tell(int handle) {
    mbx_message* message = g_messages.find(handle);
    if (!message) return -1;
    if (message->flags & OPEN_MESSAGE_APPEND) return static_cast<int32_t>(_ftelli64(message->stream));
    return static_cast<int32_t>(message->position - message->start);
}

// Writes the summary over its record, which must still be the same message.
int16_t rewrite_record(mbx_instance* self, folder_record* folder, message_summary* summary,
                       mbx_index_header* header_out) {
    char index[MAX_PATH];
    if (!self || !folder || !summary || !folder_path(self, folder, ".ZFG", index, sizeof index)) return 0;
    FILE* stream = counted_fopen(index, "r+b");
    if (!stream) return 0;
    // Record 2 lies at 128 + 2 * 192 = 512.
    int64_t at = kMbxHeaderSize + static_cast<int64_t>(summary->record_number) * kMbxRecordSize;
    mbx_stored_summary stored;
    bool ok = _fseeki64(stream, at, SEEK_SET) == 0 && fread(&stored, sizeof stored, 1, stream) == 1;
    if (ok) {
        message_summary listed;
        mbx_load_summary(&stored, folder, &listed);
        // A rebuild may have given the record numbers to other messages since the summary was
        // listed. When the names differ nothing is written and the result is 0.
        ok = text_equals_ignoring_case(listed.file_name, sizeof listed.file_name, summary->file_name,
                                       sizeof summary->file_name);
    }
    if (ok) {
        mbx_store_summary(summary, &stored);
        // The read has moved on to the next record, and C asks for a reposition before writing
        // after a read, so the seek is done again.
        ok = _fseeki64(stream, at, SEEK_SET) == 0 && fwrite(&stored, sizeof stored, 1, stream) == 1 &&
             fflush(stream) == 0;
    }
    // Passing header_out marks the call as a deletion, which is added to the totals in the index.
    // The mark in the record is already written by now, and trouble with the header does not
    // change the result.
    if (ok && header_out) {
        mbx_index_header header;
        if (mbx_read_header(stream, &header)) {
            header.deleted_bytes += summary->size;
            header.deleted_messages += 1;
            mbx_write_header(stream, &header);
        }
    }
    if (counted_fclose(stream) != 0) ok = false;
    return ok ? 1 : 0;
}

// Marks the message deleted in the index; its text stays in the mailbox. The flag is set first
// because the whole summary is written, and put back on failure so that the caller's copy still
// agrees with the index.
int16_t ux_delete_message(void* instance, folder_record* folder, message_summary* summary) {
    if (!summary) return 0;
    uint32_t before = summary->flags;
    summary->flags |= MSG_DELETED;
    mbx_index_header header;
    if (rewrite_record(static_cast<mbx_instance*>(instance), folder, summary, &header)) return 1;
    summary->flags = before;
    return 0;
}

int16_t ux_update_message(int, void* instance, folder_record* folder, message_summary* summary) {
    return rewrite_record(static_cast<mbx_instance*>(instance), folder, summary, nullptr);
}

int16_t ux_release_message(void*, folder_record*, message_summary*, int) { return 1; }
int16_t ux_release_folder(void*, folder_record*) { return 1; }

// Answers a single request, the location's directory, and returns 0 even then, so the caller has
// to look at the buffer and not at the result.
int ux_control(int code, void* instance, intptr_t size, void* out) {
    auto* self = static_cast<mbx_instance*>(instance);
    if (code == FMCTL_LOCATION_DIRECTORY && self && out && size > 0)
        lstrcpynA(static_cast<char*>(out), self->directory, static_cast<int>(size));
    return 0;
}

}  // namespace

// Called once for each location. Every call makes an instance of its own, handed back through
// instance_out and freed by ux_release_instance, while only location 0 fills in the function table
// that the locations share. Returns 0 only when there is no memory.
int fpux_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out) {
    auto* instance = static_cast<mbx_instance*>(tracked_calloc(sizeof(mbx_instance), kInstanceId));
    if (!instance) return 0;
    // No directory becomes an empty one; a longer path is cut to 255 characters.
    lstrcpynA(instance->directory, location_directory ? location_directory : "", sizeof instance->directory);
    if (host) instance->host = *host;
    if (instance_out) *instance_out = instance;
    if (location_index != 0 || !out) return 1;
    g_folder_number = random_below(0x7FFF);
    *out = format_module{};
    out->capabilities = 0x0E;
    out->default_instance = instance;
    out->version = 1;
    out->slot = FORMAT_SLOT_UNIX_MAILBOX;
    lstrcpynA(out->display_name, kUnixMailboxDisplayName, sizeof out->display_name);
    out->release_instance = ux_release_instance;
    out->find_first_folder = ux_find_first_folder;
    out->find_next_folder = ux_find_next_folder;
    out->end_finding_folders = ux_end_finding_folders;
    out->create_folder = ux_create_folder;
    out->open_folder = ux_open_folder;
    out->close_folder = ux_close_folder;
    out->delete_folder = ux_delete_folder;
    out->rename_folder = ux_rename_folder;
    out->find_first_message = ux_find_first_message;
    out->find_next_message = ux_find_next_message;
    out->end_finding_messages = ux_end_finding_messages;
    out->open_message = ux_open_message;
    out->close_message = ux_close_message;
    out->read = ux_read;
    out->write = ux_write;
    out->delete_message = ux_delete_message;
    out->update_message = ux_update_message;
    out->release_message = ux_release_message;
    out->release_folder = ux_release_folder;
    out->seek = ux_seek;
    out->tell = ux_tell;
    out->control = ux_control;
    return 1;
}
