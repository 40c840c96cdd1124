// What an update of each program the panel knows touches: the folder its
// archive is unpacked into, the server stopped before and started after it,
// and the question asked while that server runs.
#pragma once

#include <optional>
#include <string>

#include "panel/core/servers/server_table.h"

namespace panel {

// The panel's own entry in the update list, and its built-in version.
inline constexpr wchar_t kPanelProgram[] = L"Vantora";
inline constexpr wchar_t kPanelVersion[] = L"0.90";

struct UpdateTarget {
    const wchar_t* program;  // as named in the update list
    const wchar_t* folder;   // below the panel's folder; empty: the panel's folder itself
    std::optional<ServerId> server;  // none for the panel itself
    const wchar_t* question;  // asked while the server runs
    // How often the server's stop routine runs before the update, when the
    // server runs and when it does not (a second stop makes sure of
    // servers whose first stop may leave a process behind).
    int stops_when_running;
    int stops_when_stopped;
};

// Null for a program the panel cannot install.
const UpdateTarget* FindUpdateTarget(const std::wstring& program);

}  // namespace panel
