// Runs the real boxmend.exe (built beside the test programs) and collects
// what it printed and its exit code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct boxmend_result {
    long exit_code = -1;
    std::string output;
    double seconds = 0;
    bool printed(const std::string& text) const { return output.find(text) != std::string::npos; }
    std::vector<std::string> lines() const;
};

std::string boxmend_exe();

// Arguments are quoted one by one.
boxmend_result run_boxmend(const std::vector<std::string>& arguments, DWORD timeout_ms = 60000);

// Started without waiting, for the kill test; output goes nowhere.
bool start_boxmend(const std::vector<std::string>& arguments, PROCESS_INFORMATION* process);
