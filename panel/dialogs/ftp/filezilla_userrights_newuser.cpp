/*
 * Collects a name, password, optional group and home directory, and appends them as a new user to
 * the FTP server's settings file. Button1Click checks the input, then reads, extends and saves the
 * file through a SettingsFile of its own, separate from the document the users dialog holds. That
 * dialog supplies the group list when this one opens and is told to reload after the save. Any
 * failure leaves this dialog open with its input.
 */
#include "panel/dialogs/ftp/filezilla_userrights_newuser.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/folder_protection/folder_choice.h"
#include "panel/dialogs/ftp/filezilla_userrights.h"
#include "panel/dialogs/ftp/ftp_settings_file.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

// The users dialog passes itself here from its own initialiser list, before it is fully
// constructed. This constructor may therefore store the reference but must not call through it;
// the first use is in FormShow.
TFilezillaUserrightsNewUser::TFilezillaUserrightsNewUser(formkit::Application& app, TForm1& main,
                                                         TFileillaUserrights& users)
    : formkit::Form(app, L"Neuer FTP-Nutzer", 388, 346),
      Label1(add_control(ControlKind::Label, L"Label1", L"Username:", 16, 20, 110, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 130, 16, 200, 21)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Passwort:", 16, 52, 110, 16)),
      Edit2(add_control(ControlKind::Edit, L"Edit2", L"", 130, 48, 200, 21, nullptr, ES_PASSWORD)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Gruppe:", 16, 84, 110, 16)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 130, 80, 200, 160)),
      Label4(add_control(ControlKind::Label, L"Label4", L"(optinal)", 130, 106, 200, 16)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Heimverzeichnis", 16, 134, 356, 150)),
      Label7(add_control(ControlKind::Label, L"Label7", L"Verzeichnis:", 14, 26, 90, 16, &GroupBox2)),
      initdir(add_control(ControlKind::Edit, L"initdir", L"", 110, 22, 200, 21, &GroupBox2)),
      BrowseButton(add_control(ControlKind::Button, L"BrowseButton", L"...", 314, 21, 28, 23, &GroupBox2)),
      CheckBox4(add_control(ControlKind::CheckBox, L"CheckBox4", L"Lesen", 110, 58, 200, 17, &GroupBox2)),
      CheckBox5(add_control(ControlKind::CheckBox, L"CheckBox5", L"Schreiben", 110, 82, 200, 17, &GroupBox2)),
      Checkbox6(add_control(ControlKind::CheckBox, L"Checkbox6", L"L\u00f6schen", 110, 106, 200, 17, &GroupBox2)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Anlegen", 272, 304, 100, 25)),
      main_(main),
      users_(users) {
    CheckBox4.set_checked(true);
    center_on_screen();
    // The browse button calls through this member each time, so a replacement set later takes
    // effect. An empty result leaves the directory field unchanged.
    ChooseDirectory = [this] { return panel::ChooseFolder(*this, Label7.text()); };
    panel::RegisterTranslatedForm(L"filezilla_userrights_newuser", *this);
    OnShow = [this] { FormShow(); };
    BrowseButton.OnClick = [this] {
        if (auto folder = ChooseDirectory()) initdir.set_text(*folder);
    };
    Button1.OnClick = [this] { Button1Click(); };
}

TFilezillaUserrightsNewUser::~TFilezillaUserrightsNewUser() { panel::ForgetTranslatedForm(*this); }

// The users dialog keeps one instance for all openings, so each showing has to clear what the last
// one left, the password included, and fetch the groups anew.
void TFilezillaUserrightsNewUser::FormShow() {
    ComboBox1.clear_items();
    ComboBox1.add_item(L"");
    for (const std::wstring& group : users_.GetGroups()) ComboBox1.add_item(group);
    ComboBox1.set_item_index(0);
    Edit1.set_text(L"");
    Edit2.set_text(L"");
    initdir.set_text(L"");
    // A new account starts with read access alone; writing and deleting have to be ticked.
    CheckBox4.set_checked(true);
    CheckBox5.set_checked(false);
    Checkbox6.set_checked(false);
    TranslateForm(L"filezilla_userrights_newuser");
}

void TFilezillaUserrightsNewUser::Button1Click() {
    // Trimmed before the check, so a lone backslash counts as empty, and put back in the field so
    // that it shows what will be stored: "D:\ftp\" becomes "D:\ftp".
    const std::wstring dir = ftp::WithoutTrailingBackslash(initdir.text());
    initdir.set_text(dir);
    const std::wstring name = Edit1.text();
    if (name.empty() || Edit2.text().empty() || dir.empty()) {
        app().message_box(main_.GetTranslatedString(L"nutzer_passw_verz"), caption(), MB_OK);
        return;
    }
    try {
        // Reads the file as it is now, so the name check sees the accounts on disk and not the
        // users dialog's copy. The check ignores case: "bob" is refused where "Bob" exists.
        ftp::SettingsFile file(ftp::SettingsFilePath(main_.ProgramFolder));
        // Look-ups take the first account of a name: a second one would
        // never be reached.
        if (file.UserExists(name)) {
            app().message_box(name + (LangCode == L"en" ? L": a user of this name exists already."
                                                        : L": Ein Nutzer dieses Namens existiert bereits."),
                              caption(), MB_OK | MB_ICONWARNING);
            return;
        }
        const int chosen = ComboBox1.item_index();
        const std::wstring group = chosen < 0 ? std::wstring() : ComboBox1.item(chosen);
        // The group is passed by address even when blank, so the account gets a Group option in
        // either case, just without text when none was chosen.
        ftp::AppendUser(file, name, TFileillaUserrights::HashIt(Edit2.text()), &group, dir,
                        {CheckBox4.checked(), CheckBox5.checked(), Checkbox6.checked()});
        file.Save();
    } catch (const std::exception& error) {
        // Catches what reading, the section look-up or saving throws; returning here skips the
        // reload and the close, so the input can be corrected and tried again.
        app().message_box(formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        return;
    }
    // Has to follow Save, since the users dialog reloads from the file and would otherwise miss
    // the new account.
    users_.LoadUsers();
    close();
}
