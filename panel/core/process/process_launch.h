// Starting outside programs without waiting for them.
#pragma once

#include <windows.h>

#include <functional>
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

// What the panel opens for the administrator to look at (an editor, a
// browser, a folder) goes through StartProcess and ShellOpen; a test puts
// its own handler in their place to see what would have been opened. An
// empty handler restores the system's call; each setter returns the
// previous handler. StartHiddenProcess is never diverted: servers and tools
// really start.
using ProcessStarter = std::function<bool(const std::wstring& command_line, WORD show_command)>;
using ShellOpener = std::function<bool(const std::wstring& file, const std::wstring& parameters, int show_command)>;
ProcessStarter SetProcessStarter(ProcessStarter starter);
ShellOpener SetShellOpener(ShellOpener opener);

// The command line's quoted form of one argument (a path with blanks stays
// one argument; quotes and backslashes inside are escaped as the C runtime
// reads them back).
std::wstring QuoteArgument(const std::wstring& argument);

}  // namespace panel
