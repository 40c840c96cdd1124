#include "common/text/ini_lines.h"

#include <windows.h>

#include <cstring>

#include "common/text/text_lines.h"

namespace {

// Trims both ends in place; returns the start.
char* trim_both(char* text) {
    text = skip_blanks(text);
    size_t length = strlen(text);
    while (length > 0 && strchr(" \t\r\n\v\f", text[length - 1])) text[--length] = '\0';
    return text;
}

}  // namespace

int split_ini_line(const char* line, char* key, char* value, char separator) {
    char work[kIniLineLength];
    strncpy(work, line, kIniLineLength - 1);
    work[kIniLineLength - 1] = '\0';
    if (char* comment = strchr(work, '#')) *comment = '\0';
    char* at = strchr(work, separator);
    if (!at) return 0;
    *at = '\0';
    strcpy(key, trim_both(work));
    char* text = trim_both(at + 1);
    if (*text == '"') {
        ++text;
        size_t length = strlen(text);
        if (length > 0 && text[length - 1] == '"') text[length - 1] = '\0';
    }
    strcpy(value, text);
    return 1;
}

int seek_ini_section(FILE* stream, const char* name) {
    rewind(stream);
    char line[kIniLineLength];
    while (fgets(line, sizeof line, stream)) {
        bool whole_line = strchr(line, '\n') != nullptr || feof(stream);
        bool header = line[0] == '[';
        if (!whole_line) {
            // Over-long line: the rest is not a line of its own.
            int c;
            while ((c = fgetc(stream)) != EOF && c != '\n') {
            }
        }
        if (!header) continue;
        // Blanks after the closing bracket do not hide a section: the writer
        // recognises such a header too and would otherwise replace a section
        // whose settings were never read.
        trim_right(line);
        size_t length = strlen(line);
        if (length > 0) line[length - 1] = '\0';  // the closing bracket
        if (lstrcmpiA(line + 1, name) == 0) return 1;
    }
    return 0;
}
