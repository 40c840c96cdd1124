/*
 * Both functions return pointers into the caller's line, without copying, so a value lasts only as
 * long as that buffer keeps its content.
 */
#include "mailcore/store/headers/header_lines.h"

#include <cstring>

char* split_header_line(char* line) {
    if (!line || *line == ' ' || *line == '\t') return nullptr;
    size_t length = strlen(line);
    while (length && (line[length - 1] == '\r' || line[length - 1] == '\n')) line[--length] = '\0';
    char* colon = strchr(line, ':');
    if (!colon) return nullptr;
    *colon = '\0';
    // "Subject : x" leaves the name "Subject"; the end > line test covers an empty name, as in
    // ":x".
    for (char* end = colon; end > line && (end[-1] == ' ' || end[-1] == '\t');) *--end = '\0';
    char* value = colon + 1;
    while (*value == ' ' || *value == '\t') ++value;
    return value;
}

char* header_value_start(char* line) {
    char* colon = strchr(line, ':');
    if (!colon) return line;
    char* value = colon + 1;
    while (*value == ' ' || *value == '\t' || *value == '\r' || *value == '\n') ++value;
    return value;
}
