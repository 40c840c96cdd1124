/*
 * Gives message texts and plain files one handle-based reader with buffering, line reading,
 * seeking and header search. A handle is an index into a table of entries; raw_read sends each
 * read either to the C runtime or to the format module that opened the message. Above it,
 * fill_buffer, next_byte and next_char turn raw bytes into characters with uniform line ends, and
 * the line, header and save functions build on those. The table is shared between threads by
 * interlocked exchanges, but an entry has no lock of its own, so one handle must not be used by
 * two threads at once.
 */
#include "mailcore/store/messages/msgfile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/line_ends.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/headers/header_lines.h"
#include "mailcore/store/mime/encoded_words.h"

namespace {

constexpr alloc_id kEntryId = 2500;
constexpr alloc_id kBufferId = 2501;
constexpr alloc_id kPathId = 2502;

// Index 0 is never used, so a handle is its own index. A slot being set up
// holds the claim marker until its entry is complete.
void* volatile g_entries[MSGFILE_MAX_HANDLES + 1];
// Only its address matters: it differs from null and from any allocated entry, so a slot under
// construction is neither free nor usable.
msgfile_entry g_claim_marker;

// Claims the first free slot; 0 when all are taken.
int claim_slot() {
    // The plain test skips taken slots cheaply. The interlocked exchange decides, so when two
    // threads see the same free slot one gets it and the other moves on.
    for (int i = 1; i <= MSGFILE_MAX_HANDLES; ++i) {
        if (g_entries[i] == nullptr &&
            InterlockedCompareExchangePointer(const_cast<void**>(&g_entries[i]), &g_claim_marker, nullptr) ==
                nullptr)
            return i;
    }
    return 0;
}

void free_slot(int slot) { InterlockedExchangePointer(const_cast<void**>(&g_entries[slot]), nullptr); }

// Turns a handle into its entry, or null when it is out of range, closed or still being set up.
// Public functions go through here, so a stale handle is refused until its slot is used again.
msgfile_entry* entry_of(msgfile_handle handle) {
    if (handle < 1 || handle > MSGFILE_MAX_HANDLES) return nullptr;
    void* entry = g_entries[handle];
    if (!entry || entry == &g_claim_marker) return nullptr;
    return static_cast<msgfile_entry*>(entry);
}

// A slot with its entry and buffer, or 0 (everything released).
int new_entry(int flags) {
    int slot = claim_slot();
    if (!slot) return 0;
    auto* entry = static_cast<msgfile_entry*>(tracked_calloc(sizeof(msgfile_entry), kEntryId));
    char* buffer = static_cast<char*>(tracked_malloc(MSGFILE_BUFFER_SIZE, kBufferId));
    if (!entry || !buffer) {
        tracked_free(entry);
        tracked_free(buffer);
        free_slot(slot);
        return 0;
    }
    entry->open_flags = flags;
    // No descriptor yet. The entry is zeroed otherwise, so its state is that of a module message
    // until an opener sets MSGFILE_PLAIN.
    entry->descriptor = -1;
    entry->buffer = buffer;
    entry->buffer_size = MSGFILE_BUFFER_SIZE;
    // The entry replaces the marker only when its buffer is in place, so other threads never see
    // it half built.
    InterlockedExchangePointer(const_cast<void**>(&g_entries[slot]), entry);
    return slot;
}

void release_entry(int slot) {
    msgfile_entry* entry = entry_of(slot);
    if (!entry) return;
    // The slot is emptied before the memory is released, so that the handle no longer leads to an
    // entry being freed.
    free_slot(slot);
    tracked_free(entry->buffer);
    tracked_free(entry->path);
    tracked_free(entry);
}

int raw_read(msgfile_entry* entry, void* buffer, int count) {
    if (entry->state & MSGFILE_PLAIN) return _read(entry->descriptor, buffer, count);
    if (!entry->module->read) return -1;
    return entry->module->read(entry->module_message, buffer, count);
}

// 1 with bytes in the buffer, 0 at the end (end state set).
int fill_buffer(msgfile_entry* entry) {
    int got = raw_read(entry, entry->buffer, entry->buffer_size);
    if (got <= 0) {
        entry->buffered = 0;
        entry->buffer_position = 0;
        entry->state |= MSGFILE_AT_END;
        return 0;
    }
    entry->buffered = got;
    entry->buffer_position = 0;
    // position is the source offset just after the buffered bytes. The buffer therefore starts at
    // position - buffered, which msgfile_tell and msgfile_seek rely on.
    entry->position += got;
    return 1;
}

// The next raw byte (0..255) or -1 at the end.
int next_byte(msgfile_entry* entry) {
    if (entry->buffer_position >= entry->buffered) {
        if (entry->state & MSGFILE_AT_END) return -1;
        if (!fill_buffer(entry)) return -1;
    }
    // Without the unsigned cast a byte of 0xFF would come out as -1 and look like the end.
    return static_cast<unsigned char>(entry->buffer[entry->buffer_position++]);
}

// The next character of the text as lines: every line end (LF, CR LF or a
// CR alone, the one rule delivery cuts lines by) comes as one '\n', and the
// whole line end is consumed at once, so that a position taken after a line
// is the start of the next one. -1 at the end.
int next_char(msgfile_entry* entry) {
    int c = next_byte(entry);
    if (c < 0) return -1;
    line_end_rule rule;
    if (rule.take(static_cast<unsigned char>(c)) == line_end_rule::LINE_BYTE) return c;
    if (c == '\r') {
        int next = next_byte(entry);
        // After a CR one more byte must be read to know whether an LF belongs to it. For "a\r\nb"
        // the LF is swallowed; for "a\rb" the b is put back and comes with the next call. Stepping
        // back always works, as that byte was just taken from the current buffer.
        if (next >= 0 && rule.take(static_cast<unsigned char>(next)) != line_end_rule::LINE_NONE) {
            --entry->buffer_position;  // a byte of the next line: read again
            entry->state &= ~MSGFILE_AT_END;
        }
    }
    return '\n';
}

// Callers without MSGFILE_NEGATIVE_CODES get 0 for any failure, so a test for <= 0 covers both
// styles.
int fail(int flags, int code) { return (flags & MSGFILE_NEGATIVE_CODES) ? code : 0; }

}  // namespace

// The entry keeps the summary pointer, not a copy, so the summary has to outlive the handle.
msgfile_handle msgfile_open_message(message_summary* summary, int flags) {
    if (!summary) return fail(flags, MSGFILE_NO_SUMMARY);
    void* instance = nullptr;
    format_module* module = get_folder_format_module(summary->folder, &instance);
    if (!module || !module->open_message) return fail(flags, MSGFILE_NO_MODULE);
    // The slot is taken before the module opens the message, so running out of slots never leaves
    // an open message behind.
    int slot = new_entry(flags);
    if (!slot) return fail(flags, MSGFILE_NO_ENTRY);
    msgfile_entry* entry = entry_of(slot);
    int hint = (flags & MSGFILE_SIZE_HINT_ZERO) ? 0 : (flags & MSGFILE_SIZE_HINT_24) ? 24 : -1;
    int message = module->open_message(instance, summary->folder, summary, hint, 0);
    if (message == -1 || message == 0) {
        release_entry(slot);
        return fail(flags, MSGFILE_MODULE_REFUSED);
    }
    entry->summary = summary;
    entry->module = module;
    entry->instance = instance;
    entry->module_message = message;
    return slot;
}

// Failures give 0 here whatever the flags say; the negative codes belong to msgfile_open_message.
msgfile_handle msgfile_open(const char* path, int flags) {
    if (!path || !*path) return 0;
    int descriptor = counted_open(path, _O_RDONLY | _O_BINARY, 0);
    if (descriptor < 0) return 0;
    int slot = new_entry(flags);
    char* copy = slot ? tracked_strdup(path, kPathId) : nullptr;
    if (!copy) {
        // The descriptor is not in the entry yet, and release_entry closes none, so it is closed
        // separately.
        if (slot) release_entry(slot);
        counted_close(descriptor);
        return 0;
    }
    msgfile_entry* entry = entry_of(slot);
    entry->state = MSGFILE_PLAIN;
    if (flags & MSGFILE_DELETE_AT_CLOSE) entry->state |= MSGFILE_DELETE_FILE;
    entry->descriptor = descriptor;
    entry->path = copy;
    return slot;
}

// The caller keeps ownership: msgfile_close leaves the descriptor open.
msgfile_handle msgfile_attach_descriptor(int descriptor, int flags) {
    if (descriptor == 0) return 0;
    int slot = new_entry(flags);
    if (!slot) return 0;
    msgfile_entry* entry = entry_of(slot);
    entry->state = MSGFILE_PLAIN | MSGFILE_CALLERS_DESCRIPTOR;
    entry->descriptor = descriptor;
    // Starts from the descriptor's current offset, so that msgfile_tell reports true file offsets.
    // A descriptor that cannot tell its offset counts from 0.
    entry->position = _tell(descriptor) < 0 ? 0 : _tell(descriptor);
    return slot;
}

int msgfile_close(msgfile_handle handle) {
    msgfile_entry* entry = entry_of(handle);
    if (!entry) return 0;
    if (entry->state & MSGFILE_PLAIN) {
        if (!(entry->state & MSGFILE_CALLERS_DESCRIPTOR)) counted_close(entry->descriptor);
    } else if (entry->module->close_message) {
        entry->module->close_message(entry->module_message);
    }
    // Deleted after the close above, since Windows normally refuses to delete a file while the C
    // runtime holds it open.
    if ((entry->state & MSGFILE_DELETE_FILE) && entry->path) DeleteFileA(entry->path);
    release_entry(handle);
    return 1;
}

// A line too long for the buffer is cut and its rest dropped: with size 5, "abcdefg" gives "abcd"
// and the next call starts on the following line. An empty line is a valid result; only null means
// the end.
char* msgfile_read_line(char* buffer, int size, msgfile_handle handle) {
    msgfile_entry* entry = entry_of(handle);
    if (!entry || !buffer || size < 1) return nullptr;
    buffer[0] = '\0';
    if ((entry->state & MSGFILE_AT_END) && entry->buffer_position >= entry->buffered) return nullptr;
    int stored = 0;
    bool keep_lf = !(entry->open_flags & MSGFILE_LINES_WITHOUT_LF);
    for (;;) {
        int c = next_char(entry);
        if (c < 0) break;
        if (c == '\n') {
            if (keep_lf && stored < size - 1) buffer[stored++] = '\n';
            buffer[stored] = '\0';
            return buffer;
        }
        if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    // A last line without a line end is still returned if it has any characters.
    return stored ? buffer : nullptr;
}

// Returns characters as signed values, so 0xE4 comes back as -28. 0xFF is the exception and stays
// 255, because -1 means the end or a closed handle.
int msgfile_getc(msgfile_handle handle) {
    if (handle < 1) return 0;
    msgfile_entry* entry = entry_of(handle);
    if (!entry) return -1;
    int c = next_char(entry);
    if (c < 0) return -1;
    if (c == 0xFF) return 255;
    return static_cast<signed char>(c);
}

// The character argument is ignored: the reader steps back one byte in its buffer. After a CR LF
// that lands on the LF, which is read again as one '\n'.
void msgfile_ungetc(int, msgfile_handle handle) {
    msgfile_entry* entry = entry_of(handle);
    if (entry && entry->buffer_position > 0) {
        --entry->buffer_position;
        entry->state &= ~MSGFILE_AT_END;
    }
}

int msgfile_read(msgfile_handle handle, void* buffer, int count) {
    msgfile_entry* entry = entry_of(handle);
    if (!entry || !buffer) return -1;
    int got = raw_read(entry, buffer, count);
    // The end and a read error both give 0; -1 is kept for a bad handle or a null buffer.
    return got < 0 ? 0 : got;
}

int32_t msgfile_tell(msgfile_handle handle) {
    msgfile_entry* entry = entry_of(handle);
    if (!entry) return 0;
    // For example, with position 8192, 4096 bytes buffered and 100 of them used, the next
    // character is at 4196.
    return entry->position - entry->buffered + entry->buffer_position;
}

int msgfile_seek(msgfile_handle handle, int32_t position) {
    msgfile_entry* entry = entry_of(handle);
    if (!entry || position < 0) return 0;
    if (!(entry->state & MSGFILE_PLAIN) && !entry->module->seek) return 0;
    entry->state &= ~MSGFILE_AT_END;
    int32_t start = entry->position - entry->buffered;
    // A target inside the buffer needs no read: if it holds 4096 to 8191, seeking to 5000 sets
    // buffer_position to 904 and returns 1. A real seek returns 2, so callers should test for
    // nonzero.
    if (position >= start && position < entry->position) {
        entry->buffer_position = position - start;
        return 1;
    }
    if (entry->state & MSGFILE_PLAIN) {
        if (_lseek(entry->descriptor, position, SEEK_SET) < 0) return 0;
    } else if (!entry->module->seek(entry->module_message, position)) {
        return 0;
    }
    entry->position = position;
    entry->buffered = 0;
    entry->buffer_position = 0;
    // The result is not checked: seeking to the very end succeeds, and the end state shows at the
    // next read.
    fill_buffer(entry);
    return 2;
}

// Joins a folded header into one line: "Subject: a", a line end and " b" give "Subject: a b". The
// line end is dropped and the first blank kept. 0 means the empty line after the header, the end
// of the text or a bad argument.
int msgfile_read_header_line(msgfile_handle handle, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    int stored = 0;
    buffer[0] = '\0';
    if (!entry_of(handle)) return 0;
    for (;;) {
        int c = msgfile_getc(handle);
        if (c == -1) break;
        if (c == '\n') {
            if (stored == 0) break;  // the empty line that ends the header
            int next = msgfile_getc(handle);
            if (next == ' ' || next == '\t') {
                c = next;
            } else {
                // The first character of the next line is put back. If that is the empty line
                // ending the header, the next call reads it and returns 0.
                if (next != -1) msgfile_ungetc(next, handle);
                break;
            }
        }
        if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return stored;
}

char* msgfile_find_header(msgfile_handle handle, const char* field, char* buffer, int size) {
    // Each search starts again at the beginning, so the handle's earlier position is lost.
    if (!field || !buffer || size < 2 || !msgfile_seek(handle, 0)) return nullptr;
    size_t name_length = strlen(field);
    while (msgfile_read_header_line(handle, buffer, size) > 0) {
        // A prefix test ignoring case, so field should include the colon: "To" alone would also
        // match "Topic: x".
        if (_strnicmp(buffer, field, name_length) != 0) continue;
        if (strstr(buffer, "=?")) {
            char decoded[1024];
            // Decoding works from a copy cut to 1023 characters. If the copy cannot be made or the
            // decoder does not return 1, the raw text stays in the buffer.
            char* source = static_cast<char*>(tracked_malloc(size, kBufferId));
            if (source) {
                lstrcpynA(source, buffer, size < 1024 ? size : 1024);
                if (decode_encoded_words(decoded, sizeof decoded - 1, source, 0) == 1)
                    lstrcpynA(buffer, decoded, size);
                tracked_free(source);
            }
        }
        return header_value_start(buffer);
    }
    return nullptr;
}

char* message_find_header(message_summary* summary, const char* field, char* buffer, int size) {
    msgfile_handle handle = msgfile_open_message(summary, 0x01);
    if (handle <= 0) return nullptr;
    char* value = msgfile_find_header(handle, field, buffer, size);
    msgfile_close(handle);
    return value;
}

// Copies from the handle's current position to the end, without rewinding first. With
// MSGFILE_SAVE_BODY_ONLY, "A: 1", an empty line and "Hi" write only "Hi" and a line end.
int msgfile_save_to_file(msgfile_handle handle, const char* path, int flags) {
    if (!entry_of(handle) || !path) return 0;
    FILE* out = counted_fopen(path, (flags & MSGFILE_SAVE_APPEND) ? "a" : "w");
    if (!out) return 0;
    // Byte by byte rather than line by line, so that no line is ever cut.
    bool in_header = (flags & MSGFILE_SAVE_BODY_ONLY) != 0;
    // True at the start, so a text whose first line is empty has no header and its body begins
    // right after that line.
    bool line_empty = true;
    bool ok = true;
    for (int c; ok && (c = msgfile_getc(handle)) != -1;) {
        if (in_header) {
            if (c == '\n') {
                if (line_empty) in_header = false;
                line_empty = true;
            } else {
                line_empty = false;
            }
            continue;
        }
        ok = fputc(c & 0xFF, out) != EOF;
        line_empty = c == '\n';
    }
    // Completes a last line that had no line end. Nothing is added to an empty text, or when the
    // body was never reached.
    if (ok && !in_header && !line_empty) ok = fputc('\n', out) != EOF;
    // Buffered output may reach the disk only now, so a failed close counts as a failed save.
    if (counted_fclose(out) != 0) ok = false;
    return ok ? 1 : 0;
}

int message_save_to_file(message_summary* summary, const char* path, int flags) {
    msgfile_handle handle = msgfile_open_message(summary, MSGFILE_LINES_WITHOUT_LF);
    if (handle <= 0) return 0;
    int result = msgfile_save_to_file(handle, path, flags);
    msgfile_close(handle);
    // A partial new file is removed, but with MSGFILE_SAVE_APPEND the file may hold earlier
    // content and is kept.
    if (!result && !(flags & MSGFILE_SAVE_APPEND) && path) DeleteFileA(path);
    return result;
}

int msgfile_is_new_mail(msgfile_handle handle) {
    msgfile_entry* entry = entry_of(handle);
    if (!entry || (entry->state & MSGFILE_PLAIN) || !entry->summary) return 0;
    return (entry->summary->flags2 & MSG2_IN_NEW_MAIL_FOLDER) ? 1 : 0;
}

// Slots still being set up are counted as well, because the claim marker is not null.
int msgfile_open_count() {
    int count = 0;
    for (int i = 1; i <= MSGFILE_MAX_HANDLES; ++i)
        if (g_entries[i]) ++count;
    return count;
}

// For lines of any length. The '\n' is kept whatever the open flags say, so a result without one
// is the unfinished last line; false means that nothing was left.
bool msgfile_read_whole_line(msgfile_handle handle, std::string& line) {
    line.clear();
    msgfile_entry* entry = entry_of(handle);
    if (!entry) return false;
    for (;;) {
        int c = next_char(entry);
        if (c < 0) break;
        line += static_cast<char>(c);
        if (c == '\n') return true;
    }
    return !line.empty();
}
