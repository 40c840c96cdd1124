/*
 * Starts programs either directly with CreateProcessW or through the shell, and quotes arguments
 * for their command lines. StartProcess and ShellOpen first ask a replaceable handler held in a
 * function-local static and reach the system call only when it is empty; StartHiddenProcess goes
 * straight to create_process. The process and thread handles are closed at once, so callers learn
 * only whether the start succeeded.
 */
#include "panel/core/process/process_launch.h"

#include <shellapi.h>

#include <utility>

namespace panel {

std::mutex& ChildCreationLock() {
    static std::mutex lock;
    return lock;
}

namespace {

ProcessStarter& process_starter() {
    static ProcessStarter starter;
    return starter;
}

ShellOpener& shell_opener() {
    static ShellOpener opener;
    return opener;
}

bool create_process(const std::wstring& command_line, WORD show_command) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show_command;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line buffer, so it gets a copy of its own.
    std::wstring cmd = command_line;
    std::lock_guard<std::mutex> hold(ChildCreationLock());
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

ProcessStarter SetProcessStarter(ProcessStarter starter) { return std::exchange(process_starter(), std::move(starter)); }
ShellOpener SetShellOpener(ShellOpener opener) { return std::exchange(shell_opener(), std::move(opener)); }

bool StartHiddenProcess(const std::wstring& command_line) { return create_process(command_line, SW_HIDE); }

bool StartProcess(const std::wstring& command_line, WORD show_command) {
    if (process_starter()) return process_starter()(command_line, show_command);
    return create_process(command_line, show_command);
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters, int show_command) {
    if (shell_opener()) return shell_opener()(file, parameters, show_command);
    HINSTANCE r = ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                nullptr, show_command);
    // ShellExecuteW returns a number dressed as an HINSTANCE; values up to 32 are error codes.
    return reinterpret_cast<INT_PTR>(r) > 32;
}

std::wstring QuoteArgument(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: a\"b becomes a\\\"b (1 * 2 + 1 = 3
        // backslashes), while a\b stays as it is.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Doubled so that a trailing backslash does not escape the closing quote.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace panel
