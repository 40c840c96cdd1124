/*
 * Puts a text fragment into a decoded part file, the way depending on subtype and position. Plain
 * text at the bottom is appended to the file itself; the other cases are built line by line in a
 * temporary file that then takes the part file's place. In HTML the fragment goes after the
 * opening body tag or before a closing tag. Lines pass through read_line and write_line, so
 * whatever line end they had, they leave with CR LF.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/insertion/insert_message_text.h"

namespace {

// One line without its line end (CR LF or LF); false at the end.
bool read_line(FILE* input, std::string& line) {
    line.clear();
    int c;
    // Tells an empty line, which returns true with line empty, from the end of the file. A last
    // line without LF still counts as a line.
    bool any = false;
    while ((c = fgetc(input)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void write_line(FILE* output, const std::string& line) {
    fwrite(line.data(), 1, line.size(), output);
    fputs("\r\n", output);
}

void copy_lines(FILE* input, FILE* output) {
    std::string line;
    while (read_line(input, line)) write_line(output, line);
}

size_t find_tag(const std::string& line, const char* tag) {
    size_t length = strlen(tag);
    // The bound is a sum because size minus length would wrap around for a line shorter than the
    // tag.
    for (size_t i = 0; i + length <= line.size(); ++i)
        if (_strnicmp(line.c_str() + i, tag, length) == 0) return i;
    return std::string::npos;
}

// The fragment for an HTML part: the HTML file, or the text in a BLOCKQUOTE.
void write_html_fragment(FILE* output, FILE* source, bool blockquote, bool bottom) {
    if (blockquote) fputs(bottom ? "\r\n<BR>\r\n<BLOCKQUOTE> " : "\r\n<BLOCKQUOTE> ", output);
    copy_lines(source, output);
    if (blockquote) fputs("</BLOCKQUOTE> \r\n", output);
}

// copy_lines reads source to its end, so the fragment can go in only once; after that, inserted
// stops the search and later tags are copied as ordinary text.
bool insert_into_html(FILE* part, FILE* output, FILE* source, bool blockquote, bool top) {
    std::string line;
    if (top) {
        bool inserted = false;
        while (read_line(part, line)) {
            size_t at = inserted ? std::string::npos : find_tag(line, "<BODY>");
            if (at == std::string::npos) {
                write_line(output, line);
                continue;
            }
            // Steps over the six characters of the tag. In "<html><body>Hi" the tag is at 6, so
            // the first 12 characters are written, then the fragment, then "Hi".
            at += 6;
            fwrite(line.data(), 1, at, output);
            write_html_fragment(output, source, blockquote, false);
            write_line(output, line.substr(at));
            inserted = true;
        }
        return true;
    }
    // At the bottom: before the first </BODY>, or else the first </HTML>.
    // The part is read twice (it is a file) to learn which tag it has.
    long start = ftell(part);
    const char* tag = "</BODY>";
    bool found = false;
    while (!found && read_line(part, line)) found = find_tag(line, "</BODY>") != std::string::npos;
    // The choice needs the whole part: an </HTML> met first must not win over a </BODY> further
    // down.
    if (!found) tag = "</HTML>";
    // The search has used up lines, perhaps all of them, and the copy needs them again from the
    // start.
    fseek(part, start, SEEK_SET);
    bool inserted = false;
    while (read_line(part, line)) {
        size_t at = inserted ? std::string::npos : find_tag(line, tag);
        if (at == std::string::npos) {
            write_line(output, line);
            continue;
        }
        fwrite(line.data(), 1, at, output);
        write_html_fragment(output, source, blockquote, true);
        write_line(output, line.substr(at));
        inserted = true;
    }
    return true;
}

}  // namespace

int insert_text_into_part(const message_part* part, const char* part_file, const char* text_file,
                          const char* html_file, int flags) {
    if (!part || !part_file || !text_file) return 0;
    const bool top = (flags & INSERT_AT_TOP) != 0;
    // Appending leaves the existing text as it is, so no temporary file is needed.
    if (part->subtype == PART_PLAIN && !top) {
        FILE* text = counted_fopen(text_file, "rb");
        if (!text) return 0;
        FILE* output = counted_fopen(part_file, "ab");
        if (!output) {
            counted_fclose(text);
            return 0;
        }
        // Ends a last line left open; after a finished line it gives an empty one before the
        // fragment.
        fputs("\r\n", output);
        copy_lines(text, output);
        counted_fclose(text);
        bool written = !ferror(output);
        return counted_fclose(output) == 0 && written ? 1 : 0;
    }

    FILE* source = nullptr;
    bool blockquote = false;
    if (part->subtype == PART_HTML) {
        if (html_file) source = counted_fopen(html_file, "rb");
        // Reached with no HTML file given as well as with one that cannot be opened; the plain
        // text then needs the BLOCKQUOTE.
        if (!source) {
            source = counted_fopen(text_file, "rb");
            blockquote = true;
        }
    } else {
        source = counted_fopen(text_file, "rb");
    }
    if (!source) return 0;
    char temp[MAX_PATH];
    FILE* input = counted_fopen(part_file, "rb");
    FILE* output = input && make_temp_file_name(temp, sizeof temp) ? counted_fopen(temp, "wb") : nullptr;
    if (!input || !output) {
        if (input) counted_fclose(input);
        counted_fclose(source);
        return 0;
    }
    if (part->subtype == PART_HTML) {
        insert_into_html(input, output, source, blockquote, top);
    } else {
        copy_lines(source, output);
        fputs("\r\n", output);
        copy_lines(input, output);
    }
    // Both inputs are closed before the move, since Windows does not normally replace a file that
    // is still open.
    counted_fclose(source);
    counted_fclose(input);
    // The error flag has to be read before the close, and the close can itself fail when it
    // flushes the last bytes.
    bool written = !ferror(output);
    if (counted_fclose(output) != 0 || !written) {
        DeleteFileA(temp);
        return 0;
    }
    // The temporary file may lie on another volume, where a move works only as a copy and delete.
    if (!MoveFileExA(temp, part_file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        DeleteFileA(temp);
        return 0;
    }
    return 1;
}
