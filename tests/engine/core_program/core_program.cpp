/*
 * Puts a runnable copy of the core into scratch directories, starts it as a real process and
 * watches it from outside. A test builds a core_install, starts its exe into a core_process with
 * start_core, and calls wait_until_started before it asks the core to close. The core_process owns
 * the handles and ends a core that is still running when it goes out of scope, so it should be
 * declared after the core_install whose files that core uses. The waiting helpers poll every 50
 * ms.
 */
#include "core_program.h"

namespace {

// Cuts this test program's own path at the last backslash, so tolvane.exe and TOLVANE.DAT have to
// lie beside it. The result has no trailing backslash.
std::string own_bin_dir() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self);
    return path.substr(0, path.find_last_of('\\'));
}

}  // namespace

std::string working_ini(const std::string& queue) {
    return "[General]\r\nMYNAME: mail.test.example\r\nMAILQUEUE: " + queue +
           "\r\n\r\n[Tolvane]\r\nPOLL: 10\r\n\r\n[Domains]\r\ntest.example: test.example\r\n";
}

core_install::core_install() {
    for (const char* name : {"tolvane.exe", "TOLVANE.DAT"}) {
        CopyFileA((own_bin_dir() + "\\" + name).c_str(), program.file(name).c_str(), FALSE);
    }
    // The TOLVANE.INI written next names this directory as MAILQUEUE.
    CreateDirectoryA(queue().c_str(), nullptr);
    testsupport::write_file(base.file("TOLVANE.INI"), working_ini(queue()));
}

core_process::~core_process() {
    if (!started) return;
    // A wait of 0 ms only asks whether the process still runs. If so it is ended, so that a test
    // stopped by a failed ASSERT leaves no core behind.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

long core_process::wait(DWORD timeout_ms) {
    if (WaitForSingleObject(info.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<long>(code);
}

bool start_core(core_process* process, const std::string& exe, const std::string& arguments,
                const std::string& error_path) {
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE errors = INVALID_HANDLE_VALUE;
    if (!error_path.empty()) {
        // The TRUE makes the handle inheritable; without it the child could not use it as its
        // output.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        errors = CreateFileA(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (errors == INVALID_HANDLE_VALUE) return false;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = errors;
        startup.hStdError = errors;
    }
    // CreateProcessA takes a writable command line, hence the local string. Handles are inherited
    // only when there is an error file to pass on.
    process->started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, errors != INVALID_HANDLE_VALUE, 0,
                                      nullptr, nullptr, &startup, &process->info) != 0;
    // The child has its own copy by now, so this one is closed whether or not the start worked.
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    return process->started;
}

long run_command(const std::string& command_line, DWORD timeout_ms) {
    core_process process;
    std::string command = command_line;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    process.started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &process.info) != 0;
    // On a timeout this gives -1, and the destructor of process then ends the command.
    return process.started ? process.wait(timeout_ms) : -1;
}

bool wait_for_file(const std::string& path, bool exists, DWORD timeout_ms) {
    timeout_ms = testsupport::patience_ms(timeout_ms);
    // The file is checked before the time, so one already there costs no sleep. With a limit of
    // 100 there are three checks, at 0, 50 and 100.
    for (DWORD waited = 0;; waited += 50) {
        if (testsupport::file_exists(path) == exists) return true;
        if (waited >= timeout_ms) return false;
        Sleep(50);
    }
}

std::string registry_item(const char* item, HKEY root) {
    char value[1024];
    LONG length = sizeof value;
    std::string subkey = std::string("Software\\Tolvane32\\") + item;
    // A value too long for the buffer also fails here and reads as "".
    if (RegQueryValueA(root, subkey.c_str(), value, &length) != ERROR_SUCCESS) return "";
    return value;
}

bool wait_until_started(const core_install& core, const core_process& process) {
    std::string title = "Tolvane/32 " + core.program.path();
    const DWORD limit = testsupport::patience_ms(30000);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, or 32 ms.
    for (DWORD start = GetTickCount(); GetTickCount() - start < limit;) {
        DWORD code = 0;
        // A core that has already exited ends the wait at once instead of using up the limit.
        if (!GetExitCodeProcess(process.info.hProcess, &code) || code != STILL_ACTIVE) return false;
        HWND window = FindWindowA("Tolvane32Core", title.c_str());
        DWORD owner = 0;
        if (window) GetWindowThreadProcessId(window, &owner);
        if (owner == process.info.dwProcessId && testsupport::file_exists(core.run_marker()) &&
            WaitForInputIdle(process.info.hProcess, 0) == 0)
            return true;
        Sleep(50);
    }
    return false;
}
