/*
 * Turns a board address into a directory and writes the message there as a new file.
 * deliver_to_noticeboard cuts the board name out of the address, and resolve_noticeboard walks
 * down from the configured root, calling find_noticeboard_level once for each dotted component
 * until one fails. That search reads the NB.ID of the subdirectories, so the names in an address
 * need not match the directory names. The message is then copied piece by piece while its header
 * is filtered and its hops are counted, and the file is deleted again if writing fails or the hop
 * limit is passed.
 */
#include "mailcore/engine/noticeboards/noticeboard.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/scan/dir_scan.h"

namespace {

constexpr source_id kNoticeboardSource = 40;
constexpr int kIdLineSize = 128;
constexpr int kErrorSize = 256;

// The SHORT NAME of a level's NB.ID, "" when it has none.
std::string short_name_of(const std::string& id_path) {
    FILE* in = std::fopen(id_path.c_str(), "rt");
    if (!in) return "";
    char line[kIdLineSize];
    std::string name;
    // The first non-empty value wins; a SHORT NAME line with nothing after the colon lets the
    // search go on. "SHORT NAME : Staff " gives "Staff", as blanks before the colon and around the
    // value are dropped.
    while (name.empty() && std::fgets(line, sizeof line, in)) {
        // fgets stores at most 127 characters here, so a buffer without a newline before the end
        // of the file is the front part of a longer line. That part is still parsed, and the
        // remainder is thrown away.
        bool whole = std::strchr(line, '\n') || std::feof(in);
        line[std::strcspn(line, "\r\n")] = '\0';
        if (!whole) {  // the rest of a longer line is not read as a line of its own
            int c;
            while ((c = std::fgetc(in)) != EOF && c != '\n') {
            }
        }
        if (line[0] == '#' || line[0] == '*') continue;
        char* colon = std::strchr(line, ':');
        if (!colon) continue;
        std::string key(line, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (_stricmp(key.c_str(), "SHORT NAME") != 0) continue;
        const char* value = colon + 1;
        while (*value == ' ' || *value == '\t') ++value;
        name = value;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    }
    std::fclose(in);
    return name;
}

void set_error(char* error_out, const char* format, const char* text = "") {
    std::snprintf(error_out, kErrorSize, format, text);
}

}  // namespace

// Writes the whole joined path, not just the added part, and leaves path untouched when it returns
// 0. A subdirectory without a readable NB.ID yields an empty name, which cannot match because an
// empty short_name is refused at the start.
int find_noticeboard_level(const char* level_directory, char* path, const char* short_name) {
    if (!level_directory || !path || !short_name || !*short_name) return 0;
    std::string pattern = std::string(level_directory) + "\\*.*";
    dir_scan_record record{};
    int found = 0;
    for (int r = dir_scan_first(pattern.c_str(), &record, FA_DIRECTORY, DSF_MASK_ONLY); r == 0 && !found;
         r = dir_scan_next(&record)) {
        if (!std::strcmp(record.name, ".") || !std::strcmp(record.name, "..")) continue;
        std::string id = std::string(level_directory) + "\\" + record.name + "\\NB.ID";
        if (_stricmp(short_name_of(id).c_str(), short_name) != 0) continue;
        std::string joined = std::string(level_directory) + "\\" + record.name;
        // Leaves room for the terminating null: 259 characters is the longest path that strcpy may
        // put into a MAX_PATH buffer.
        if (joined.size() >= MAX_PATH) continue;
        std::strcpy(path, joined.c_str());
        found = 1;
    }
    dir_scan_close(&record);
    return found;
}

// path_out is written only after every component has been found, so it keeps its old content on a
// null result.
char* resolve_noticeboard(const char* board_name, char* path_out) {
    const char* root = current_core_config().noticeboards;
    if (!board_name || !*board_name || !path_out || !root || !*root) return nullptr;
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s", root);
    size_t length = std::strlen(path);
    while (length > 3 && (path[length - 1] == '\\' || path[length - 1] == '/')) path[--length] = '\0';
    std::string name = board_name;
    size_t start = 0;
    // For "staff.news" the first pass looks for "staff" under the root and the second for "news"
    // inside the directory found. The <= lets "staff." reach a last, empty component, which is
    // refused like the one in "a..b".
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        std::string component = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        char level[MAX_PATH];
        // The search gets a copy of the parent directory, because path receives the result.
        std::strcpy(level, path);
        if (component.empty() || !find_noticeboard_level(level, path, component.c_str())) return nullptr;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::strcpy(path_out, path);
    return path_out;
}

int deliver_to_noticeboard(job_record* job, const char* address, char* error_out) {
    error_out[0] = '\0';
    const char* percent = address ? std::strchr(address, '%') : nullptr;
    if (!job || !percent) {
        set_error(error_out, "Illegal noticeboard address.");
        return -1;
    }
    // The board is what stands before the first '%'; the text after it is not looked at here.
    std::string board(address, percent);
    char directory[MAX_PATH];
    if (!resolve_noticeboard(board.c_str(), directory)) {
        char name[40];
        std::snprintf(name, sizeof name, "%.30s", board.c_str());
        set_error(error_out, "No such noticeboard '%s'.", name);
        return -1;
    }
    char path[MAX_PATH];
    if (!make_unique_file_name(path, sizeof path, directory, "N", ".CNB")) {
        set_error(error_out, "Noticeboard filename generation error.");
        return -1;
    }
    // Binary mode, because the line ends are written out as \r\n below and text mode would add a
    // second \r.
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        set_error(error_out, "Noticeboard file creation error.");
        return -1;
    }
    char date[64];
    make_received_date(date, sizeof date);
    std::fprintf(out, "Newsgroups: %s\r\n", board.c_str());
    std::fprintf(out, "Received: from spooler by %s (Tolvane/32 v1.0); %s\r\n", current_core_run_settings().myname,
                 date);
    int received = 0;
    bool receipt = false, skipping = false;
    // A line may arrive in several pieces. Only the piece that starts a header line decides about
    // skipping, so the later pieces of that line and its continuation lines share its fate.
    for_each_message_piece(job, [&](const message_piece& piece) {
        if (piece.header && piece.starts) {
            bool continuation = !piece.text.empty() && (piece.text[0] == ' ' || piece.text[0] == '\t');
            // A continuation line goes with its field, kept or left out.
            if (!continuation) {
                skipping = header_field_is(piece.text, "Return-Receipt-To");
                receipt = receipt || skipping;
                if (header_field_is(piece.text, "Received")) ++received;
            }
        }
        // The header test keeps body text from being dropped when Return-Receipt-To was the last
        // field.
        if (skipping && piece.header) return true;
        std::fwrite(piece.text.data(), 1, piece.text.size(), out);
        if (piece.ends) std::fputs("\r\n", out);
        return true;
    });
    // ferror has to be asked while the stream is open, and fclose can still fail when it flushes
    // buffered data, so both results count.
    bool written = !std::ferror(out);
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        DeleteFileA(path);
        set_error(error_out, "Noticeboard file creation error.");
        return -1;
    }
    // The Received line added above is not counted, only those of the message. With maxhops at 20,
    // a message with 20 of them is kept and one with 21 is discarded, even if it also asked for a
    // receipt.
    if (received > current_core_run_settings().maxhops) {
        job_info info{};
        get_job_info(job, &info);
        const char* text = "Message loop detected - message discarded.";
        write_system_message_fmt(kNoticeboardSource, MSG_SIGNIFICANT, "Noticeboard: Job %s - %s", info.job_id, text);
        write_log_entry('E', address, text, job);
        DeleteFileA(path);
        return 0;
    }
    return receipt ? 1 : 0;
}
