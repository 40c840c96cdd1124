/*
 * Serves folders kept as a .ZFM master file with a .ZFI index beside it, through a table of
 * function pointers that registration fills in. Folder calls work on the master's header; message
 * calls work on fixed-size index records and on text in the master. A folder must be open before
 * its messages are, because their handles share its one stream, and each read or write therefore
 * seeks first. An append puts down text, then the end mark, then the index record. Deletion only
 * marks the record and counts it in the header; the space comes back when a folder is compacted,
 * as on a close with no other users.
 */
#include "mailcore/store/formats/version2/version2_module.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/store/formats/folder_search.h"
#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/formats/message_handle_table.h"
#include "mailcore/store/formats/version2/version2_check.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "mailcore/store/formats/version2/version2_records.h"
#include "mailcore/store/headers/file_space.h"

namespace {

constexpr source_id kSource = 13200;
constexpr alloc_id kInstanceId = 2910;
constexpr alloc_id kSearchId = 2911;
constexpr alloc_id kMessageId = 2912;
constexpr int kMaxMessages = 256;

// Allocated by fpv2_register and freed by v2_release_instance. disk_full holds the outcome of the
// latest space test made for an append.
struct v2_instance {
    char directory[256];
    format_module_host host;
    uint8_t one;
    uint8_t disk_full;
};

// The state behind one message handle. start, position and end are absolute offsets in the master
// file, while written counts appended bytes and becomes the recorded length. stream, summary and
// folder are borrowed, so the folder must stay open and the summary alive until the handle is
// closed; closing an append also fills in the summary.
struct v2_message {
    v2_instance* instance;
    FILE* stream;
    int flags;
    uint32_t start;
    uint32_t position;
    uint32_t written;
    message_summary* summary;
    bool at_end;
    folder_record* folder;
    uint32_t end;  // reading: one past the message; 0 when its length is unknown
};

// One table serves every instance, so the 256 handles are shared by all open folders. Handle 0
// means that none was given.
message_handle_table<v2_message, kMaxMessages> g_messages;
// Its low 16 bits go into each new folder id, and it grows by one per id made.
unsigned g_folder_number;

// The stored file name may fill its array without a NUL, so it is copied into a buffer one byte
// longer before use. A null extension keeps the name as it stands. With one, v2_sibling_path gets
// out as both source and target and has to cope with that. An empty name fails.
bool folder_path(const v2_instance* instance, const folder_record* folder, const char* extension, char* out,
                 size_t size) {
    char name[sizeof folder->file_name + 1];
    memcpy(name, folder->file_name, sizeof folder->file_name);
    name[sizeof folder->file_name] = '\0';
    if (!name[0] || !join_path(out, size, instance->directory, name)) return false;
    return !extension || v2_sibling_path(out, size, out, extension);
}

// On success the stream is left just behind the header, so callers that need another place must
// seek.
bool read_header(FILE* stream, folder_header* header) {
    return fseek(stream, 0, SEEK_SET) == 0 && fread(header, sizeof *header, 1, stream) == 1;
}

// The seek also meets the C rule that a stream be repositioned between a read and a write. The
// flush makes a failed write show up here instead of at a later close.
bool write_header(FILE* stream, const folder_header* header) {
    return fseek(stream, 0, SEEK_SET) == 0 && fwrite(header, sizeof *header, 1, stream) == 1 && fflush(stream) == 0;
}

// Asks the directory entry without opening the file, so bytes still in a stdio buffer are not
// counted. -1 when the file cannot be queried.
long file_length(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    return static_cast<long>(data.nFileSizeLow);
}

// Joins random hex digits, the running number and up to eight characters of the file's stem. With
// number 0x12345 and FOL01A2B.ZFM the id ends in ":2345:FOL01A2B".
void make_folder_id(char* out, size_t size, const char* file_name) {
    char hex[16];
    make_random_hex_name(hex, sizeof hex);
    char stem[16];
    lstrcpynA(stem, file_name, sizeof stem);
    if (char* dot = strrchr(stem, '.')) *dot = '\0';
    snprintf(out, size, "%s:%04X:%.8s", hex, (g_folder_number++) & 0xFFFF, stem);
}

// A folder_record for the master file of a listing.
bool describe_folder(v2_instance* instance, const char* file_name, folder_record* out) {
    *out = folder_record{};
    out->module_slot = FORMAT_SLOT_VERSION2;
    lstrcpynA(out->file_name, file_name, sizeof out->file_name);
    char path[MAX_PATH], index[MAX_PATH];
    if (!folder_path(instance, out, nullptr, path, sizeof path)) return false;
    // Runs before the header is read, so that the listing describes the committed files. The
    // result is ignored: a folder that cannot be completed yet is still listed if its master file
    // can be read.
    v2_finish_compaction(path, nullptr);
    // Write access is wanted only to store a missing id. When the file opens for reading alone,
    // the folder is still listed, but an id made for it is not kept in the file.
    FILE* stream = counted_fopen(path, "r+b");
    if (!stream) stream = counted_fopen(path, "rb");
    if (!stream) return false;
    folder_header header;
    bool ok = read_header(stream, &header);
    if (ok) {
        lstrcpynA(out->name, header.name, sizeof out->name);
        if (!header.id[0]) {
            // A folder without an id gets one now and keeps it.
            make_folder_id(header.id, sizeof header.id, file_name);
            write_header(stream, &header);
        }
        lstrcpynA(out->id, header.id, sizeof out->id);
        long records = v2_sibling_path(index, sizeof index, path, ".ZFI") ? file_length(index) : -1;
        // The index keeps the records of deleted messages until a compaction, so they are
        // subtracted: 1180 bytes are 10 records, and with 3 deleted the folder shows 7.
        out->messages = (records < 0 ? 0 : records / static_cast<long>(kV2RecordSize)) - header.deleted_messages;
        out->unread = header.unread;
    }
    counted_fclose(stream);
    return ok;
}

int16_t v2_release_instance(void* instance) {
    tracked_free(instance);
    return 1;
}

int16_t v2_find_next_folder(void* instance, folder_record* out, void* search) {
    auto* record = static_cast<find_record*>(search);
    if (!record) return 0;
    // A file that cannot be described, for example one too short for a header, is passed over, so
    // one bad master does not end the listing.
    while (find_next_file(record) == 0)
        if (describe_folder(static_cast<v2_instance*>(instance), record->name, out)) return 1;
    return 0;
}

int16_t v2_find_first_folder(void* instance, folder_record* out, void** search) {
    auto* self = static_cast<v2_instance*>(instance);
    char pattern[MAX_PATH];
    if (!self || !search || !join_path(pattern, sizeof pattern, self->directory, "*.ZFM")) return 0;
    find_record* record = begin_folder_search(pattern, 0, kSearchId, search);
    if (!record) return 0;
    // The search already holds its first match here. If that one cannot be described, the next
    // call moves on to later files.
    if (describe_folder(self, record->name, out)) return 1;
    return v2_find_next_folder(instance, out, record);
}

int16_t v2_end_finding_folders(void*, void** search) { return end_folder_search(search); }

int16_t v2_create_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<v2_instance*>(instance);
    if (!self || !folder) return 0;
    if (!folder->name[0]) {
        write_system_message(kSource, MSG_INFORMATIONAL, "FOLDERV2: Attempt to create folder with 0-length name.");
        return 0;
    }
    seed_random(static_cast<uint32_t>(time(nullptr)) ^ GetTickCount());
    char file_name[20], path[MAX_PATH];
    bool found = false;
    // The attempt number is part of the name, so each try differs from the last: attempt 2 with
    // 0x1A2B gives FOL21A2B.ZFM, which still fits eight characters and an extension.
    for (int attempt = 0; attempt < 10 && !found; ++attempt) {
        snprintf(file_name, sizeof file_name, "FOL%d%04X.ZFM", attempt, random_below(0x7FFF));
        found = join_path(path, sizeof path, self->directory, file_name) &&
                GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
    }
    if (!found) {
        write_system_message(kSource, MSG_INFORMATIONAL,
                             "FOLDERV2: Failed 10 times trying to generate filename for new folder.");
        return 0;
    }
    // The record gets its file name and id before the files exist, so after a return of 0 they may
    // name a folder that is not there.
    lstrcpynA(folder->file_name, file_name, sizeof folder->file_name);
    // Zeroed, so the new folder starts with no unread or deleted messages and no stray bytes in
    // the reserved fields.
    folder_header header{};
    lstrcpynA(header.name, folder->name, sizeof header.name);
    make_folder_id(header.id, sizeof header.id, file_name);
    lstrcpynA(folder->id, header.id, sizeof folder->id);
    folder->module_slot = FORMAT_SLOT_VERSION2;
    FILE* master = counted_fopen(path, "wb");
    bool written = master && fwrite(&header, sizeof header, 1, master) == 1;
    // The header may still be in the stream's buffer until now, so a full disk can first show up
    // as a failed close.
    if (master && counted_fclose(master) != 0) written = false;
    if (!written) {
        if (master) DeleteFileA(path);
        write_system_message_fmt(kSource, MSG_INFORMATIONAL, "FOLDERV2: Error creating '%.60s'", path);
        return 0;
    }
    char index[MAX_PATH];
    FILE* stream = v2_sibling_path(index, sizeof index, path, ".ZFI") ? counted_fopen(index, "wb") : nullptr;
    if (!stream || counted_fclose(stream) != 0) {
        write_system_message_fmt(kSource, MSG_INFORMATIONAL, "FOLDERV2: Error creating index for '%.60s'", path);
        // A master file without an index is not left behind, or the next listing would show the
        // folder whose creation was reported as failed.
        DeleteFileA(path);
        return 0;
    }
    return 1;
}

int16_t v2_open_folder(void* instance, folder_record* folder, int) {
    auto* self = static_cast<v2_instance*>(instance);
    char path[MAX_PATH];
    if (!self || !folder || !folder_path(self, folder, nullptr, path, sizeof path)) return 0;
    // A second open succeeds without being counted here, so the first v2_close_folder closes the
    // stream for everyone.
    if (folder->open_file) return 1;
    // A compaction stopped after its commit is completed before anyone reads.
    if (!v2_finish_compaction(path, nullptr)) return 0;
    // Opening requires write access, unlike the listing, because the close rewrites the header and
    // appends use this same stream.
    FILE* stream = counted_fopen(path, "r+b");
    if (!stream) return 0;
    folder->open_file = stream;
    folder->flags |= FOLDER_OPEN;
    return 1;
}

int16_t v2_close_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<v2_instance*>(instance);
    if (!self || !folder || !folder->open_file) return 0;
    auto* stream = static_cast<FILE*>(folder->open_file);
    folder_header header;
    bool ok = read_header(stream, &header);
    if (ok) {
        // The unread count is taken afresh only from a loaded, non-empty summary list. Without
        // one, the value already in the folder record is written back.
        if (folder->summaries && folder->summaries->count > 0) {
            int unread = 0;
            for (list_node* node = folder->summaries->first; node; node = node->next) {
                auto* summary = static_cast<message_summary*>(dlist_element(folder->summaries, node));
                if (summary && !(summary->flags & MSG_READ)) ++unread;
            }
            folder->unread = unread;
        }
        header.unread = static_cast<uint16_t>(folder->unread);
        ok = write_header(stream, &header);
    }
    // The stream has to be closed before the compaction below, which replaces the master file by
    // rename; Windows refuses that while this stream holds it.
    counted_fclose(stream);
    folder->open_file = nullptr;
    folder->flags &= ~FOLDER_OPEN;
    // Unforced, so a folder with few deleted bytes stays as it is, and skipped while the folder is
    // still counted as in use. The outcome does not change what the close returns.
    if (folder->open_count == 0) fpv2_compact_folder(self->directory, folder, 0);
    return ok ? 1 : 0;
}

int16_t v2_delete_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<v2_instance*>(instance);
    char path[MAX_PATH], index[MAX_PATH];
    if (!self || !folder || !folder_path(self, folder, nullptr, path, sizeof path)) return 0;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
    // Opening first also completes a committed compaction, so the index read next is the one that
    // belongs to the master file. A failed open does not stop the deletion.
    bool opened = !folder->open_file && v2_open_folder(instance, folder, 0);
    FILE* records = v2_sibling_path(index, sizeof index, path, ".ZFI") ? counted_fopen(index, "rb") : nullptr;
    if (records) {
        // Extracted enclosures live beside the folder and die with it.
        IMESSAGE record;
        // Records marked deleted are walked as well, since their extracted files may still be on
        // the disk.
        while (fread(&record, sizeof record, 1, records) == 1) {
            if (!(record.flags & MSG_FILE_ENCLOSURE)) continue;
            message_summary summary;
            v2_record_to_summary(&record, &summary);
            // An index record holds no folder pointer, so it is set by hand before the enclosures
            // are listed.
            summary.folder = folder;
            list_header list;
            init_attachment_list(&list);
            if (list_message_attachments(&summary, &list) > 0)
                for (list_node* node = list.first; node; node = node->next) {
                    auto* entry = static_cast<attachment_entry*>(dlist_element(&list, node));
                    // Only entries flagged as extracted are removed; other paths in the list are
                    // left alone.
                    if (entry && (entry->flags & ATTACH_EXTRACTED_FILE) && entry->path[0]) DeleteFileA(entry->path);
                }
            dlist_clear(&list);
        }
        counted_fclose(records);
    }
    // Windows does not delete a file that a stdio stream holds open, so the folder's stream goes
    // first, whether it was opened here or earlier.
    if (opened || folder->open_file) {
        counted_fclose(static_cast<FILE*>(folder->open_file));
        folder->open_file = nullptr;
        folder->flags &= ~FOLDER_OPEN;
    }
    // The master file goes before the index: if it cannot be deleted, the index is still there and
    // the messages can still be read. A failure to delete the index is not reported.
    if (!DeleteFileA(path)) return 0;
    DeleteFileA(index);
    return 1;
}

// Changes only the display name in the header; the files keep their names and the folder its id.
// The folder record takes the new name only after the header is written, so the two agree when the
// write fails.
int16_t v2_rename_folder(void* instance, folder_record* folder, const char* new_name) {
    auto* self = static_cast<v2_instance*>(instance);
    char path[MAX_PATH];
    if (!self || !folder || !new_name || !folder_path(self, folder, nullptr, path, sizeof path)) return 0;
    FILE* stream = folder->open_file ? static_cast<FILE*>(folder->open_file) : counted_fopen(path, "r+b");
    if (!stream) return 0;
    folder_header header;
    bool ok = read_header(stream, &header);
    if (ok) {
        // Clears the whole field first, so no tail of a longer old name remains behind the NUL.
        // The copy then keeps at most 49 characters.
        memset(header.name, 0, sizeof header.name);
        lstrcpynA(header.name, new_name, sizeof header.name);
        ok = write_header(stream, &header);
    }
    if (stream != folder->open_file) counted_fclose(stream);
    if (ok) lstrcpynA(folder->name, new_name, sizeof folder->name);
    return ok ? 1 : 0;
}

// The next record without the deleted bit, as a summary.
int16_t next_live_record(FILE* stream, folder_record* folder, message_summary* out) {
    for (;;) {
        // Taken before the read, so it is the record's own offset. Dividing by 118 counts deleted
        // records too: offset 354 is record 3. rewrite_record depends on that number to find the
        // record again.
        long position = ftell(stream);
        IMESSAGE record;
        // A partial record at the end of the index ends the walk just as the end of the file does.
        if (fread(&record, sizeof record, 1, stream) != 1) return 0;
        if (record.flags & MSG_DELETED) continue;
        v2_record_to_summary(&record, out);
        out->folder = folder;
        out->record_number = static_cast<uint32_t>(position / kV2RecordSize);
        return 1;
    }
}

// Returns 1 with a message, 0 when there is none and -1 on an error. The stream stays in *search
// even when no live message is found, so v2_end_finding_messages must follow in that case too.
int16_t v2_find_first_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                              void** search) {
    auto* self = static_cast<v2_instance*>(instance);
    if (search) *search = nullptr;
    if (refresh) return 0;  // this format never holds new mail
    char index[MAX_PATH];
    if (!self || !folder || !out || !search || !folder_path(self, folder, ".ZFI", index, sizeof index)) return -1;
    FILE* stream = counted_fopen(index, "rb");
    if (!stream) return -1;
    *search = stream;
    return next_live_record(stream, folder, out);
}

// The search is the index stream itself, and its file position is the only state that carries over
// from one call to the next.
int16_t v2_find_next_message(void*, int, folder_record* folder, message_summary* out, void* search) {
    if (!search) return -1;
    return next_live_record(static_cast<FILE*>(search), folder, out);
}

int16_t v2_end_finding_messages(void*, void** search) {
    if (search && *search) {
        counted_fclose(static_cast<FILE*>(*search));
        *search = nullptr;
    }
    return 1;
}

// Returns -1 when the message cannot be opened and 0 when memory or a free handle is lacking, so
// callers must treat both as failure.
int v2_open_message(void* instance, folder_record* folder, message_summary* summary, int, int flags) {
    auto* self = static_cast<v2_instance*>(instance);
    if (!self || !folder || !folder->open_file || !summary) return -1;
    auto* stream = static_cast<FILE*>(folder->open_file);
    uint32_t start = summary->master_offset;
    if (flags & OPEN_MESSAGE_APPEND) {
        int32_t free_kb = path_free_kb(self->directory);
        // Asks for the announced size plus 2048 spare bytes: for 10000 bytes, 11 KB free (11264)
        // is refused and 12 KB (12288) passes. A negative figure means that the free space is
        // unknown, and the append goes ahead.
        if (free_kb >= 0 && static_cast<uint64_t>(free_kb) * 1024 < static_cast<uint64_t>(summary->size) + 2048) {
            self->disk_full = 1;
            return -1;
        }
        self->disk_full = 0;
        if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
        int64_t end = _ftelli64(stream);
        if (end < 0 || end > 0xFFFFFFFFll) return -1;  // offsets are 32-bit
        start = static_cast<uint32_t>(end);
    }
    // A message is read by its recorded length, as it was written: a Ctrl+Z
    // inside it is content, not its end.
    uint32_t end = 0;
    // Reads the message's last byte and the one after it to tell an end mark from content. With
    // start 128 and size 100 these are bytes 227 and 228: a Ctrl+Z at 227 without another at 228
    // gives end 227, anything else 228. A zero size, or one that would run past 32 bits, leaves
    // end at 0, and v2_read then looks for the mark itself.
    if (!(flags & OPEN_MESSAGE_APPEND) && summary->size > 0 && start <= 0xFFFFFFFFu - summary->size) {
        unsigned char tail[2];
        size_t got = _fseeki64(stream, static_cast<int64_t>(start) + summary->size - 1, SEEK_SET) == 0
                         ? fread(tail, 1, sizeof tail, stream)
                         : 0;
        end = start + (got == 0 ? summary->size
                                : v2_message_bytes(summary->size, static_cast<char>(tail[0]), got > 1 ? tail[1] : -1));
    }
    auto* message = static_cast<v2_message*>(tracked_calloc(sizeof(v2_message), kMessageId));
    if (!message) return 0;
    message->instance = self;
    message->stream = stream;
    message->flags = flags;
    message->start = start;
    message->position = start;
    message->summary = summary;
    message->folder = folder;
    message->end = end;
    int handle = g_messages.add(message);
    // With the table full nothing else refers to the message, so it is freed here and 0 goes back.
    if (!handle) tracked_free(message);
    return handle;
}

// Fills the buffer with up to size - 1 bytes and a NUL. 0 means the end of the message, a failed
// seek or a buffer below two bytes; -1 means an unknown handle.
int v2_read(int handle, void* buffer, int size) {
    v2_message* message = g_messages.find(handle);
    if (!message) return -1;
    if (message->at_end || size < 2) return 0;
    size_t want = static_cast<size_t>(size - 1);
    if (message->end) {
        if (message->position >= message->end) {
            message->at_end = true;
            return 0;
        }
        // Keeps the read inside this message; the master file continues with the end mark and the
        // next message.
        if (want > message->end - message->position) want = message->end - message->position;
    }
    // Other handles and the header routines move the same stream, so its position cannot be relied
    // on between calls.
    if (_fseeki64(message->stream, message->position, SEEK_SET) != 0) return 0;
    auto* bytes = static_cast<char*>(buffer);
    size_t got = fread(bytes, 1, want, message->stream);
    if (message->end) {
        // Set along with the last bytes, so the next call returns 0 without touching the file. A
        // short read ends the message too, even if its record claims more.
        if (got < want || message->position + got >= message->end) message->at_end = true;
    } else if (const void* end = memchr(bytes, kV2MessageEnd, got)) {
        // With the length unknown, the first Ctrl+Z ends the message, and bytes read beyond it
        // belong to what follows and are dropped.
        got = static_cast<size_t>(static_cast<const char*>(end) - bytes);
        message->at_end = true;
    } else if (got < static_cast<size_t>(size - 1)) {
        message->at_end = true;
    }
    bytes[got] = '\0';
    // Advances by the bytes handed out, not by those read from the file.
    message->position += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

// Adds at the end of the file wherever the stream stood. Two appends to the same folder must not
// overlap in time, or their texts would mix and neither recorded range would be right.
int v2_write(int handle, const void* data, int count) {
    v2_message* message = g_messages.find(handle);
    if (!message || !(message->flags & OPEN_MESSAGE_APPEND) || count < 0) return -1;
    if (_fseeki64(message->stream, 0, SEEK_END) != 0) return -1;
    if (count && fwrite(data, 1, static_cast<size_t>(count), message->stream) != static_cast<size_t>(count))
        return -1;
    message->written += static_cast<uint32_t>(count);
    return count;
}

// Ends an appended message: its Ctrl+Z, then its record.
bool finish_append(v2_message* message) {
    // The mark and the flush come before the record is written. A stop in between leaves text that
    // no record points to, not a record for a message that is incomplete.
    if (_fseeki64(message->stream, 0, SEEK_END) != 0 || fputc(kV2MessageEnd, message->stream) == EOF ||
        fflush(message->stream) != 0)
        return false;
    message_summary* summary = message->summary;
    if (summary->id[0])
        v2_make_copy_id(summary->id);
    else
        v2_make_append_id(summary->id);
    // The file name is taken from the id, so it has to follow the id's assignment.
    lstrcpynA(summary->file_name, summary->id, sizeof summary->file_name);
    char index[MAX_PATH];
    if (!folder_path(message->instance, message->folder, ".ZFI", index, sizeof index)) return false;
    // Measured before the record is added, because the new record's number is the count of those
    // already there: 590 bytes hold records 0 to 4, so this one is 5.
    long length = file_length(index);
    if (length < 0) return false;
    FILE* records = counted_fopen(index, "ab");
    if (!records) return false;
    // Counts the bytes written through the handle and leaves out the Ctrl+Z, replacing whatever
    // size the caller announced at the open.
    summary->size = message->written;
    summary->record_number = static_cast<uint32_t>(length / kV2RecordSize);
    summary->master_offset = message->start;
    IMESSAGE record;
    v2_build_index_record(summary, &record);
    record.maintenance = 0;
    bool ok = fwrite(&record, sizeof record, 1, records) == 1;
    if (counted_fclose(records) != 0) ok = false;
    return ok;
}

// The handle and its memory go even when the append could not be finished, so after a 0 the caller
// cannot try again with the same handle.
int16_t v2_close_message(int handle) {
    v2_message* message = g_messages.find(handle);
    if (!message) return 0;
    bool ok = !(message->flags & OPEN_MESSAGE_APPEND) || finish_append(message);
    g_messages.take(handle);
    tracked_free(message);
    return ok ? 1 : 0;
}

// The offset counts from the start of the message. Clearing at_end lets a message that was read to
// its end be read again.
int v2_seek(int handle, int32_t offset) {
    v2_message* message = g_messages.find(handle);
    if (!message) return 0;
    message->at_end = false;
    message->position = message->start + static_cast<uint32_t>(offset);
    return 1;
}

int32_t v2_tell(int handle) {
    v2_message* message = g_messages.find(handle);
    return message ? static_cast<int32_t>(message->position) : -1;
}

// Rewrites the message's record in place; the caller changes what it wants.
template <typename Change>
int16_t rewrite_record(v2_instance* self, folder_record* folder, message_summary* summary, Change change) {
    char index[MAX_PATH];
    if (!self || !folder || !summary || !folder_path(self, folder, ".ZFI", index, sizeof index)) return 0;
    FILE* stream = counted_fopen(index, "r+b");
    if (!stream) return 0;
    // Record 3 lies at byte 354. A compaction renumbers the records, so the summary must come from
    // the index as it is now, or another message's record would be changed.
    long at = static_cast<long>(summary->record_number * kV2RecordSize);
    IMESSAGE record;
    // The whole record is read first, so that fields the change does not touch go back as they
    // were.
    bool ok = fseek(stream, at, SEEK_SET) == 0 && fread(&record, sizeof record, 1, stream) == 1;
    if (ok) {
        change(record);
        // The second seek returns to the record's start; without it the write would land on the
        // following record. C also demands a seek between reading and writing.
        ok = fseek(stream, at, SEEK_SET) == 0 && fwrite(&record, sizeof record, 1, stream) == 1;
    }
    if (counted_fclose(stream) != 0) ok = false;
    return ok ? 1 : 0;
}

int16_t v2_delete_message(void* instance, folder_record* folder, message_summary* summary) {
    auto* self = static_cast<v2_instance*>(instance);
    if (!summary) return 0;
    summary->flags |= MSG_DELETED;
    if (!rewrite_record(self, folder, summary, [summary](IMESSAGE& record) {
            // The record takes all of the summary's flags, not just the deleted bit, so other flag
            // changes made in memory are stored at the same time. The bit that must not reach an
            // index is masked out.
            record.flags = summary->flags & ~kV2NeverStored;
            record.colour = static_cast<uint8_t>(summary->colour);
        }))
        return 0;
    char path[MAX_PATH];
    // Uses the folder's own stream when it is open, and otherwise opens the master file just for
    // this update.
    FILE* stream = folder->open_file ? static_cast<FILE*>(folder->open_file)
                   : folder_path(self, folder, nullptr, path, sizeof path) ? counted_fopen(path, "r+b")
                                                                           : nullptr;
    // The record is already marked, so the message counts as deleted even when the header's totals
    // cannot be updated.
    if (!stream) return 1;
    folder_header header;
    if (read_header(stream, &header)) {
        // The text stays in the master file; this total is what an unforced compaction weighs when
        // deciding whether to run.
        header.deleted_bytes += summary->size;
        header.deleted_messages = static_cast<uint16_t>(header.deleted_messages + 1);
        write_header(stream, &header);
    }
    if (stream != folder->open_file) counted_fclose(stream);
    return 1;
}

// Flags and colour are stored on each call, sender and subject only when bit 0 of options is set.
// Both text fields are cleared first, so no remains of longer old text stay in the record.
int16_t v2_update_message(int options, void* instance, folder_record* folder, message_summary* summary) {
    return rewrite_record(static_cast<v2_instance*>(instance), folder, summary, [options, summary](IMESSAGE& record) {
        record.flags = summary->flags & ~kV2NeverStored;
        record.colour = static_cast<uint8_t>(summary->colour);
        if (options & 0x01) {
            memset(record.from, 0, sizeof record.from);
            memset(record.subject, 0, sizeof record.subject);
            lstrcpynA(record.from, summary->from, sizeof record.from);
            lstrcpynA(record.subject, summary->subject, sizeof record.subject);
        }
    });
}

// Neither a message nor a folder holds anything of this format's that needs releasing, so both
// calls just succeed.
int16_t v2_release_message(void*, folder_record*, message_summary*, int) { return 1; }
int16_t v2_release_folder(void*, folder_record*) { return 1; }

int v2_control(int code, void* instance, intptr_t size_or_type, void* out_or_folder) {
    auto* self = static_cast<v2_instance*>(instance);
    switch (code) {
    case FMCTL_CAPABILITY: return size_or_type >= 0 && size_or_type <= 2 ? 1 : 0;
    case FMCTL_FEATURES: return 1;
    case FMCTL_LOCATION_DIRECTORY:
        // Here size_or_type is the size of the caller's buffer. The result is 0 even when the
        // directory was copied, so it tells the caller nothing.
        if (self && out_or_folder && size_or_type > 0)
            lstrcpynA(static_cast<char*>(out_or_folder), self->directory, size_or_type);
        return 0;
    case FMCTL_MAINTAIN: {
        auto* folder = static_cast<folder_record*>(out_or_folder);
        if (!folder || !self) return 0;
        // The host is asked which instance the folder belongs to, because its files lie in that
        // instance's directory; without an answer this instance is used.
        auto* host_instance = static_cast<v2_instance*>(
            self->host.query ? self->host.query(FORMAT_QUERY_FOLDER_INSTANCE, 0, folder, 0) : nullptr);
        if (!host_instance) host_instance = self;
        // The compaction is forced, so the deleted-bytes limit does not apply. An open folder is
        // left alone, since its stream would keep the master file from being replaced.
        if (!(folder->flags & FOLDER_OPEN) && size_or_type == 2)
            fpv2_compact_folder(host_instance->directory, folder, 1);
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

// Each location gets an instance of its own, but only location 0 with a table to fill goes past
// the early return. Calling it again for further locations leaves the table and the running folder
// number untouched.
int fpv2_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out) {
    auto* instance = static_cast<v2_instance*>(tracked_calloc(sizeof(v2_instance), kInstanceId));
    if (!instance) return 0;
    lstrcpynA(instance->directory, location_directory ? location_directory : "", sizeof instance->directory);
    // Copied by value, so the caller's structure need not outlive the call. Without a host the
    // zeroed copy has a null query, which v2_control tests for.
    if (host) instance->host = *host;
    instance->one = 1;
    if (instance_out) *instance_out = instance;
    if (location_index != 0 || !out) return 1;
    g_folder_number = random_below(0x7FFF);
    *out = format_module{};
    out->capabilities = 0;
    out->default_instance = instance;
    out->version = 0x0302;
    out->slot = FORMAT_SLOT_VERSION2;
    lstrcpynA(out->display_name, kV2DisplayName, sizeof out->display_name);
    out->release_instance = v2_release_instance;
    out->find_first_folder = v2_find_first_folder;
    out->find_next_folder = v2_find_next_folder;
    out->end_finding_folders = v2_end_finding_folders;
    out->create_folder = v2_create_folder;
    out->open_folder = v2_open_folder;
    out->close_folder = v2_close_folder;
    out->delete_folder = v2_delete_folder;
    out->rename_folder = v2_rename_folder;
    out->find_first_message = v2_find_first_message;
    out->find_next_message = v2_find_next_message;
    out->end_finding_messages = v2_end_finding_messages;
    out->open_message = v2_open_message;
    out->close_message = v2_close_message;
    out->read = v2_read;
    out->write = v2_write;
    out->delete_message = v2_delete_message;
    out->update_message = v2_update_message;
    out->release_message = v2_release_message;
    out->release_folder = v2_release_folder;
    out->seek = v2_seek;
    out->tell = v2_tell;
    out->control = v2_control;
    return 1;
}

// Needs no instance and no open folder. A header without an id gives an empty string and still
// returns 1; unlike the listing, this makes no new one.
int fpv2_get_folder_id(const char* master_path, char* id_out, int size) {
    if (!master_path || !id_out || size <= 0) return 0;
    FILE* stream = counted_fopen(master_path, "rb");
    if (!stream) return 0;
    folder_header header;
    bool ok = read_header(stream, &header);
    counted_fclose(stream);
    if (!ok) return 0;
    // An id may fill its field to the last byte, so it is ended here before the copy, which would
    // otherwise run on past it.
    header.id[sizeof header.id - 1] = '\0';
    lstrcpynA(id_out, header.id, size);
    return 1;
}
