/*
 * Runs a child process with its standard handles redirected and gathers the outcome in a
 * ToolResult. Three threads share the work: one feeds the input pipe, one drains the output pipe,
 * and the calling thread waits for the process and watches the deadline. The pipes end only when
 * their last handle closes, so which handles are inherited and when each copy is closed decides
 * whether the run can finish. The output is touched by the caller only after the reader has been
 * joined.
 */
#include "panel/core/tools/tool_run.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "panel/core/process/process_launch.h"
#include "panel/core/text/code_page.h"

namespace panel {
namespace {

// Sole owner of a handle, with null for none. Only the constructor turns INVALID_HANDLE_VALUE into
// null; code that assigns h directly from CreateFileW must do so itself, or the handle would test
// as open.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
    explicit operator bool() const { return h != nullptr; }
};

std::wstring system_error_text(DWORD code) {
    wchar_t* text = nullptr;
    // With the allocate flag Windows stores a pointer to its own buffer through this argument,
    // hence the cast and the LocalFree below. Ignoring inserts is needed because some messages
    // hold placeholders such as %1, for which no values are given.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A code without a system text still gives something readable, such as "error 12345".
    std::wstring out = text ? text : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return out;
}

std::wstring file_name_of(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

SECURITY_ATTRIBUTES inheritable() {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    return sa;
}

}  // namespace

// The program's path comes first because a tool expects its own name as argument zero.
std::wstring ToolCommandLine(const ToolCommand& command) {
    std::wstring line = QuoteArgument(command.program);
    for (const std::wstring& argument : command.arguments) line += L" " + QuoteArgument(argument);
    return line;
}

ToolResult RunToolToEnd(const ToolCommand& command, const std::function<void()>& wait_step) {
    ToolResult result;
    SECURITY_ATTRIBUTES sa = inheritable();

    // Standard input: a file of the caller's, or a pipe fed from a thread
    // (a tool that stops reading early must not hang the panel).
    Handle input_read, input_write;
    // With an input file input_write stays null, and that is what later keeps the feeder thread
    // from being started.
    if (command.input_file) {
        input_read.h = CreateFileW(command.input_file->c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (input_read.h == INVALID_HANDLE_VALUE) {
            input_read.h = nullptr;
            result.error = *command.input_file + L": " + system_error_text(GetLastError());
            return result;
        }
    } else if (!CreatePipe(&input_read.h, &input_write.h, &sa, 0)) {
        result.error = system_error_text(GetLastError());
        return result;
    }
    // A tool that inherited the write end of its own input would hold that pipe open and never see
    // end of file.
    if (input_write) SetHandleInformation(input_write.h, HANDLE_FLAG_INHERIT, 0);

    Handle output_read, output_write;
    if (!CreatePipe(&output_read.h, &output_write.h, &sa, 0)) {
        result.error = system_error_text(GetLastError());
        return result;
    }
    SetHandleInformation(output_read.h, HANDLE_FLAG_INHERIT, 0);

    Handle output_file;
    if (command.output_file) {
        // An existing file is emptied here, before the launch, so it is left empty even if the
        // tool then fails to start.
        output_file.h = CreateFileW(command.output_file->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output_file.h == INVALID_HANDLE_VALUE) {
            output_file.h = nullptr;
            result.error = *command.output_file + L": " + system_error_text(GetLastError());
            return result;
        }
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = input_read.h;
    // Without an output file both streams share one pipe, which keeps messages and errors in the
    // order they arrive.
    si.hStdOutput = output_file ? output_file.h : output_write.h;
    si.hStdError = output_write.h;
    PROCESS_INFORMATION pi{};
    // Held in a variable because CreateProcessW may write into the command line it is given.
    std::wstring line = ToolCommandLine(command);
    {
        std::lock_guard<std::mutex> hold(ChildCreationLock());
        if (!CreateProcessW(command.program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &si, &pi)) {
            result.error = command.program + L": " + system_error_text(GetLastError());
            return result;
        }
        // Our copies of the child's ends go at once, so the pipes report
        // their end when the tool (and only the tool) has closed them.
        input_read.reset();
        // While a copy of this write end stayed open here, the reader would wait for more output
        // even after the tool had gone.
        output_write.reset();
        output_file.reset();
    }
    result.started = true;
    Handle process(pi.hProcess);
    CloseHandle(pi.hThread);

    std::thread feeder;
    if (input_write) {
        HANDLE pipe = input_write.h;
        // The thread now owns the write end; clearing it here keeps the Handle from closing it a
        // second time.
        input_write.h = nullptr;
        feeder = std::thread([pipe, bytes = command.input] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                DWORD wrote = 0;
                // 150,000 bytes go in pieces of at most 65,536, 65,536 and 18,928; done advances
                // by what was really written.
                DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
                // Fails once the tool has closed its input or ended, which is how a tool that
                // reads only part of it releases this thread.
                if (!WriteFile(pipe, bytes.data() + done, chunk, &wrote, nullptr)) break;
                done += wrote;
            }
            // Closing the pipe is the tool's end of file; with empty input it happens at once.
            CloseHandle(pipe);
        });
    }
    // Declared before the reader, which appends to it by reference, and not to be read until that
    // thread is joined.
    std::string collected;
    // Must run during the wait: a tool whose output fills the pipe blocks until someone reads, and
    // would never end.
    std::thread reader([pipe = output_read.h, &collected] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) collected.append(buffer, got);
    });

    // The 64-bit tick count does not wrap after 49 days as the 32-bit one does.
    const ULONGLONG deadline = GetTickCount64() + command.time_limit_ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            TerminateProcess(process.h, 1);
            // Termination is only requested by the call above, so the process is given up to five
            // seconds to be gone.
            WaitForSingleObject(process.h, 5000);
            result.timed_out = true;
            break;
        }
        // With 250 ms left and no messages, the waits are about 100, 100 and 50 ms, so the
        // deadline is not overshot by a whole step.
        DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 100));
        // Waiting on messages too returns WAIT_OBJECT_0 + 1 when one arrives; only WAIT_OBJECT_0
        // itself means the process has ended. A time-out or a message leads to wait_step and
        // another round.
        DWORD woke = wait_step ? MsgWaitForMultipleObjects(1, &process.h, FALSE, step, QS_ALLINPUT)
                               : WaitForSingleObject(process.h, step);
        if (woke == WAIT_OBJECT_0) break;
        if (wait_step) wait_step();
    }
    // The pipe reports its end once the tool (or, when it timed out, its
    // ending) has closed the write end.
    reader.join();
    // Cannot hang on a full pipe after the tool's end: our read end was closed at the launch, so
    // the pending write fails.
    if (feeder.joinable()) feeder.join();
    GetExitCodeProcess(process.h, &result.exit_code);
    result.output = std::move(collected);
    return result;
}

std::wstring ToolFailureText(const ToolCommand& command, const ToolResult& result) {
    // The cases are tested in this order because a run that never started has no meaningful exit
    // code, and a timed-out one has only the code it was ended with. Codes are shown signed:
    // 0xC0000005 appears as -1073741819.
    std::wstring text = file_name_of(command.program) + L": ";
    if (!result.started)
        text += result.error;
    else if (result.timed_out)
        text += L"no answer within " + std::to_wstring(command.time_limit_ms / 1000) + L" s";
    else
        text += L"exit code " + std::to_wstring(static_cast<long>(result.exit_code));
    // The tool's own last words say best what went wrong.
    std::string output = result.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) output.pop_back();
    // Trailing blanks and line ends are gone by now, so "x\r\nAccess denied\r\n" yields "Access
    // denied". Without any output the account stops at the cause.
    std::size_t last = output.find_last_of('\n');
    std::string line = last == std::string::npos ? output : output.substr(last + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) text += L": " + FromCodePage(line, CP_OEMCP);
    return text;
}

}  // namespace panel
