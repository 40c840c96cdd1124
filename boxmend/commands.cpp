/*
 * Runs maintenance options given either as program arguments or as lines of a command file. Both
 * parsers wrap their input in an argument_source and hand each option to run_option, which fetches
 * the arguments it needs and acts at once, so options before a faulty one have already taken
 * effect. An outcome of 1 means go on, 0 means not understood, and -1 means stopped with a text in
 * message. Switches such as quiet are kept in boxmend_state() and carry over to later options and
 * lines, so their order matters.
 */
#include "boxmend/commands.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "boxmend/folder_check.h"
#include "boxmend/folder_compaction.h"
#include "boxmend/id_correction.h"
#include "boxmend/index_rebuild.h"
#include "boxmend/mailbox_move.h"
#include "boxmend/run_state.h"
#include "mailcore/engine/text/fields.h"

namespace {

// The order must match kKeys, because find_option returns the index of the letters it found there.
// A new key needs an entry in both and a case in run_option; KEY_COUNT stays last as the array
// size.
enum option_key { KEY_QU, KEY_US, KEY_MO, KEY_RE, KEY_CH, KEY_WA, KEY_RU, KEY_DE, KEY_PA, KEY_CO, KEY_FI, KEY_COUNT };
const char kKeys[KEY_COUNT][3] = {"QU", "US", "MO", "RE", "CH", "WA", "RU", "DE", "PA", "CO", "FI"};

// The two letters after the '-', ignoring case; -1 for anything else.
int find_option(const char* token) {
    // The tests run left to right and stop at the terminator, so a lone "-" is not read past its
    // end. Letters after the second are ignored: "-CH", "-check" and "-CHxyz" are the same option.
    if (token[0] != '-' || !token[1] || !token[2]) return -1;
    for (int key = 0; key < KEY_COUNT; ++key)
        if (toupper(static_cast<unsigned char>(token[1])) == kKeys[key][0] &&
            toupper(static_cast<unsigned char>(token[2])) == kKeys[key][1])
            return key;
    return -1;
}

// The default covers -FI, the one remaining option that asks for this text. Messages 035 and 037
// are not about missing arguments and are given where they arise.
const char* incomplete_message(int key) {
    switch (key) {
    case KEY_US: return "#030 -USER command incomplete or invalid";
    case KEY_MO: return "#031 -MOVE command incomplete or invalid";
    case KEY_RE: return "#032 -REPAIR command incomplete or invalid";
    case KEY_CH: return "#033 -CHECK command incomplete or invalid";
    case KEY_WA: return "#034 -WAIT command incomplete or invalid";
    case KEY_CO: return "#036 -COMPRESS command incomplete or invalid";
    default: return "#038 -FIXIDS command incomplete or invalid";
    }
}

// Returns -1 so that a caller can set the text and leave in one statement. Longer text is cut to
// kMessageBufferSize, and message must have that much room. An empty text stops the run with
// nothing further to print.
int stop(char* message, const char* text) {
    lstrcpynA(message, text, kMessageBufferSize);
    return -1;
}

// Where an option's arguments come from: the following program arguments,
// or the following tokens of the command-file line.
struct argument_source {
    // Takes one argument and moves past it; false when none is left. The limit counts characters
    // and is applied to command-file lines only.
    std::function<bool(std::string&, int limit)> next;
    // Looks ahead without taking anything, for an option whose argument may be absent.
    std::function<bool()> more;
    bool from_file;
    std::string rest_of_line;  // command file: after the option token
};

// Runs one option; 1, -1 or 0 as the parsers answer.
int run_option(int key, argument_source& source, char* message) {
    run_state& state = boxmend_state();
    std::string first, second;
    auto need = [&](std::string& out, int limit) { return source.next(out, limit); };
    switch (key) {
    // This is a switch, not a setting: a second -QU turns the messages back on. -DE works the same
    // way.
    case KEY_QU: state.quiet = !state.quiet; return 1;
    case KEY_DE: state.delete_command_file = !state.delete_command_file; return 1;
    case KEY_US:
        if (!need(first, 78)) return stop(message, incomplete_message(key));
        lstrcpynA(state.user, first.c_str(), sizeof state.user);
        return 1;
    case KEY_PA:
        // The argument is optional. With nothing after it the setting flips; otherwise the first
        // letter of the next token decides, and a letter other than n or y leaves the setting
        // unchanged.
        if (source.more() && need(first, 254)) {
            if (first[0] == 'n' || first[0] == 'N') state.settings_patch = false;
            if (first[0] == 'y' || first[0] == 'Y') state.settings_patch = true;
        } else {
            state.settings_patch = !state.settings_patch;
        }
        return 1;
    case KEY_MO:
        // Both paths are fetched before anything is moved, so a missing destination leaves the
        // mailbox alone.
        if (!need(first, 254) || !need(second, 254)) return stop(message, incomplete_message(key));
        if (move_mailbox(first.c_str(), second.c_str()) < 0) return stop(message, "");
        return 1;
    case KEY_RE: {
        if (!need(first, 254)) return stop(message, incomplete_message(key));
        // The IDs are checked only after the index was rebuilt; a failed rebuild ends the run
        // here.
        if (!rebuild_folder_index(first.c_str())) return stop(message, "-REPAIR command failed.");
        if (!source.from_file) emit_message(kMessageOrdinary, "Folder repair completed normally - checking message IDs...");
        int fixed = fix_folder_ids(first.c_str());
        // In a command file an ID error stops the remaining lines. On the command line it is only
        // reported, and the next option still runs.
        if (source.from_file) {
            if (fixed < 0) return stop(message, "** Errors occurred while checking message IDs.");
        } else if (fixed >= 0) {
            emit_message(kMessageOrdinary, "ID checking and correction completed without errors.");
            emit_message(kMessageOrdinary, "Folder '%s' repaired successfully.", first.c_str());
        } else {
            emit_message(kMessageOrdinary, "** Errors occurred while checking message IDs.");
        }
        return 1;
    }
    case KEY_CH: {
        if (!need(first, 254)) return stop(message, incomplete_message(key));
        char text[128];
        // Neither the result nor the text is used here, so the options that follow run whatever
        // the check finds.
        check_folders(first.c_str(), text);
        return 1;
    }
    case KEY_CO:
        if (!need(first, 254)) return stop(message, incomplete_message(key));
        compact_folders(first.c_str(), true);
        return 1;
    case KEY_FI:
        if (!need(first, 254)) return stop(message, incomplete_message(key));
        fix_ids_in_folders(first.c_str());
        return 1;
    case KEY_WA:
        if (!need(first, 254)) return stop(message, incomplete_message(key));
        if (!wait_for_mailbox_locks(first.c_str()))
            return stop(message, "#035 -WAIT command timed out waiting for lock to expire");
        return 1;
    case KEY_RU: {
        if (!source.from_file) return stop(message, "#037 -RU only supported by GUI application.");
        std::string command = source.rest_of_line;
        size_t start = command.find_first_not_of(" \t");
        command = start == std::string::npos ? "" : command.substr(start);
        if (!command.empty()) {
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_SHOWNORMAL;
            PROCESS_INFORMATION process{};
            // CreateProcessA takes a non-const command line, so it gets a writable, terminated
            // copy. With no separate program name, the first word of the line names the program.
            std::vector<char> line(command.begin(), command.end());
            line.push_back('\0');
            if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
                // Closing the handles does not end the program; it runs on by itself, and the
                // command file continues without waiting for it.
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
        }
        return 2;  // the rest of the line was the program's
    }
    default: return 0;
    }
}

}  // namespace

void print_usage() {
    if (boxmend_state().quiet) return;
    static const char* const kLines[] = {
        "Commandline usage -",
        "",
        "   BOXMEND <command_filename> | <option [option...]>",
        "",
        "      -QU[IET]",
        "      -CH[ECK] <folder_zfm_path_with_optional_wildcards>",
        "      -CO[MPRESS] <folder_zfm_path_with_optional_wildcards>",
        "      -MO[VE] <source_path> <dest_path>",
        "      -RE[PAIR] <folder_zfm_path>",
        "      -FI[XIDS] <folder_zfm_path>",
    };
    for (const char* line : kLines) printf("%s\n", line);
    fflush(stdout);
}

// The program name must not be among the arguments, since arguments[0] is already taken as an
// option. With a count of 0 nothing runs and the answer is 1.
int parse_command_line(int count, char** arguments, char* message) {
    message[0] = '\0';
    int at = 0;
    // The source shares the index at with the loop below, so arguments taken by an option are
    // skipped there. For "-CH a.zfm -QU", at is 1 after the first token, 2 once run_option has the
    // path, and the loop goes on with "-QU".
    argument_source source;
    source.from_file = false;
    source.more = [&] { return at < count; };
    source.next = [&](std::string& out, int) {
        if (at >= count) return false;
        out = arguments[at++];
        return true;
    };
    while (at < count) {
        int key = find_option(arguments[at++]);
        if (key < 0) return 0;
        int outcome = run_option(key, source, message);
        if (outcome != 1) return outcome;
    }
    return 1;
}

int parse_command_file_line(const char* line, char* message) {
    message[0] = '\0';
    std::string text(line);
    std::vector<char> field(text.size() + 2);
    int position = 0;
    // The next token, cut to the limit; false when the line has no more.
    auto take = [&](std::string& out, int limit) {
        if (position < 0) return false;
        // The size includes the terminator, hence limit + 1, and never exceeds the buffer: a
        // 40-character line has a 42-byte field, so a limit of 78 gives 42 and a limit of 10 gives
        // 11.
        int size = static_cast<int>(field.size()) < limit + 1 ? static_cast<int>(field.size()) : limit + 1;
        int next = next_quoted_field(text.c_str(), " \t", nullptr, field.data(), size, position);
        if (next <= 0) {
            // The -1 marks the line as used up, so later calls to take and more answer false
            // without parsing again.
            position = -1;
            return false;
        }
        position = next;
        out = field.data();
        return true;
    };
    argument_source source;
    source.from_file = true;
    source.more = [&] {
        // Blanks at the end of the line do not count as a further argument.
        if (position < 0 || position >= static_cast<int>(text.size())) return false;
        return text.find_first_not_of(" \t", static_cast<size_t>(position)) != std::string::npos;
    };
    source.next = take;
    std::string token;
    // A line without any token answers 0, which run_command_file treats like an unknown option.
    if (!take(token, 510)) return 0;
    do {
        int key = find_option(token.c_str());
        if (key < 0) return 0;
        // Has to be set before each run_option call, because position has moved on; -RU takes its
        // whole command from here, not token by token.
        source.rest_of_line = position > 0 ? text.substr(static_cast<size_t>(position)) : std::string();
        int outcome = run_option(key, source, message);
        // The 2 is used up here, so callers see only 1, 0 or -1.
        if (outcome == 2) return 1;
        if (outcome != 1) return outcome;
    } while (take(token, 510));
    return 1;
}

// Reads lines until one answers something other than 1; the lines after it are not run. An empty
// file counts as success.
int run_command_file(const char* path) {
    FILE* file = fopen(path, "rt");
    if (!file) {
        emit_message(kMessageOrdinary, "#040 Could not open command file '%.60s'", path);
        return 40;
    }
    char line[256];
    char message[kMessageBufferSize];
    int outcome = 1;
    while (outcome == 1 && fgets(line, sizeof line, file)) {
        size_t length = strlen(line);
        while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) line[--length] = '\0';
        outcome = parse_command_file_line(line, message);
    }
    // The file is closed before the deletion below, which Windows would refuse while it is open
    // here.
    fclose(file);
    run_state& state = boxmend_state();
    if (outcome == -1) {
        if (message[0] && !state.quiet) emit_message(kMessageOrdinary, "%s", message);
    } else if (outcome == 0) {
        print_usage();
    } else if (state.delete_command_file) {
        // Reached only when every line succeeded, so a command file that stopped half-way is kept.
        DeleteFileA(path);
    }
    return state.last_message;
}
