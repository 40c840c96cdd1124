/*
 * Copies one part of a multipart message into a file of its own and attaches that file as a
 * folder. The part is found by counting boundary lines up to the child's ordinal, so the child
 * record and the boundary must come from the same message. An ordinary part gets the outer
 * message's header in front, while an embedded message keeps its own. The caller's summary is then
 * adjusted to the part and handed to the attach, which is the last step.
 */
#include "mailcore/store/mime/extract_part.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/enclosures/enclosure_names.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/headers/file_space.h"
#include "mailcore/store/mime/boundary.h"
#include "common/text/text_lines.h"

namespace {

constexpr int kNameTries = 10;
constexpr int32_t kTextEnriched = 1, kTextHtml = 2, kTextRtf = 3, kMultipartAlternative = 1;

// A "<random>.ZF$" that names no file yet; false after kNameTries clashes.
bool make_part_file_name(std::string& path) {
    char directory[MAX_PATH];
    get_scratch_directory(directory, sizeof directory);
    if (!directory[0]) lstrcpynA(directory, base_directory(), sizeof directory);
    // A name counts as free when its attributes cannot be read. A path that cannot be joined fails
    // at once instead of using up the tries.
    for (int i = 0; i < kNameTries; ++i) {
        char hex[16], name[32], full[MAX_PATH];
        make_random_hex_name(hex, sizeof hex);
        snprintf(name, sizeof name, "%s.ZF$", hex);
        if (!join_path(full, sizeof full, directory, name)) return false;
        if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) {
            path = full;
            return true;
        }
    }
    return false;
}

// Any nonzero match counts, whichever kind of boundary line it is.
bool is_boundary(const char* boundary, const std::string& line) { return match_boundary_line(boundary, line.c_str()) != 0; }

// Copies the part from the message to the output.
void copy_part(msgfile_handle handle, FILE* output, const mime_header_record* child, const char* boundary) {
    bool message_child = child->type == MIME_MESSAGE;
    std::string line;
    // The message's header, without its Content- lines and their
    // continuations, and without the empty line: the part's own header
    // follows it.
    bool skipping = false;
    while (msgfile_read_whole_line(handle, line) && line != "\n") {
        // Only a line that starts a field changes the decision; an indented one inherits it. A
        // boundary parameter on its own indented line therefore goes away together with its
        // Content-Type line.
        if (line[0] != ' ' && line[0] != '\t') skipping = _strnicmp(line.c_str(), "Content-", 8) == 0;
        if (!message_child && !skipping) fputs(line.c_str(), output);
    }
    // Ordinals start at 0 and the first boundary line opens part 0, hence the start at -1: ordinal
    // 2 stops after the third boundary line.
    for (int seen = -1; seen < child->ordinal;) {
        if (!msgfile_read_whole_line(handle, line)) return;
        if (is_boundary(boundary, line)) ++seen;
    }
    // Skips the part's own header and its empty line, so that the file begins with the header of
    // the embedded message.
    if (message_child)
        while (msgfile_read_whole_line(handle, line) && line != "\n") {}
    while (msgfile_read_whole_line(handle, line) && !is_boundary(boundary, line)) fputs(line.c_str(), output);
}

// The summary arrives describing the whole message. An embedded message replaces sender, subject,
// dates and flags with its own; another part keeps them and changes only flag bits. Both end up
// marked as read.
void set_flags_from_child(message_summary* summary, const mime_header_record* child) {
    if (child->type == MIME_MESSAGE) {
        const message_summary& embedded = child->embedded;
        memcpy(summary->from, embedded.from, sizeof summary->from);
        memcpy(summary->subject, embedded.subject, sizeof summary->subject);
        summary->local_date = embedded.local_date;
        summary->written_date = embedded.written_date;
        summary->flags = embedded.flags;
        summary->flags2 = embedded.flags2;
    } else {
        // These two bits describe the outer structure, so they are cleared and set again only if
        // the child is itself a multipart.
        summary->flags &= ~(MSG_MULTIPART | MSG_ALTERNATIVE);
        if (child->type == MIME_MULTIPART) {
            summary->flags |= MSG_MULTIPART;
            if (child->subtype == kMultipartAlternative) summary->flags |= MSG_ALTERNATIVE;
        } else if (child->type == MIME_TEXT) {
            if (child->subtype == kTextHtml) summary->flags |= MSG_HTML;
            if (child->subtype == kTextEnriched) summary->flags |= MSG_ENRICHED;
            if (child->subtype == kTextRtf) summary->flags |= MSG_RTF;
        }
    }
    summary->flags |= MSG_READ;
}

}  // namespace

int extract_part_as_message(message_summary* summary, const char* path, const char* message_path,
                            const mime_header_record* child, const char* boundary) {
    if (!summary || !message_path || !child || !boundary || !*boundary) return 0;
    std::string output_path = path ? path : "";
    if (output_path.empty() && !make_part_file_name(output_path)) return 0;

    msgfile_handle handle = msgfile_open(message_path, 0);
    if (handle <= 0) return 0;
    FILE* output = counted_fopen(output_path.c_str(), "w");
    if (!output) {
        msgfile_close(handle);
        return 0;
    }
    copy_part(handle, output, child, boundary);
    msgfile_close(handle);
    // A failed close can mean an incomplete part, so the file is removed, even when the caller
    // chose its name.
    if (counted_fclose(output) != 0) {
        DeleteFileA(output_path.c_str());
        return 0;
    }

    int32_t length = file_size_of(output_path.c_str());
    // A file of 1000 bytes gives 1008; a negative length counts as 0.
    summary->size = static_cast<uint32_t>(length < 0 ? 0 : length) + 8;
    const char* name = file_name_part(output_path.c_str());
    lstrcpynA(summary->file_name, name, sizeof summary->file_name);
    lstrcpynA(summary->id, name, sizeof summary->id);
    set_flags_from_child(summary, child);
    // The attach comes after every summary field is filled in. If it fails, no detach will remove
    // the file, so it is deleted here.
    if (!single_file_folder_attach(summary, output_path.c_str(), SINGLE_FILE_DELETE_ON_DETACH | SINGLE_FILE_DETACH_ON_RELEASE)) {
        DeleteFileA(output_path.c_str());
        return 0;
    }
    return 1;
}
