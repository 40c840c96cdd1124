/*
 * Parks a command line in a two-line text file named after a random id, mails that id out, and
 * hands the line back when the id returns from the same address. Holding goes id, file, mail, and
 * a failure once the file exists deletes it again. Taking checks the form of the id, then the age
 * of the file, then the address, and deletes the file before giving out the line. The two halves
 * share no memory, just the files, so a held command outlives the process.
 */
#include "mailcore/store/robot/held_commands.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/secure_random.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/subscription_confirmation.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"

namespace {

// Rounds allowed for finding an unused file name. A create that fails for another reason, such as
// a directory that cannot be written, uses up the same rounds and ends in 0.
constexpr int kIdTries = 20;

bool held_path(char* out, const char* id) {
    char scratch[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    if (!scratch[0]) return false;
    char name[32];
    std::snprintf(name, sizeof name, "%s.RCF", id);
    return join_path(out, MAX_PATH, scratch, name) != nullptr;
}

// The held file is read back line by line, so a line break inside a value would start a new record
// there. Breaks become spaces, and null becomes an empty string.
std::string one_line(const char* text) {
    std::string value = text ? text : "";
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

// A file whose attributes cannot be read counts as too old.
bool older_than_limit(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return true;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER written{}, current{};
    written.LowPart = data.ftLastWriteTime.dwLowDateTime;
    written.HighPart = data.ftLastWriteTime.dwHighDateTime;
    current.LowPart = now.dwLowDateTime;
    current.HighPart = now.dwHighDateTime;
    // The times are unsigned, so a file stamped ahead of the clock would wrap to a huge age
    // without the first test. Ticks are 100 ns: 7 days are 604800 seconds, or 6048000000000 ticks.
    return current.QuadPart > written.QuadPart &&
           current.QuadPart - written.QuadPart > static_cast<ULONGLONG>(kHeldCommandDays) * 86400ULL * 10000000ULL;
}

bool mail_request(const char* address, const char* id, const char* command_line) {
    char subject[96];
    std::snprintf(subject, sizeof subject, "Command confirmation ID #%s#", id);
    char error[128];
    std::string text = text_printf("The mail server has received the following command from this address:\r\n\r\n"
                              "    %s\r\n\r\n"
                              "It changes a mailing list and is carried out only when you confirm it.\r\n"
                              "To confirm, reply to this message with the single line\r\n\r\n"
                              "    OK\r\n\r\n"
                              "in its body, keeping its Subject line. If you did not send the command,\r\n"
                              "ignore this message: nothing will change. The request expires after %d days.\r\n",
                              one_line(robot_shown_line(command_line).substr(0, 200).c_str()).c_str(), kHeldCommandDays);
    return send_text_message(address, nullptr, subject, text, error) == 0;
}

}  // namespace

int hold_robot_command(const char* address, const char* command_line) {
    if (!address || !address[0] || !command_line) return 0;
    char id[kConfirmationIdLength + 1], path[MAX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kIdTries && file == INVALID_HANDLE_VALUE; ++attempt) {
        unsigned char bytes[8];
        if (!secure_random_bytes(bytes, sizeof bytes)) return 0;
        // Each round writes two digits and a terminator, which the next round overwrites; bytes 0A
        // FF give "0AFF".
        for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", bytes[i]);
        if (!held_path(path, id)) return 0;
        // CREATE_NEW fails when the name exists, so testing and claiming the id are one step.
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    restrict_file_access(path);
    FILE* out = counted_fopen(path, "w");
    bool ok = out && std::fprintf(out, "AD:%s\nCL:%s\n", one_line(address).c_str(), one_line(command_line).c_str()) > 0;
    // Buffered text may fail to reach the disk until the close, so its result counts too. The
    // close stands first in the expression so that it runs even after a failed write.
    if (out) ok = counted_fclose(out) == 0 && ok;
    if (!ok || !mail_request(address, id, command_line)) {
        DeleteFileA(path);
        return 0;
    }
    return 1;
}

int take_held_command(const char* id, const char* reply_address, std::string* line_out) {
    char path[MAX_PATH];
    // The id becomes part of a file name, so its form is checked before the path is built.
    if (!is_confirmation_id(id) || !held_path(path, id) || path_kind(path) != 1) return 0;
    if (older_than_limit(path)) {
        DeleteFileA(path);
        return 0;
    }
    FILE* in = counted_fopen(path, "r");
    if (!in) return 0;
    std::string address, line;
    char text[1100];
    while (std::fgets(text, sizeof text, in)) {
        strip_line_end(text);
        if (std::strncmp(text, "AD:", 3) == 0) address = text + 3;
        else if (std::strncmp(text, "CL:", 3) == 0) line = text + 3;
    }
    counted_fclose(in);
    char replied[256];
    if (address.empty() || !extract_address(replied, reply_address, sizeof replied) ||
        compare_text_nocase(replied, address.c_str()) != 0) {
        return -1;
    }
    DeleteFileA(path);
    *line_out = line;
    return 1;
}
