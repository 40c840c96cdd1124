// Writing a message's store state (X-ZFFLAGS and, on request, the display
// From and Subject) into its new-mail file. The header is copied byte for
// byte except the store's own lines, the new lines go just before the empty
// line that ends the header, and the body is copied in blocks. The new file
// is written under a temporary name (never *.CNM, so no listing sees it) and
// replaces the message file in one rename, so the message keeps its name and
// a failure at any point leaves the old file as it was. Lines of any length,
// NUL bytes included, pass through unchanged in bounded memory.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "common/files/file_replace.h"
#include "mailcore/store/formats/new_mail/new_mail_internal.h"
#include "mailcore/store/formats/new_mail/new_mail_module.h"
#include "mailcore/store/headers/file_space.h"

namespace {

constexpr size_t kChunk = 2048;

// Up to size bytes of one line, through its LF when it has one. The count
// read; 0 at the end.
size_t read_line_piece(FILE* stream, char* buffer, size_t size) {
    size_t count = 0;
    while (count < size) {
        int c = getc(stream);
        if (c == EOF) break;
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return count;
}

bool starts_with_nocase(const char* text, size_t length, const char* prefix) {
    size_t n = strlen(prefix);
    return length >= n && _strnicmp(text, prefix, n) == 0;
}

bool is_empty_line(const char* text, size_t length) {
    return (length == 1 && text[0] == '\n') || (length == 2 && text[0] == '\r' && text[1] == '\n');
}

bool put(FILE* stream, const char* text, size_t length) { return fwrite(text, 1, length, stream) == length; }

bool put_line(FILE* stream, const char* name, const char* value) {
    char line[160];
    int length = snprintf(line, sizeof line, "%s: %s\r\n", name, value);
    return length > 0 && put(stream, line, static_cast<size_t>(length));
}

template <size_t N>
void text_of(const char (&field)[N], char* out) {
    memcpy(out, field, N);
    out[N] = '\0';
}

bool write_store_lines(FILE* out, int options, const message_summary* summary) {
    if (options & NEW_MAIL_UPDATE_DISPLAY_TEXTS) {
        char from[sizeof summary->from + 1], subject[sizeof summary->subject + 1];
        text_of(summary->from, from);
        text_of(summary->subject, subject);
        if (!put_line(out, "X-ZFDFROM", from) || !put_line(out, "X-ZFDSUBJECT", subject)) return false;
    }
    char id[sizeof summary->id + 1];
    text_of(summary->id, id);
    char line[128];
    int length = snprintf(line, sizeof line, "X-ZFFLAGS: %ld %d %ld %s\r\n", static_cast<long>(summary->flags),
                          static_cast<int>(summary->colour), static_cast<long>(summary->flags2), id);
    return length > 0 && put(out, line, static_cast<size_t>(length));
}

// Copies the message with the store's lines replaced; false on a read or
// write error.
bool copy_with_store_lines(FILE* in, FILE* out, int options, const message_summary* summary) {
    char piece[kChunk];
    bool at_line_start = true;
    bool dropping = false;
    size_t length;
    while ((length = read_line_piece(in, piece, sizeof piece)) > 0) {
        if (at_line_start) {
            if (is_empty_line(piece, length)) {
                if (!write_store_lines(out, options, summary) || !put(out, piece, length)) return false;
                size_t block;
                while ((block = fread(piece, 1, sizeof piece, in)) > 0)
                    if (!put(out, piece, block)) return false;
                return !ferror(in);
            }
            bool continuation = piece[0] == ' ' || piece[0] == '\t';
            if (!continuation) {
                dropping = starts_with_nocase(piece, length, "X-ZFFLAGS") ||
                           ((options & NEW_MAIL_UPDATE_DISPLAY_TEXTS) &&
                            (starts_with_nocase(piece, length, "X-ZFDFROM") ||
                             starts_with_nocase(piece, length, "X-ZFDSUBJECT")));
            }
        }
        if (!dropping && !put(out, piece, length)) return false;
        at_line_start = piece[length - 1] == '\n';
    }
    // All header and no empty line: the file is copied without a new line.
    return !ferror(in);
}

}  // namespace

int16_t fpln_update_message(int options, void* instance, folder_record*, message_summary* summary) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self || !summary) return 0;
    char id[sizeof summary->id + 1], path[MAX_PATH];
    summary_id_text(summary, id, sizeof id);
    if (!id[0] || strpbrk(id, "\\/:") || !new_mail_path(self, id, path, sizeof path)) return 0;
    FILE* in = counted_fopen(path, "rb");
    if (!in) return 0;
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "wb")) {
        counted_fclose(in);
        return 0;
    }
    bool copied = copy_with_store_lines(in, replacement.stream, options, summary);
    counted_fclose(in);
    if (!copied) {
        abandon_file_replacement(&replacement);
        return 0;
    }
    if (!commit_file_replacement(&replacement)) return 0;
    int32_t size = file_size_of(path);
    if (size >= 0) summary->size = static_cast<uint32_t>(size);
    return 1;
}
