/*
 * Writes a copy of a message in which one part is replaced by a short notice or left out; the
 * message itself is only read. The copy runs in file order: the lines before the part, the notice
 * if wanted, a skip over the part to the next line of its boundary, then the remaining lines. The
 * result is 1 on success, -1 when the part does not follow a boundary line at its recorded
 * position, and 0 for missing arguments or a file that cannot be opened or written.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/parts/part_files.h"
#include "mailcore/store/parts/part_lines.h"

namespace {

constexpr int kHeadKept = 1024;

const char* or_none(const char* text) { return text && *text ? text : "(None)"; }

void write_line(FILE* output, const char* head, msgfile_handle handle, part_line* line) {
    fwrite(head, 1, static_cast<size_t>(line->kept), output);
    copy_rest_of_line(handle, line, output);
    fputc('\n', output);
}

}  // namespace

int delete_message_part(const char* message_path, list_node* node, const char* output_path, int flags) {
    const message_part* part = node_part(node);
    if (!part || !message_path || !output_path) return 0;
    msgfile_handle handle = msgfile_open(message_path, 0);
    if (handle <= 0) return 0;
    const std::string end_boundary = part_end_boundary(handle, node);
    const char* boundary = end_boundary.empty() ? nullptr : end_boundary.c_str();
    // Text mode: each line ends as the system writes message files.
    FILE* output = counted_fopen(output_path, "w");
    if (!output) {
        msgfile_close(handle);
        return 0;
    }
    const int32_t start = static_cast<int32_t>(part->start);
    char head[kHeadKept];
    char previous[kHeadKept] = "";
    part_line line;
    bool found = false;
    // Up to the part, which must start right after its boundary line; that
    // line is held back so that a silent removal of the last part can
    // close the multipart with it.
    bool holding = false;
    part_line held{};
    // A held line is written only once another line before the part has been read, so after the
    // loop previous is the line just before the part.
    while (msgfile_tell(handle) < start && read_part_line(handle, head, sizeof head, &line)) {
        if (holding) {
            fwrite(previous, 1, static_cast<size_t>(held.kept), output);
            fputc('\n', output);
        }
        // previous has room only for the kept start of a line, so a longer one goes straight out
        // and is not held.
        if (line.more) {
            write_line(output, head, handle, &line);
            holding = false;
            previous[0] = '\0';
            continue;
        }
        memcpy(previous, head, static_cast<size_t>(line.kept) + 1);
        held = line;
        holding = true;
    }
    // The part must begin exactly where a line ended. A part without an enclosing multipart has no
    // boundary and gives -1.
    found = msgfile_tell(handle) == start && holding && previous[0] == '-' && boundary;
    int result = -1;
    if (found) {
        if (flags & DELETE_PART_SILENTLY) {
            fputs(previous, output);
        } else {
            fprintf(output, "%s\n\n", previous);
            fprintf(output,
                    "Content-description: Deleted section\n\n"
                    "This section of the message has been deleted by the mail system -\n"
                    "it originally contained the following data:\n\n"
                    "   Content type:         %s/%s\n"
                    "   Content description:  %s\n"
                    "   Filename:             %s\n\n",
                    part->type_name, part->subtype_name, or_none(part->description), or_none(part->file_name));
        }
        // Skip the part up to the next line of its boundary.
        int match = BOUNDARY_NONE;
        // The boundary is that of the nearest enclosing multipart, so boundary lines of multiparts
        // inside the part are skipped with it.
        while (read_part_line(handle, head, sizeof head, &line)) {
            match = match_boundary_line(boundary, head);
            if (match != BOUNDARY_NONE) break;
            skip_rest_of_line(handle, &line);
        }
        // The held line takes the place of the one just found: with "--b" held, finding "--b--"
        // adds "--" and closes the multipart, while finding "--b" leaves a single separator.
        if (flags & DELETE_PART_SILENTLY) {
            if (match == BOUNDARY_CLOSING) fputs("--", output);
            fputc('\n', output);
        } else if (match != BOUNDARY_NONE) {
            write_line(output, head, handle, &line);
        }
        while (read_part_line(handle, head, sizeof head, &line)) write_line(output, head, handle, &line);
        result = 1;
    }
    msgfile_close(handle);
    // Read while the stream still exists; the close can fail as well when it writes out buffered
    // bytes.
    bool written = !ferror(output);
    if (counted_fclose(output) != 0 || !written) result = result == 1 ? 0 : result;
    if (result != 1) DeleteFileA(output_path);
    return result;
}
