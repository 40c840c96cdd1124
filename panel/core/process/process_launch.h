// Starting outside programs without waiting for them.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

namespace panel {

// Held while a child is created with inheritable handles, so that no other
// child the panel starts at that moment inherits them (a pipe that a second
// child holds open would never report its end).
std::mutex& ChildCreationLock();

// A new process with a hidden window; false when it cannot be started.
bool StartHiddenProcess(const std::wstring& command_line);
// The same with its window shown as show_command (SW_SHOWNORMAL, ...).
bool StartProcess(const std::wstring& command_line, WORD show_command);

// Through the shell with the verb "open"; false when the shell refuses.
bool ShellOpen(const std::wstring& file, const std::wstring& parameters, int show_command);

// The command line's quoted form of one argument (a path with blanks stays
// one argument; quotes and backslashes inside are escaped as the C runtime
// reads them back).
std::wstring QuoteArgument(const std::wstring& argument);

}  // namespace panel
