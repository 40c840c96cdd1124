// The records the stand-in tools leave (standins/tools/call_record.h), read
// back for the test that caused the calls.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ToolCall {
    std::string tool;          // "mysql", "htpasswd", ...
    std::string command_line;  // as the tool received it (UTF-8)
    std::vector<std::string> args;
    std::string cwd;
    std::optional<std::string> input;  // standard input, when the tool read it
    int exit_code = 0;
    // Every other field in order: "option-file-path", "option-file", "stdout",
    // "stderr".
    std::vector<std::pair<std::string, std::string>> fields;

    // The first field of that name, empty when there is none.
    std::string field(const std::string& name) const;
    // The contents of the option file the call was pointed at, as it was
    // when the tool ran.
    std::optional<std::string> option_file() const;
    std::string output() const { return field("stdout") + field("stderr"); }
    bool has_arg(const std::string& arg) const;
};

// The calls recorded in folder\calls, in the order they ended.
std::vector<ToolCall> ReadToolCalls(const std::string& bench_folder);

}  // namespace bench
