// A copy of tolvane.exe and TOLVANE.DAT in a program directory of its own
// (the single-instance guard is per program directory), a base directory
// with a TOLVANE.INI and a queue, and the processes started from them.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/test_support.h"

struct core_install {
    testsupport::ScratchDir program{"prog"};
    testsupport::ScratchDir base{"base"};

    core_install();  // program copied, base with a working TOLVANE.INI
    std::string exe() const { return program.file("tolvane.exe"); }
    std::string run_marker() const { return program.file("Q32.RUN"); }
    std::string queue() const { return base.file("QUEUE"); }
};

// The TOLVANE.INI the fixtures use, for a queue directory.
std::string working_ini(const std::string& queue);

struct core_process {
    PROCESS_INFORMATION info{};
    bool started = false;
    ~core_process();
    // -1 while running after timeout_ms, else the exit code.
    long wait(DWORD timeout_ms);
};

// With error_path, the core's standard error (its start-up and shut-down
// report) goes to that file.
bool start_core(core_process* process, const std::string& exe, const std::string& arguments,
                const std::string& error_path = "");

// Started means this core's own hidden window is up and its message loop is
// waiting for input, which it reaches only after the whole start (the registry
// record included): a close asked for earlier would be lost. The registry
// record itself is no signal: cores of other test programs sharing this Wine
// prefix overwrite it at any time.
bool wait_until_started(const core_install& core, const core_process& process);
// Runs a command to its end; its exit code, or -1.
long run_command(const std::string& command_line, DWORD timeout_ms = 60000);
// Polls until the file exists (or, with exists false, is gone).
bool wait_for_file(const std::string& path, bool exists, DWORD timeout_ms = 20000);
// The default value of <root>\Software\Tolvane32\<item>, "" when missing.
// A core run from the desktop writes its record under the user's own HKCU; a
// service runs as LocalSystem, whose HKCU is not the test user's, and is read
// back through HKEY_CLASSES_ROOT, which every account shares.
std::string registry_item(const char* item, HKEY root = HKEY_CURRENT_USER);
