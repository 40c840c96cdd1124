/*
 * Takes the protection off one folder by deleting the two files that make it up. The folder comes
 * from typing or from the folder dialog, and either way Button1Click passes the field through
 * ExistingFolder before anything is deleted. Errors of both deletions are gathered into one
 * message, and the dialog closes only after full success.
 */
#include "panel/dialogs/folder_protection/htaccess_del.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/folder_protection/folder_choice.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"htaccessDel", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<ThtaccessDel>(app, main);
                                       }};

// Deletes the file; a file that is not there is no error.
bool remove_file(const std::wstring& path, std::wstring& error) {
    if (DeleteFileW(path.c_str())) return true;
    const DWORD code = GetLastError();
    // This lets a folder with only one of the two files, or with neither, count as cleared.
    if (code == ERROR_FILE_NOT_FOUND) return true;
    // Appended, not assigned, so that one string can carry the failures of several calls, each as
    // path, error code and line end.
    error += path + L" (" + std::to_wstring(code) + L")\r\n";
    return false;
}

}  // namespace

ThtaccessDel::ThtaccessDel(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Verzeichnisschutz l\u00f6schen", 420, 80),
      Label1(add_control(ControlKind::Label, L"Label1", L"Verzeichnis:", 10, 14, 90, 16)),
      jdir(add_control(ControlKind::Edit, L"jdir", L"", 104, 10, 276, 21)),
      jdirButton(add_control(ControlKind::Button, L"jdirButton", L"...", 384, 9, 26, 23)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Schutz l\u00f6schen", 290, 46, 120, 25)),
      main_(main) {
    center_on_screen();
    panel::RegisterTranslatedForm(L"htaccess_del", *this);
    OnShow = [this] { FormShow(); };
    // A cancelled folder dialog leaves the typed text as it was.
    jdirButton.OnClick = [this] {
        if (auto folder = panel::ChooseFolder(*this, L"Zu sch\u00fctzendes Verzeichnis ausw\u00e4hlen:"))
            jdir.set_text(*folder);
    };
    Button1.OnClick = [this] { Button1Click(); };
}

ThtaccessDel::~ThtaccessDel() { panel::ForgetTranslatedForm(*this); }

void ThtaccessDel::FormShow() { TranslateForm(L"htaccess_del"); }

void ThtaccessDel::Button1Click() {
    // The result has no trailing backslash, which the file names joined below rely on: "C:\" comes
    // back as "C:" and gives "C:\.htaccess".
    auto folder = panel::ExistingFolder(jdir.text());
    if (!folder) {
        app().message_box(L"\"" + jdir.text() + L"\": kein vorhandenes Verzeichnis.", main_.GetTranslatedString(L"fehler"),
                          MB_OK | MB_ICONERROR);
        return;
    }
    std::wstring error;
    // Each result goes into its own variable so that the second deletion is tried even when the
    // first failed; joining the calls with && would skip it.
    const bool access = remove_file(*folder + L"\\.htaccess", error);
    const bool passwords = remove_file(*folder + L"\\.htpasswd", error);
    if (!access || !passwords) {
        app().message_box(error, main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    app().message_box(main_.GetTranslatedString(L"schutz_entfernt"), main_.GetTranslatedString(L"erfolg"),
                      MB_OK | MB_ICONINFORMATION);
    close();
}
