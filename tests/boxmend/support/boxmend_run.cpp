/*
 * Starts boxmend.exe as a child process for the tests. run_boxmend sends both output streams into
 * one pipe, reads it until the child's end closes, then takes the exit code and the time spent.
 * start_boxmend returns at once and leaves the process to its caller. Both build the command line
 * with the same helper.
 */
#include "tests/boxmend/support/boxmend_run.h"

#include <chrono>
#include <sstream>

namespace {

// Nothing inside an argument is escaped, so arguments must not contain a double quote or end in a
// backslash.
std::string command_line(const std::vector<std::string>& arguments) {
    std::string line = "\"" + boxmend_exe() + "\"";
    for (const std::string& argument : arguments) line += " \"" + argument + "\"";
    return line;
}

}  // namespace

std::vector<std::string> boxmend_result::lines() const {
    std::vector<std::string> out;
    std::istringstream in(output);
    // A last line without a line end is still returned, and blank lines stay as empty strings;
    // "a\r\n" gives "a".
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string boxmend_exe() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path);
    return directory.substr(0, directory.find_last_of("\\/")) + "\\boxmend.exe";
}

boxmend_result run_boxmend(const std::vector<std::string>& arguments, DWORD timeout_ms) {
    boxmend_result result;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    // On this and the other early return the result keeps its exit code of -1 and empty output.
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    // The child needs only the write end, so the read end is kept from being inherited.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::string line = command_line(arguments);
    auto started = std::chrono::steady_clock::now();
    BOOL created = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // The parent's copy must go before reading starts: while any write handle is open, ReadFile
    // would wait for more instead of reporting the end.
    CloseHandle(write_end);
    if (!created) {
        CloseHandle(read_end);
        return result;
    }
    // The pipe is emptied before the wait below, because a child that fills it would block and
    // never exit.
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
    CloseHandle(read_end);
    if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exit_code = static_cast<long>(code);
    } else {
        // exit_code stays -1 here; the 1 is not passed on to the test.
        TerminateProcess(process.hProcess, 1);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// On success the caller owns both handles in process and must close them.
bool start_boxmend(const std::vector<std::string>& arguments, PROCESS_INFORMATION* process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string line = command_line(arguments);
    HANDLE null_out = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    // A handle opened without security attributes is not inheritable, and the child can use it as
    // its output only if it inherits it.
    SetHandleInformation(null_out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = null_out;
    startup.hStdError = null_out;
    BOOL created = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, process);
    CloseHandle(null_out);
    return created != 0;
}
