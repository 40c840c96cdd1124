/*
 * Streams a message into a temporary file beside it, changing the header on the way, and then
 * renames the copy over the original. Header lines are read one at a time and tested by dropped,
 * the new lines follow the kept ones, and the body is copied in blocks from where the header
 * reader stopped. One ok flag gathers the write errors, and the rename is tried only while it is
 * still true.
 */
#include "mailcore/store/headers/rewrite_message_headers.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/pattern/match.h"
#include "common/text/case_fold.h"

namespace {

constexpr size_t kNameLimit = 127;

// One line of any length without its line end; false at the end of the file
// when nothing was read. ended tells whether a line feed ended it.
bool read_line(FILE* file, std::string& line, bool& ended) {
    line.clear();
    ended = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            ended = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without a line feed still counts as read.
    return !line.empty();
}

void trim_end(std::string& line) {
    while (!line.empty() && std::strchr("\r\n \t", line.back())) line.pop_back();
}

bool dropped(const std::string& line, const char* const* names) {
    if (!names) return false;
    size_t colon = line.find(':');
    std::string name;
    if (colon != std::string::npos) {
        name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        size_t start = name.find_first_not_of(" \t");
        name = start == std::string::npos ? "" : name.substr(start);
        if (name.size() > kNameLimit) name.resize(kNameLimit);
    }
    for (const char* const* entry = names; *entry; ++entry) {
        if (std::strchr(*entry, ':')) {
            if (match_pattern_nocase(*entry, line.c_str())) return true;
        } else if (colon != std::string::npos && compare_text_nocase(name.c_str(), *entry) == 0) {
            return true;
        }
    }
    return false;
}

std::string temporary_name(const char* path) {
    std::string name(path);
    size_t slash = name.find_last_of("\\/:");
    size_t dot = name.find_last_of('.');
    // Only a dot after the last separator starts an extension: "C:\a.b\msg" becomes
    // "C:\a.b\msg.$$$", while "msg.$$$" becomes "msg.$$1", so the copy does not take the message's
    // own name.
    bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string extension = has_extension ? name.substr(dot) : "";
    std::string stem = has_extension ? name.substr(0, dot) : name;
    return stem + (compare_text_nocase(extension.c_str(), ".$$$") == 0 ? ".$$1" : ".$$$");
}

bool copy_rest(FILE* from, FILE* to) {
    char block[16384];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, from)) > 0) {
        if (std::fwrite(block, 1, n, to) != n) return false;
    }
    return !std::ferror(from);
}

}  // namespace

int rewrite_message_headers(const char* message_file, const char* const* lines_to_add,
                            const char* const* names_to_remove) {
    if (!message_file || !*message_file) return 0;
    FILE* in = std::fopen(message_file, "rb");
    if (!in) return 0;
    std::string temporary = temporary_name(message_file);
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    std::string line;
    bool ended = false, dropping = false, ok = true;
    while (read_line(in, line, ended)) {
        // Trimming empties a line of only blanks and tabs, so such a line ends the header too.
        trim_end(line);
        if (line.empty()) break;  // the header's end
        bool continuation = line[0] == ' ' || line[0] == '\t';
        // Only a field's first line is tested; its continuation lines keep that verdict.
        if (!continuation) dropping = dropped(line, names_to_remove);
        if (dropping) continue;
        line += "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) ok = false;
    }
    for (const char* const* add = lines_to_add; ok && add && *add; ++add) {
        std::string added(*add);
        trim_end(added);
        added += "\r\n";
        if (std::fwrite(added.data(), 1, added.size(), out) != added.size()) ok = false;
    }
    if (ok && std::fputs("\r\n", out) == EOF) ok = false;
    // A message without an empty line has nothing left to copy here and simply gains a header end.
    if (ok) ok = copy_rest(in, out);
    std::fclose(in);
    // Buffered data may fail to reach the file only at this point, so both results count. Both
    // streams are closed before the rename, which Windows would refuse while they are open.
    if (std::fflush(out) != 0) ok = false;
    if (std::fclose(out) != 0) ok = false;
    // One rename replaces the message: at no moment is it missing.
    if (!ok || !MoveFileExA(temporary.c_str(), message_file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary.c_str());
        return 0;
    }
    return 1;
}
