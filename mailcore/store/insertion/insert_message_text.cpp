/*
 * Changes a message's text by copying the message file around the bodies it replaces. The part
 * list is searched for the first text part; each chosen body is decoded to a temporary file,
 * changed by insert_text_into_part and encoded again by reencode_part_file. Only then is the
 * output written, untouched bytes alternating with new bodies. The offsets in body_start and
 * body_end, found while the message handle is open, steer that copy, so the changed parts must be
 * held in file order.
 */
#include "mailcore/store/insertion/insert_message_text.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/parts/part_files.h"
#include "mailcore/store/parts/part_lines.h"

namespace {

constexpr int kHeadKept = 1024;
constexpr size_t kCopyBlock = 16384;

// One part that is changed: where its body lies and the file that replaces
// the body.
struct changed_part {
    const message_part* part = nullptr;
    list_node* node = nullptr;
    // Empty until a name is made, which tells ~temp_files there is nothing to delete.
    // reencode_part_file may put another path here.
    char file[MAX_PATH] = {};
    int32_t body_start = 0;
    int32_t body_end = 0;  // where the boundary line after the body begins (the file's end for none)
};

// Temporary files of one insertion, deleted on every road out.
struct temp_files {
    // Two are enough: the first text part and the one right after it in a multipart/alternative.
    changed_part parts[2];
    char result[MAX_PATH] = {};
    ~temp_files() {
        for (const changed_part& p : parts)
            if (p.file[0]) DeleteFileA(p.file);
        if (result[0]) DeleteFileA(result);
    }
};

// The position of the next line (from the current position) that is a line
// of the boundary; the end of the file when there is none.
int32_t find_boundary_line(msgfile_handle handle, const char* boundary) {
    char head[kHeadKept];
    part_line line;
    for (;;) {
        // Taken before the read, so the result is where the boundary line begins, not where it
        // ends.
        int32_t at = msgfile_tell(handle);
        if (!read_part_line(handle, head, sizeof head, &line)) return at;
        if (boundary && match_boundary_line(boundary, head)) return at;
        // A line may be longer than head. Without this the next read would start inside it, and
        // its tail could be taken for a boundary line.
        skip_rest_of_line(handle, &line);
    }
}

// Bytes [from, to) of the message file as they are; to -1 for the end.
bool copy_bytes(FILE* source, int32_t from, int32_t to, FILE* output) {
    if (fseek(source, from, SEEK_SET) != 0) return false;
    char block[kCopyBlock];
    // To the end of the file, left starts so large that only a read of nothing stops the loop. For
    // 100 to 20000 it is 19900, copied as 16384 and then 3516 bytes.
    for (int64_t left = to < 0 ? INT64_MAX : to - from; left > 0;) {
        size_t want = left < static_cast<int64_t>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
        size_t got = fread(block, 1, want, source);
        // Nothing more to read is success only for a copy to the end; in a bounded range the file
        // was too short.
        if (got == 0) return to < 0 && !ferror(source);
        if (fwrite(block, 1, got, output) != got) return false;
        left -= static_cast<int64_t>(got);
    }
    return true;
}

// The message's own line end: CR LF when its first line has one.
const char* message_line_end(const char* message_path) {
    FILE* input = counted_fopen(message_path, "rb");
    if (!input) return "\r\n";
    int c, previous = 0;
    while ((c = fgetc(input)) != EOF && c != '\n') previous = c;
    counted_fclose(input);
    // A file without any LF gets CR LF. previous starts at 0, so an empty first line ended by a
    // bare LF gives LF.
    return c == '\n' && previous != '\r' ? "\n" : "\r\n";
}

// The new body, every line ended by the message's line end.
bool write_body(const char* path, const char* line_end, FILE* output) {
    FILE* input = counted_fopen(path, "rb");
    if (!input) return false;
    int c;
    bool line_open = false;
    while ((c = fgetc(input)) != EOF) {
        // CR is a line end only together with LF; a lone CR is kept and the character after it is
        // pushed back. With LF as line end, "a CR LF b CR c" becomes "a LF b CR c LF".
        if (c == '\r') {
            int next = fgetc(input);
            if (next != '\n') {
                fputc('\r', output);
                if (next == EOF) break;
                ungetc(next, input);
                line_open = true;
                continue;
            }
            c = '\n';
        }
        if (c == '\n') {
            fputs(line_end, output);
            line_open = false;
        } else {
            fputc(c, output);
            line_open = true;
        }
    }
    // The boundary line copied next must start on a line of its own.
    if (line_open) fputs(line_end, output);
    counted_fclose(input);
    return true;
}

}  // namespace

int insert_message_text(const char* output_path, const char* message_path, const char* text_file,
                        const char* html_file, int flags) {
    if (!message_path || !text_file) return -1;
    msgfile_handle handle = msgfile_open(message_path, 0);
    if (handle <= 0) return -1;
    list_header parts;
    if (!parse_message_parts(handle, &parts)) {
        dlist_clear(&parts);
        msgfile_close(handle);
        return -1;
    }
    temp_files temps;
    int count = 0;
    bool alternative = false;
    // Once a text part is taken, count ends the loop. alternative stays set from any
    // multipart/alternative met on the way.
    for (list_node* node = parts.first; node && !count; node = node->next) {
        const message_part* part = node_part(node);
        if (part->type == PART_MULTIPART) {
            if (part->subtype == PART_ALTERNATIVE) alternative = true;
        } else if (part->type == PART_MESSAGE) {
            break;
        } else if (part->type == PART_TEXT) {
            temps.parts[count].part = part;
            temps.parts[count++].node = node;
            const message_part* next = node_part(node->next);
            if (alternative && next && next->type == PART_TEXT && next->level == part->level) {
                temps.parts[count].part = next;
                temps.parts[count++].node = node->next;
            }
        }
    }
    int result = 0;
    if (count) {
        result = -1;
        bool ok = true;
        for (int i = 0; ok && i < count; ++i) {
            changed_part& changed = temps.parts[i];
            const std::string end_boundary = part_end_boundary(handle, changed.node);
            changed.body_start = static_cast<int32_t>(changed.part->start + changed.part->header_bytes);
            // Extraction reads through the same handle, so the second seek returns to the body,
            // from where find_boundary_line searches.
            ok = msgfile_seek(handle, changed.body_start) && make_temp_file_name(changed.file, sizeof changed.file) &&
                 extract_part_to_file(handle, changed.node, changed.file, EXTRACT_NO_CHARSET) &&
                 msgfile_seek(handle, changed.body_start);
            if (ok)
                changed.body_end =
                    find_boundary_line(handle, end_boundary.empty() ? nullptr : end_boundary.c_str());
            // The fragment goes into decoded text, so insertion has to come before encoding.
            ok = ok && insert_text_into_part(changed.part, changed.file, text_file, html_file, flags) &&
                 reencode_part_file(changed.part, changed.file);
        }
        const char* target = output_path;
        if (ok && !target) {
            ok = make_temp_file_name(temps.result, sizeof temps.result) != 0;
            target = temps.result;
        }
        // Closed before the message is read as a plain file and perhaps replaced; the zero keeps
        // the close at the end from running a second time.
        msgfile_close(handle);
        handle = 0;
        FILE* source = ok ? counted_fopen(message_path, "rb") : nullptr;
        FILE* output = source ? counted_fopen(target, "wb") : nullptr;
        if (output) {
            const char* line_end = message_line_end(message_path);
            int32_t position = 0;
            for (int i = 0; ok && i < count; ++i) {
                // With a first body at 500 to 900 and a second at 1000 to 1500, this copies 0 to
                // 499, then the new body, then 900 to 999 and the second new body; the copy after
                // the loop starts at 1500.
                ok = copy_bytes(source, position, temps.parts[i].body_start, output) &&
                     write_body(temps.parts[i].file, line_end, output);
                position = temps.parts[i].body_end;
            }
            // The rest of the message, from the boundary line after the last
            // changed body (nothing after the body of a single part).
            ok = ok && copy_bytes(source, position, -1, output);
            // write_body does not report failed writes, so the stream's error flag is asked here,
            // before the close discards it.
            ok = !ferror(output) && ok;
            if (counted_fclose(output) != 0) ok = false;
            if (!ok) DeleteFileA(target);
        } else {
            ok = false;
        }
        if (source) counted_fclose(source);
        if (ok && !output_path) ok = copy_file(message_path, temps.result) == 1;
        if (ok) result = 1;
    }
    if (handle > 0) msgfile_close(handle);
    // The part and node pointers in temps lead into this list, so it is cleared only after their
    // last use.
    dlist_clear(&parts);
    return result;
}
