#include "tests/panel/dialog_bench/tool_calls.h"

#include <windows.h>

#include <algorithm>

#include "tests/support/test_support.h"

namespace bench {

std::string ToolCall::field(const std::string& name) const {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

// Unlike field, this tells an empty option file from a call that had none.
std::optional<std::string> ToolCall::option_file() const {
    for (const auto& [key, value] : fields)
        if (key == "option-file") return value;
    return std::nullopt;
}

bool ToolCall::has_arg(const std::string& arg) const { return std::find(args.begin(), args.end(), arg) != args.end(); }

std::vector<ToolCall> ReadToolCalls(const std::string& bench_folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((bench_folder + "\\calls\\*.call").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do names.push_back(found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    // FindNextFileA promises no order, so the names are sorted to settle it.
    std::sort(names.begin(), names.end());
    std::vector<ToolCall> calls;
    for (const std::string& name : names) {
        const std::string bytes = testsupport::read_file(bench_folder + "\\calls\\" + name);
        ToolCall call;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            // "name length\n": the name may hold blanks, the length is last.
            std::size_t newline = bytes.find('\n', pos);
            if (newline == std::string::npos) break;
            std::size_t space = bytes.rfind(' ', newline);
            // A space before pos belongs to an earlier field, so this header has no length and
            // reading stops.
            if (space == std::string::npos || space < pos) break;
            const std::string key = bytes.substr(pos, space - pos);
            const std::size_t length = std::stoul(bytes.substr(space + 1, newline - space - 1));
            const std::string value = bytes.substr(newline + 1, length);
            // In "arg 2\n-c\n" the newline is at 5, the value at 6 and 7, and the next field at 5
            // + 1 + 2 + 1 = 9. Going by length lets values hold line breaks.
            pos = newline + 1 + length + 1;
            if (key == "tool") call.tool = value;
            else if (key == "cmdline") call.command_line = value;
            else if (key == "arg") call.args.push_back(value);
            else if (key == "cwd") call.cwd = value;
            else if (key == "stdin") call.input = value;
            else if (key == "exit") call.exit_code = std::stoi(value);
            else call.fields.emplace_back(key, value);
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace bench
