// The folder fields of the folder-protection dialogs: the system's folder
// dialog, and the check of what was typed.
#pragma once

#include <optional>
#include <string>

namespace formkit {
class Form;
}

namespace panel {

// Asks for a folder with the system's folder dialog; nothing when cancelled.
std::optional<std::wstring> ChooseFolder(formkit::Form& owner, const std::wstring& prompt);

// The folder of the field without trailing backslashes; nothing when the
// field is empty, not an absolute path (a path without drive would name a
// folder relative to wherever the panel happens to stand) or no folder.
std::optional<std::wstring> ExistingFolder(const std::wstring& field);

}  // namespace panel
