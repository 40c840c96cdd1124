/*
 * Cuts the command tail into tokens and turns the switches among them into fields of the run
 * state. parse_switches works on its own copy of the tail, because split_command_line writes
 * terminators into the text and hands back pointers into it. The base directory is the exception:
 * it is set through the path code during parsing, not stored in the state.
 */
#include "mailcore/engine/startup/command_line.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/paths/core_paths.h"

namespace {

constexpr size_t MAX_BASE_DIRECTORY = 127;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The argument of -D becomes the base directory only when it names a
// directory that exists; it is consumed either way.
void take_base_directory(const char* argument) {
    if (!argument || std::strlen(argument) > MAX_BASE_DIRECTORY) return;
    if (path_kind(argument) == 2) set_base_directory(argument);
}

}  // namespace

// The tokens point into tail, so it must outlive them. A quote groups words only at the start of a
// token: "a b" is one token, but x"a b" splits at the blank. An unclosed quote takes the rest of
// the text, and whatever follows the last free slot is ignored.
int split_command_line(char* tail, char* tokens[], int max_tokens) {
    int count = 0;
    char* p = tail;
    while (p && *p && count < max_tokens) {
        while (is_blank(*p)) ++p;
        if (!*p) break;
        char* end;
        if (*p == '"') {
            tokens[count++] = ++p;
            end = std::strchr(p, '"');
        } else {
            tokens[count++] = p;
            end = p;
            while (*end && !is_blank(*end)) ++end;
        }
        // A token that reaches the end is already terminated; stepping past it would leave the
        // buffer.
        if (!end || !*end) break;
        *end = '\0';
        p = end + 1;
    }
    return count;
}

// Stops with -1 at the first token that is not a switch; switches before it have already taken
// effect.
int parse_switches(const char* tail, core_run_state* state) {
    std::string copy(tail ? tail : "");
    char* tokens[MAX_COMMAND_TOKENS];
    int count = split_command_line(copy.data(), tokens, MAX_COMMAND_TOKENS);

    for (int i = 0; i < count; ++i) {
        const char* token = tokens[i];
        if ((token[0] != '-' && token[0] != '/') || !std::isalpha(static_cast<unsigned char>(token[1]))) {
            return -1;
        }
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token[1])));
        // token[1] is a letter here, so token[2] is at worst the terminator.
        char second = static_cast<char>(std::toupper(static_cast<unsigned char>(token[2])));
        const char* argument = i + 1 < count ? tokens[i + 1] : nullptr;
        switch (letter) {
        case 'D':
            take_base_directory(argument);
            ++i;
            break;
        case 'E':
            state->no_fault_dialog = true;
            break;
        case 'M':
            // -MS skips the token after it and leaves the state alone.
            if (second == 'S') {
                ++i;
            } else {
                state->minimised = true;
            }
            break;
        case 'N':
            state->standalone = true;
            break;
        case 'O':
            state->offline = true;
            break;
        case 'P':
            if (argument) {
                state->affinity_given = true;
                state->affinity_mask = static_cast<DWORD_PTR>(std::strtoul(argument, nullptr, 10));
            }
            ++i;
            break;
        case 'Q':
            if (second == 'S') {
                state->service_mode = SERVICE_MODE_WINDOWLESS;
                state->no_fault_dialog = true;
                state->windowless = true;
            }
            break;
        case 'S':
            if (second == 'W') {
                state->service_mode = SERVICE_MODE_WITH_FRAME;
            } else {
                state->service_mode = SERVICE_MODE_WINDOWLESS;
                state->no_fault_dialog = true;
            }
            state->windowless = true;
            break;
        case 'W':
            state->windowless = true;
            break;
        default:
            // An unknown letter is assumed to take an argument, so in "-X -N" the -N is skipped.
            ++i;
            break;
        }
    }
    return 0;
}
