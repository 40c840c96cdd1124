/*
 * Adds a group by loading the settings file afresh, appending to it and saving, without using the
 * document that the groups dialog holds. Afterwards the groups dialog reloads and this one closes.
 * An empty name, a name already taken or a file error is reported and leaves the dialog open with
 * its input.
 */
#include "panel/dialogs/ftp/filezilla_grouprights_newgroup.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/ftp/filezilla_grouprights.h"
#include "panel/dialogs/ftp/ftp_settings_file.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

// The groups dialog owns this one through a unique_ptr, so the stored reference to it stays valid
// for this dialog's whole life.
TFilezillaGrouprightsNewgroup::TFilezillaGrouprightsNewgroup(formkit::Application& app, TForm1& main,
                                                             TFilezillaGroupRights& groups)
    : formkit::Form(app, L"Neue Gruppe anlegen", 387, 162),
      Label1(add_control(ControlKind::Label, L"Label1", L"Gruppenname:", 16, 24, 110, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 130, 20, 230, 21)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Gruppe aktiv", 130, 56, 230, 17)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Anlegen", 270, 120, 100, 25)),
      main_(main),
      groups_(groups) {
    CheckBox1.set_checked(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"filezilla_grouprights_newgroup", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
}

TFilezillaGrouprightsNewgroup::~TFilezillaGrouprightsNewgroup() { panel::ForgetTranslatedForm(*this); }

void TFilezillaGrouprightsNewgroup::FormShow() {
    // Every new group starts from an empty name and an active group.
    Edit1.set_text(L"");
    CheckBox1.set_checked(true);
    TranslateForm(L"filezilla_grouprights_newgroup");
}

void TFilezillaGrouprightsNewgroup::Button1Click() {
    const std::wstring name = Edit1.text();
    if (name.empty()) {
        app().message_box(main_.GetTranslatedString(L"gruppenn_eing"), caption(), MB_OK);
        return;
    }
    try {
        // Loaded at the moment of the click, so the duplicate check sees the groups now on disk. A
        // taken name returns before Save, and an exception from loading, appending or saving ends
        // in the handler below.
        ftp::SettingsFile file(ftp::SettingsFilePath(main_.ProgramFolder));
        // Look-ups take the first group of a name: a second one would never
        // be reached.
        if (file.GroupExists(name)) {
            app().message_box(name + (LangCode == L"en" ? L": a group of this name exists already."
                                                        : L": Eine Gruppe dieses Namens existiert bereits."),
                              caption(), MB_OK | MB_ICONWARNING);
            return;
        }
        ftp::AppendGroup(file, name, CheckBox1.checked());
        file.Save();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        return;
    }
    // Must come after Save, because the reload reads the file and would otherwise not list the new
    // group. It gives the groups dialog a fresh document in place of the one it held.
    groups_.LoadGroups();
    close();
}
