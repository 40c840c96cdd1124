/*
 * Edits and scans NUL-terminated text inside the caller's own buffer. No routine allocates, so
 * returned pointers stay tied to that buffer, and the char* overloads cast to const char* to reach
 * the const versions that do the work.
 */
#include "common/text/text_lines.h"

#include <cstring>

namespace {
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

int strip_line_end(char* text) {
    int length = static_cast<int>(strlen(text));
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = '\0';
    return length - 1;
}

void trim_right(char* text) {
    size_t length = strlen(text);
    while (length > 0 && strchr("\r\n \t", text[length - 1])) text[--length] = '\0';
}

const char* skip_blanks(const char* text) {
    while (*text && is_white(*text)) ++text;
    return text;
}

char* skip_blanks(char* text) { return const_cast<char*>(skip_blanks(static_cast<const char*>(text))); }

// For "abc" in quotes the length is 5: after the move the closing quote stands at index 3, length
// - 2. A lone quote becomes empty, and the length test keeps the index from going below zero.
void unquote_text(char* text) {
    if (text[0] != '"') return;
    size_t length = strlen(text);
    memmove(text, text + 1, length);  // the terminator moves too
    if (length > 1 && text[length - 2] == '"') text[length - 2] = '\0';
}

void to_backslashes(char* path) {
    for (; *path; ++path) {
        if (*path == '/') *path = '\\';
    }
}

const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == ':' || *p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

char* file_name_part(char* path) { return const_cast<char*>(file_name_part(static_cast<const char*>(path))); }

// Searching the name part alone keeps a dot in a directory from counting: "a.b/c" gives null.
const char* file_extension(const char* path) { return strrchr(file_name_part(path), '.'); }

char* file_extension(char* path) { return const_cast<char*>(file_extension(static_cast<const char*>(path))); }
