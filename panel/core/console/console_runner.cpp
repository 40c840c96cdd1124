#include "panel/core/console/console_runner.h"

#include <string>

#include "panel/core/console/output_lines.h"
#include "panel/core/process/process_launch.h"

namespace panel {
namespace {

// An anonymous pipe cannot be read with a time-out, so the read end is a
// named pipe opened for overlapped reads: the reader can then also wait for
// the runner's stop request.
struct OutputPipe {
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;
};

bool create_output_pipe(OutputPipe& pipe) {
    static std::atomic<unsigned> serial{0};
    std::wstring name = L"\\\\.\\pipe\\vantora-console-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++serial);
    pipe.read = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (pipe.read == INVALID_HANDLE_VALUE) return false;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    pipe.write = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (pipe.write == INVALID_HANDLE_VALUE) {
        CloseHandle(pipe.read);
        pipe.read = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

}  // namespace

ConsoleRunner::ConsoleRunner(std::wstring command_line, LineHandler on_line)
    : command_line_(std::move(command_line)), on_line_(std::move(on_line)) {}

ConsoleRunner::~ConsoleRunner() {
    if (stop_event_) SetEvent(stop_event_);
    if (reader_.joinable()) reader_.join();
    if (stop_event_) CloseHandle(stop_event_);
}

bool ConsoleRunner::Start() {
    OutputPipe pipe;
    if (!create_output_pipe(pipe)) return false;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The command gets no input: a tool that asks for some reads end of file
    // instead of waiting for ever.
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = input;
    si.hStdOutput = pipe.write;
    si.hStdError = pipe.write;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = command_line_;
    BOOL started;
    {
        std::lock_guard<std::mutex> hold(ChildCreationLock());
        started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
        // Only the child may hold the write end now, so its end (and that of
        // every program it passed the handle on to) ends the output.
        CloseHandle(pipe.write);
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    }
    if (!started) {
        CloseHandle(pipe.read);
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    process_id_ = pi.dwProcessId;
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    finished_ = false;
    reader_ = std::thread([this, read = pipe.read, stop = stop_event_] { Read(read, stop); });
    return true;
}

void ConsoleRunner::Read(HANDLE pipe, HANDLE stop) {
    OutputLines lines(on_line_);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buf[4096];
    for (;;) {
        OVERLAPPED ov{};
        ov.hEvent = ready;
        DWORD got = 0;
        BOOL ok = ReadFile(pipe, buf, sizeof buf, nullptr, &ov);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            HANDLE waits[2] = {ready, stop};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIo(pipe);
                GetOverlappedResult(pipe, &ov, &got, TRUE);
                break;
            }
            ok = TRUE;
        }
        if (!ok || !GetOverlappedResult(pipe, &ov, &got, TRUE)) break;  // ERROR_BROKEN_PIPE: output ended
        lines.Feed(buf, got);
    }
    lines.Finish();
    CloseHandle(ready);
    CloseHandle(pipe);
    finished_ = true;
}

}  // namespace panel
