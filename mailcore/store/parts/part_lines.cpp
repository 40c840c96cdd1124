/*
 * Splits the reading of a line in two: read_part_line fills the caller's buffer, and while the
 * record says more, copy_rest_of_line or skip_rest_of_line has to consume the tail before the next
 * read, or that tail would be taken for a new line. The functions share the handle's read position
 * and the part_line record.
 */
#include "mailcore/store/parts/part_lines.h"

#include "mailcore/store/mime/charset_tables.h"

bool read_part_line(msgfile_handle handle, char* head, int size, part_line* line) {
    *line = part_line{};
    bool any = false;
    int c;
    while (line->kept < size - 1) {
        c = msgfile_getc(handle);
        if (c == -1) break;
        any = true;
        if (c == '\n') {
            line->line_feed = true;
            head[line->kept] = '\0';
            return true;
        }
        head[line->kept++] = static_cast<char>(c);
    }
    head[line->kept] = '\0';
    if (line->kept == size - 1) {
        // Whether the line ends right here is only known after one more byte.
        c = msgfile_getc(handle);
        // With size 5, "abcd" and its LF fill the buffer exactly: kept is 4 and more stays false.
        if (c == '\n') {
            line->line_feed = true;
        } else if (c != -1) {
            msgfile_ungetc(c, handle);
            line->more = true;
        }
    }
    return any;
}

void copy_rest_of_line(msgfile_handle handle, part_line* line, FILE* output, const unsigned char* table) {
    if (!line->more) return;
    int c;
    while ((c = msgfile_getc(handle)) != -1) {
        if (c == '\n') {
            // If the file ends first, line_feed stays false, so a caller can tell an unended last
            // line.
            line->line_feed = true;
            break;
        }
        if (output) fputc(map_charset_byte(table, static_cast<unsigned char>(c)), output);
    }
    line->more = false;
}

void skip_rest_of_line(msgfile_handle handle, part_line* line) { copy_rest_of_line(handle, line, nullptr); }
