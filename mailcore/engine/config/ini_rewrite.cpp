#include "mailcore/engine/config/ini_rewrite.h"

#include <windows.h>

#include <cstring>

#include "common/files/file_replace.h"

namespace {

constexpr int kCopyLineLength = 256;  // lines are copied in pieces of 255 characters at most

void header_text(const char* line, char* header) {
    strcpy(header, line);
    size_t length = strlen(header);
    while (length > 0 && strchr(" \t\r\n", header[length - 1])) header[--length] = '\0';
}

}  // namespace

int rewrite_ini_file(const char* path, ini_section_writer writer, void* state) {
    file_replacement file;
    FILE* in = fopen(path, "rb");
    if (!in) {
        // An unreadable file that exists is never replaced by a new one.
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return INI_REWRITE_CANNOT_CREATE;
        if (!begin_file_replacement(&file, path, "wb")) return INI_REWRITE_CANNOT_CREATE;
        writer(file.stream, nullptr, state);
        return commit_file_replacement(&file) ? INI_REWRITE_DONE : INI_REWRITE_CANNOT_CREATE;
    }
    if (!begin_file_replacement(&file, path, "wb")) {
        fclose(in);
        return INI_REWRITE_NO_TEMP_FILE;
    }
    char line[kCopyLineLength], header[kCopyLineLength];
    bool line_start = true, skipping = false;  // line_start: the last piece ended its line
    while (fgets(line, sizeof line, in)) {
        bool piece_starts_line = line_start;
        size_t length = strlen(line);
        line_start = length > 0 && line[length - 1] == '\n';
        if (piece_starts_line && line[0] == '[' && strchr(line, ']')) {
            header_text(line, header);
            skipping = writer(file.stream, header, state) != 0;
            if (skipping) continue;
        } else if (skipping) {
            continue;
        }
        fwrite(line, 1, length, file.stream);
    }
    bool read_whole = !ferror(in);
    fclose(in);
    if (!read_whole) {
        abandon_file_replacement(&file);
        return INI_REWRITE_NO_TEMP_FILE;
    }
    // Sections appended at the end must not run on from an unended last line.
    if (!line_start) fputs("\r\n", file.stream);
    writer(file.stream, nullptr, state);
    return commit_file_replacement(&file) ? INI_REWRITE_DONE : INI_REWRITE_NOT_REPLACED;
}
