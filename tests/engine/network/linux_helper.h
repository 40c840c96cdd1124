// Starting the host's python3 scripts from a test program under Wine, and the
// loopback servers they run: a server publishes its port in a file in the
// build folder and stops when that file goes.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "tests/support/test_support.h"

namespace nettest {

// Starts "python3 SCRIPT arguments" (arguments in Linux terms); false when
// it could not be started.
inline bool start_python(const std::string& script, const std::string& arguments) {
    std::string command = std::string("\"") + PYTHON_WIN + "\" " + script + " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Wine starts a Linux program without Windows handles: it leaves no
    // process handle and garbage in the thread handle, which must not be
    // closed (it may name one of this program's own handles).
    if (pi.hProcess) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return true;
}

// A file name in the build folder, unique in this run.
inline std::string scratch_name(const std::string& tag) {
    static std::atomic<int> counter{0};
    return tag + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

// Polls for a file's content (published atomically); empty after the wait.
inline std::string wait_for_content(const std::string& path_win, int tenths = 600) {
    std::string content;
    for (int i = 0; i < tenths && content.empty(); ++i) {
        content = testsupport::read_file(path_win);
        if (content.empty()) Sleep(100);
    }
    return content;
}

class LoopbackServer {
public:
    // MODE [ARG] of tcp_servers.py.
    explicit LoopbackServer(const std::string& mode, const std::string& arg = "") {
        std::string name = scratch_name("port-" + mode) + ".txt";
        port_file_ = std::string(PORT_DIR_WIN) + "\\" + name;
        DeleteFileA(port_file_.c_str());
        if (start_python(TCP_SERVERS_SCRIPT, mode + " " + PORT_DIR_UNIX + "/" + name + " " + arg))
            port_ = wait_for_content(port_file_, 200);
    }
    ~LoopbackServer() { DeleteFileA(port_file_.c_str()); }
    int port() const { return port_.empty() ? 0 : std::stoi(port_); }

private:
    std::string port_file_;
    std::string port_;
};

}  // namespace nettest
