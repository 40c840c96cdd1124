#pragma once

#include <string>

// The folder of the running executable, with its trailing backslash.
std::wstring program_folder();
// The running executable's full path.
std::wstring program_path();
