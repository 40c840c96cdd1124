// Starting the panel when an administrator logs on. The panel's manifest
// asks for administrator rights, and Windows skips such a program in the Run
// keys at logon (it would have to ask for elevation before the desktop is
// there). Task Scheduler starts it instead: a task with a logon trigger for
// the Administrators group, run with the highest rights of the administrator
// who logs on, so no elevation prompt comes.
#pragma once

#include <string>

namespace panel {

// The task's definition in Task Scheduler's XML: `command` (a quoted path)
// at every logon of a member of the Administrators group, elevated, with no
// time limit and also on battery power.
std::wstring LogonTaskXml(const std::wstring& command);

// Whether a task of this name exists in Task Scheduler's root folder.
bool LogonTaskExists(const std::wstring& name);

// Registers the task (replacing one of the same name) or deletes it (none
// there counts as deleted). Empty on success, else what failed and why.
std::wstring RegisterLogonTask(const std::wstring& name, const std::wstring& command);
std::wstring DeleteLogonTask(const std::wstring& name);

}  // namespace panel
