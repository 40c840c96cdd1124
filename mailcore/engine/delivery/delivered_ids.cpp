/*
 * Looks a message's id up in the list file of a mailbox directory, and puts the id at the head of
 * that list when asked to record it. Both entry points return 0 without a list file or a message
 * id. Each call reads the file afresh, so no state is shared between calls.
 */
#include "mailcore/engine/delivery/delivered_ids.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/text_file_replace.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"

namespace {

constexpr size_t kMaxIds = 200;

bool ids_path(char* out, const char* mailbox) { return join_path(out, MAX_PATH, mailbox, "MSGIDS.TOL") != nullptr; }

std::vector<std::string> read_lines(const char* path) {
    std::vector<std::string> lines;
    FILE* file = counted_fopen(path, "r");
    if (!file) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        strip_line_end(line);
        lines.emplace_back(line);
    }
    counted_fclose(file);
    return lines;
}

// The id a line names for this mailbox, or "" when it names none.
std::string id_of(const std::string& line, const char* mailbox) {
    if (line.empty() || line[0] == ';') return {};
    size_t keyed = line.find("::");
    if (keyed == std::string::npos) return line;
    // For mailbox D:\MAIL\ANN the line "D:\MAIL\ANN::id7" gives "id7"; for another mailbox it
    // gives "".
    if (compare_text_nocase(line.substr(0, keyed).c_str(), mailbox) != 0) return {};
    return line.substr(keyed + 2);
}

}  // namespace

int is_duplicate_delivery(job_record* job, const char* mailbox) {
    char path[MAX_PATH];
    if (!ids_path(path, mailbox) || path_kind(path) != 1) return 0;
    std::string id = find_job_header(job, "MESSAGE-ID");
    // An empty id must stop here: id_of gives "" for comments and other mailboxes' lines, and the
    // two would compare equal.
    if (id.empty()) return 0;
    for (const std::string& line : read_lines(path))
        if (compare_text_nocase(id_of(line, mailbox).c_str(), id.c_str()) == 0) return 1;
    return 0;
}

int record_delivered_message_id(job_record* job, const char* mailbox) {
    char path[MAX_PATH];
    if (!ids_path(path, mailbox) || path_kind(path) != 1) return 0;
    std::string id = find_job_header(job, "MESSAGE-ID");
    if (id.empty()) return 0;
    std::vector<std::string> kept{id};
    for (const std::string& line : read_lines(path)) {
        if (line.empty() || line[0] == ';') continue;
        // Drops the older entry of this id, so the id moves to the front instead of standing there
        // twice.
        if (compare_text_nocase(id_of(line, mailbox).c_str(), id.c_str()) == 0) continue;
        // Lines are kept whole, prefix included. The new id takes one place, so at most 199 older
        // lines stay and the rest fall off the end.
        if (kept.size() < kMaxIds) kept.push_back(line);
    }
    return replace_text_file(path, kept);
}
