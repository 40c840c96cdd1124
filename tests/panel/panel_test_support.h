// Helpers the panel's test programs share: the program folder the tests run
// from (where vantora.exe and settings.s3db are built) and copies of the
// shipped settings database.
#pragma once

#include <windows.h>

#include <string>

#include "panel/formkit/application.h"

namespace paneltest {

inline std::wstring wide(const std::string& text) { return formkit::widen(text); }

// The folder of the running test program, with a trailing backslash.
inline std::string bin_folder() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self);
    return path.substr(0, path.find_last_of('\\') + 1);
}

// Copies the shipped settings.s3db (or another built file) into folder.
inline bool copy_from_bin(const std::string& name, const std::string& folder) {
    return CopyFileA((bin_folder() + name).c_str(), (folder + "\\" + name).c_str(), FALSE) != FALSE;
}

// Copies the shipped language files (lang\ and lang\hints\) into folder.
inline bool copy_language_files(const std::string& folder) {
    CreateDirectoryA((folder + "\\lang").c_str(), nullptr);
    CreateDirectoryA((folder + "\\lang\\hints").c_str(), nullptr);
    bool ok = true;
    for (const char* file : {"lang\\de.ini", "lang\\en.ini", "lang\\hints\\de.ini", "lang\\hints\\en.ini"})
        ok = CopyFileA((bin_folder() + file).c_str(), (folder + "\\" + file).c_str(), FALSE) != FALSE && ok;
    return ok;
}

// The one application object of a test process.
inline formkit::Application& app() {
    static formkit::Application application(L"panel test");
    return application;
}

}  // namespace paneltest
