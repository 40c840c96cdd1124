/*
 * Copies one MIME part of an open message to a file, undoing its transfer encoding and translating
 * the charset of text. The boundaries that can end the part are collected first, then headers are
 * copied if wanted, and the seek to the body comes after both because copying headers moves the
 * handle. The output is opened as binary, so headers and bodies copied line by line get their CR
 * LF written explicitly.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/enclosures/uuencode.h"
#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/mime/charset_tables.h"
#include "mailcore/store/mime/quoted_printable.h"
#include "mailcore/store/parts/part_files.h"
#include "mailcore/store/parts/part_lines.h"

namespace {

constexpr int kHeadKept = 1024;

// The message's header without its Content- lines and their continuations.
void copy_outer_header(msgfile_handle handle, FILE* output) {
    msgfile_seek(handle, 0);
    char head[kHeadKept];
    bool skipping = false;
    part_line line;
    // The empty line that ends the header is not written, as the part's own header follows and
    // continues it.
    while (read_part_line(handle, head, sizeof head, &line) && !line.empty()) {
        // A continuation line starts with a blank or tab and leaves skipping as it was, so it is
        // kept or dropped with its field.
        if (head[0] != ' ' && head[0] != '\t') skipping = _strnicmp(head, "Content-", 8) == 0;
        if (skipping) {
            skip_rest_of_line(handle, &line);
        } else {
            fwrite(head, 1, line.kept, output);
            copy_rest_of_line(handle, &line, output);
            fputs("\r\n", output);
        }
    }
}

// The part's own header, unchanged, each line ended by CR LF.
void copy_part_header(msgfile_handle handle, const message_part& part, FILE* output) {
    msgfile_seek(handle, static_cast<int32_t>(part.start));
    char head[kHeadKept];
    part_line line;
    while (msgfile_tell(handle) < static_cast<int32_t>(part.start + part.header_bytes) &&
           read_part_line(handle, head, sizeof head, &line)) {
        fwrite(head, 1, line.kept, output);
        copy_rest_of_line(handle, &line, output);
        fputs("\r\n", output);
    }
}

// Lines up to a boundary line, each ended by CR LF. The line break before
// the boundary line belongs to the boundary, not to the part (as every MIME
// reader counts it), so a line's end is written only once the next line
// shows that the part goes on.
void copy_lines(msgfile_handle handle, FILE* output, const std::vector<std::string>& boundaries,
                const unsigned char* table, bool first_paragraph) {
    char head[kHeadKept];
    part_line line;
    bool line_end_pending = false;
    while (read_part_line(handle, head, sizeof head, &line)) {
        for (const std::string& boundary : boundaries)
            if (match_boundary_line(boundary.c_str(), head)) return;
        // Lines "a" and "--b" give "a" without a line end, since the return above drops the
        // pending one.
        if (line_end_pending) fputs("\r\n", output);
        for (int i = 0; i < line.kept; ++i) fputc(map_charset_byte(table, static_cast<unsigned char>(head[i])), output);
        copy_rest_of_line(handle, &line, output, table);
        line_end_pending = line.line_feed;
        // The empty line itself is kept: "a", "", "b" gives "a" and two line ends, the second
        // written after the loop.
        if (first_paragraph && line.kept == 0) break;
    }
    if (line_end_pending) fputs("\r\n", output);
}

}  // namespace

std::vector<std::string> part_end_boundaries(msgfile_handle handle, list_node* node) {
    std::vector<std::string> out;
    const message_part* part = node_part(node);
    if (!part) return out;
    int32_t level = part->level;
    for (list_node* before = node->prev; before && level > 0; before = before->prev) {
        const message_part* candidate = node_part(before);
        // Going back, the first part with a lower level is the parent, and lowering level each
        // time leads to the next ancestor; siblings are passed over. For a part at level 2 inside
        // multiparts at levels 1 and 0, the list holds the inner boundary, then the outer.
        if (candidate->level >= level) continue;
        level = candidate->level;
        // An embedded message lowers the level too but has no boundary to add.
        if (candidate->type == PART_MULTIPART && candidate->boundary[0])
            out.push_back(multipart_boundary(handle, *candidate));
    }
    return out;
}

std::string part_end_boundary(msgfile_handle handle, list_node* node) {
    std::vector<std::string> boundaries = part_end_boundaries(handle, node);
    return boundaries.empty() ? std::string() : boundaries.front();
}

int extract_part_to_file(msgfile_handle handle, list_node* node, const char* output_path, int flags) {
    const message_part* part = node_part(node);
    if (!part || !output_path) return 0;
    FILE* output = counted_fopen(output_path, "wb");
    if (!output) return 0;
    const std::vector<std::string> end_boundaries = part_end_boundaries(handle, node);
    // Points into end_boundaries, which must therefore outlive the decoding.
    const char* boundary = end_boundaries.empty() ? nullptr : end_boundaries.front().c_str();
    const bool message_part_itself = part->type == PART_MESSAGE;
    if (flags & EXTRACT_WITH_HEADER) {
        // An embedded message brings its own header in its body, so the outer one is not put
        // before it.
        if (!message_part_itself) copy_outer_header(handle, output);
        copy_part_header(handle, *part, output);
    }
    msgfile_seek(handle, static_cast<int32_t>(part->start + part->header_bytes));
    // Only text gets a table; translating the bytes of an image or a program would corrupt them.
    const unsigned char* table =
        part->type == PART_TEXT && !(flags & EXTRACT_NO_CHARSET) ? charset_table(part->charset) : nullptr;
    switch (part->encoding) {
    case PART_QUOTED_PRINTABLE: qp_decode_stream(handle, output, table, boundary); break;
    case PART_BASE64: base64_decode_stream(handle, output, table, boundary); break;
    case PART_BINHEX: binhex_decode_to_stream(handle, output); break;
    case PART_UUENCODE: uudecode_to_stream(handle, output); break;
    default:
        // With every enclosing boundary tested, a part whose multipart lacks its closing line
        // still ends at an outer one.
        copy_lines(handle, output, end_boundaries, part->encoding == PART_8BIT ? table : nullptr,
                   (flags & EXTRACT_FIRST_PARAGRAPH) != 0);
        break;
    }
    bool written = !ferror(output);
    // A partly written file is deleted rather than left behind as if it were the whole part.
    if (counted_fclose(output) != 0 || !written) {
        DeleteFileA(output_path);
        return 0;
    }
    return 1;
}
