// Runs an outside command-line tool (mysql.exe, mysqldump.exe, htpasswd.exe
// ...) to its end: the program by its full path, each argument quoted so it
// stays one argument, no command interpreter in between; standard input and
// output through handles of our own instead of shell redirections. The
// caller learns whether the tool started, how it ended and what it said.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace panel {

struct ToolCommand {
    std::wstring program;  // full path
    std::vector<std::wstring> arguments;
    // Standard input: the bytes of this file when given, else input (empty:
    // the tool reads end of file at once).
    std::optional<std::wstring> input_file;
    std::string input;
    // Standard output into this file (created or replaced) when given; what
    // the tool writes to standard error is still captured.
    std::optional<std::wstring> output_file;
    // The tool is ended and the run reported as timed out after this long.
    DWORD time_limit_ms = 10 * 60 * 1000;
};

struct ToolResult {
    bool started = false;
    bool timed_out = false;
    DWORD exit_code = 0;
    std::string output;  // standard output (unless sent to a file) and standard error, in order of arrival
    std::wstring error;  // why the tool could not be started, or its input or output file not opened
    bool succeeded() const { return started && !timed_out && exit_code == 0; }
};

// The command line as the tool receives it.
std::wstring ToolCommandLine(const ToolCommand& command);

// Runs the tool hidden and waits for its end. While it waits, wait_step is
// called whenever window messages arrive (the panel keeps painting and
// answering), at most every 100 ms otherwise.
ToolResult RunToolToEnd(const ToolCommand& command, const std::function<void()>& wait_step = {});

// A one-line account of a failed run for the administrator: the tool's
// name and its exit code, time-out or start error, then its last output line.
std::wstring ToolFailureText(const ToolCommand& command, const ToolResult& result);

}  // namespace panel
