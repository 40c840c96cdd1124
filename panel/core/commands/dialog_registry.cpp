#include "panel/core/commands/dialog_registry.h"

#include <map>

#include "panel/core/main_window/tform1.h"

namespace panel {
namespace {

struct Entry {
    DialogMaker make;
    DialogMode mode;
    std::unique_ptr<formkit::Form> form;
};

// Filled by static objects of the dialogs' files before main runs, so it
// must exist before the first of them.
std::map<std::wstring, Entry>& entries() {
    static std::map<std::wstring, Entry> table;
    return table;
}

}  // namespace

DialogRegistration::DialogRegistration(const wchar_t* name, DialogMaker make, DialogMode mode) {
    entries()[name] = Entry{std::move(make), mode, nullptr};
}

void CreateRegisteredDialogs(formkit::Application& app, TForm1& main) {
    for (auto& [name, entry] : entries())
        if (!entry.form) entry.form = entry.make(app, main);
}

void FreeRegisteredDialogs() {
    // Made in name order, freed in the reverse.
    for (auto it = entries().rbegin(); it != entries().rend(); ++it) it->second.form.reset();
}

formkit::Form* FindDialog(const std::wstring& name) {
    auto it = entries().find(name);
    return it == entries().end() ? nullptr : it->second.form.get();
}

DialogMode RegisteredDialogMode(const std::wstring& name) {
    auto it = entries().find(name);
    return it == entries().end() ? DialogMode::Modal : it->second.mode;
}

}  // namespace panel

void TForm1::OpenDialog(const wchar_t* dialog) {
    formkit::Form* form = panel::FindDialog(dialog);
    if (!form) return DialogNotAvailable(dialog);
    if (panel::RegisteredDialogMode(dialog) == panel::DialogMode::Modeless)
        form->show();
    else
        form->show_modal();
}
