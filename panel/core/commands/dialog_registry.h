// The panel's server dialogs live in panel/dialogs/, above the core. Each
// registers itself here under the name the main window's commands open it
// by; the program makes every registered dialog once at start, after the
// main window, and the commands find them by that name:
//     static panel::DialogRegistration registration{L"HostsEdit", [](formkit::Application& app, TForm1& main) {
//         return std::make_unique<THostsEdit>(app, main);
//     }};
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "panel/formkit/form.h"

class TForm1;

namespace panel {

using DialogMaker = std::function<std::unique_ptr<formkit::Form>(formkit::Application& app, TForm1& main)>;

enum class DialogMode { Modal, Modeless };

struct DialogRegistration {
    DialogRegistration(const wchar_t* name, DialogMaker make, DialogMode mode = DialogMode::Modal);
};

// Makes every registered dialog, in the order of their names; they live
// until FreeRegisteredDialogs (the program's end).
void CreateRegisteredDialogs(formkit::Application& app, TForm1& main);
void FreeRegisteredDialogs();

// The dialog made under that name; nullptr when none is registered or the
// dialogs are not made yet.
formkit::Form* FindDialog(const std::wstring& name);
DialogMode RegisteredDialogMode(const std::wstring& name);

}  // namespace panel
