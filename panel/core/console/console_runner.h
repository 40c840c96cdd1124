// Runs one command in a new, hidden console window and reads what it writes
// to standard output and standard error on a thread of its own. Nothing waits
// for the command and its exit code is not read; the caller sees its output
// lines only.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace panel {

class ConsoleRunner {
public:
    // Called on the reader thread, once per output line, in order.
    using LineHandler = std::function<void(const std::string& line)>;

    ConsoleRunner(std::wstring command_line, LineHandler on_line);
    // Stops reading (the command itself keeps running) and waits for the
    // reader thread.
    ~ConsoleRunner();
    ConsoleRunner(const ConsoleRunner&) = delete;
    ConsoleRunner& operator=(const ConsoleRunner&) = delete;

    // Starts the command; false when it cannot be started.
    bool Start();

    // True once the command's output has ended (or it never started).
    bool Finished() const { return finished_; }

    DWORD ProcessId() const { return process_id_; }

private:
    void Read(HANDLE pipe, HANDLE stop);

    std::wstring command_line_;
    LineHandler on_line_;
    HANDLE stop_event_ = nullptr;
    std::thread reader_;
    std::atomic<bool> finished_{true};
    DWORD process_id_ = 0;
};

}  // namespace panel
