// The probe program's path and checks on the processes it starts.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace policytest {

inline std::string probe_path() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir = self;
    return dir.substr(0, dir.find_last_of('\\')) + "\\policy_task_probe.exe";
}

// True when the process has ended or no longer exists.
inline bool process_gone(unsigned long pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool gone = WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

// The two process ids a "tree" probe wrote, once the file is complete.
inline bool tree_ids(const std::string& file, unsigned long* parent, unsigned long* child) {
    std::string text = testsupport::read_file(file);
    return std::sscanf(text.c_str(), "%lu %lu", parent, child) == 2;
}

}  // namespace policytest
