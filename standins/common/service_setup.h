// Registering and removing a stand-in as a Windows service, as the real
// servers' install switches do.
#pragma once

#include <string>

namespace standin {

// Creates the service name with the command line binary_path; prints what
// it did and returns the exit code.
int InstallService(const std::wstring& name, const std::wstring& binary_path, bool auto_start);
int RemoveService(const std::wstring& name);

// This program's own full path.
std::wstring OwnPath();
// The folder of this program, with a trailing backslash.
std::wstring OwnFolder();

}  // namespace standin
