// Every call of a stand-in tool leaves a record for the test that caused it:
// the command line, the arguments, the option files it was pointed at (read
// at the time of the call, as the caller may delete them right after), its
// standard input, its exit code and what it wrote. One file per call in
//     <bench>\calls\<number>.call (six digits, in the order of the calls)
// where <bench> is the environment variable VANTORA_TOOL_BENCH, or the
// folder "tool-bench" beside the tool. The file is a sequence of fields,
// each "name length\n" followed by that many bytes and "\n" (a name may
// hold blanks: the length is the header's last word); texts are UTF-8.
// Fields: tool, cmdline, arg (one per argument), cwd, stdin, then what the
// tool noted (option-file-path, option-file), stdout, stderr, and exit.
// A test can make a tool answer otherwise than it would by itself with the
// file <bench>\answers\<tool>.txt: its first line the exit code (or "hang":
// the tool never ends), the rest the text the tool writes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

class CallRecord {
public:
    explicit CallRecord(std::string tool);

    const std::string& tool() const { return tool_; }
    // The tool's arguments (UTF-8), as the C runtime splits the command line.
    const std::vector<std::string>& arguments() const { return arguments_; }
    // Standard input, read whole on first use (empty when there is none).
    const std::string& input();
    // Adds a field to the record (an option file's contents, ...).
    void note(const std::string& name, const std::string& bytes) { fields_.emplace_back(name, bytes); }
    // What the tool writes to standard output and standard error.
    void out(const std::string& text);
    void err(const std::string& text);
    // The test's answer for this tool, when it gave one: exit code and text.
    std::optional<std::pair<std::string, std::string>> answer() const;

    // Writes the record and returns code, for `return call.finish(code);`.
    int finish(int code);

private:
    std::string tool_;
    std::vector<std::string> arguments_;
    std::string command_line_;
    std::optional<std::string> input_;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::string bench_;
};

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// This program's folder with its trailing backslash.
std::wstring ToolFolder();

}  // namespace standin
