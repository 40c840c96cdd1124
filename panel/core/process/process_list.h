// Walks the running processes with the file name of each one's executable.
// One system call lists them all: the ToolHelp snapshot costs many times as
// much, and the status poll walks the list every five seconds.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

namespace panel {

// Calls visit for every process; false when the list cannot be had.
bool ForEachProcess(const std::function<void(DWORD pid, std::wstring_view file_name)>& visit);

}  // namespace panel
