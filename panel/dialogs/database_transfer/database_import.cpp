/*
 * Runs an SQL script against the server, either as it stands or inside a database named in the
 * dialog. CheckBox1 decides between the two: checked, the script is expected to create its own
 * database and ComboBox1 is cleared and disabled; unchecked, a name must be picked or typed.
 * Button1Click turns this into one string, where empty means that the script chooses, creates the
 * named database if there is one and then imports. The dialog closes only after success.
 */
#include "panel/dialogs/database_transfer/database_import.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/database_transfer/database_list.h"
#include "panel/dialogs/database_transfer/script_choice.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"MySQLDatabaseImport", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TMySQLDatabaseImport>(app, main);
                                       }};

}  // namespace

// CBS_DROPDOWN makes the combo box editable, so a database that is not in the list yet can be
// typed as the target.
TMySQLDatabaseImport::TMySQLDatabaseImport(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"MySQL Datenbank importieren", 400, 160),
      Label1(add_control(ControlKind::Label, L"Label1", L"Datenbank ausw\u00e4hlen:", 10, 14, 130, 16)),
      dbfile(add_control(ControlKind::Edit, L"dbfile", L"", 144, 10, 216, 21)),
      FileButton(add_control(ControlKind::Button, L"FileButton", L"...", 364, 9, 26, 23)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Importieren nach:", 10, 46, 130, 16)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 144, 42, 246, 200, nullptr, CBS_DROPDOWN)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"CREATE DATABASE ist im Script vorhanden", 10, 78, 380, 17)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Import starten", 270, 122, 120, 27)),
      main_(main) {
    CheckBox1.set_checked(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"mysql_database_import", *this);
    OnShow = [this] { FormShow(); };
    // One script only; a cancelled choice gives an empty list and leaves the field alone.
    FileButton.OnClick = [this] {
        auto files = panel::ChooseScripts(*this, false);
        if (!files.empty()) dbfile.set_text(files[0]);
    };
    CheckBox1.OnClick = [this] { CheckBox1Click(); };
    ComboBox1.OnChange = [this] { ComboBox1Change(); };
    Button1.OnClick = [this] { Button1Click(); };
}

TMySQLDatabaseImport::~TMySQLDatabaseImport() { panel::ForgetTranslatedForm(*this); }

// Clears script and target at each showing but keeps the check box, and sets the combo box to
// match it.
void TMySQLDatabaseImport::FormShow() {
    ComboBox1.clear_items();
    for (const std::wstring& name : panel::DatabaseFolders(main_)) ComboBox1.add_item(name);
    ComboBox1.set_text(L"");
    ComboBox1.set_enabled(!CheckBox1.checked());
    dbfile.set_text(L"");
    TranslateForm(L"mysql_database_import");
}

// The list index has to be reset along with the text: Button1Click prefers a selected item to the
// typed text, so an old index would win over a name typed later.
void TMySQLDatabaseImport::CheckBox1Click() {
    if (CheckBox1.checked()) {
        ComboBox1.set_item_index(-1);
        ComboBox1.set_text(L"");
    }
    ComboBox1.set_enabled(!CheckBox1.checked());
}

// Naming a database means the script does not create its own.
void TMySQLDatabaseImport::ComboBox1Change() { CheckBox1.set_checked(false); }

// Checks the input, then creates and imports. Each failed step shows a message and returns with
// the dialog still open and its fields unchanged.
void TMySQLDatabaseImport::Button1Click() {
    const std::wstring script = dbfile.text();
    const int chosen = ComboBox1.item_index();
    // A list item comes first, then typed text. Checked gives an empty name, so the check below
    // demands a database only when the box is clear.
    const std::wstring database = CheckBox1.checked() ? std::wstring()
                                  : chosen >= 0         ? ComboBox1.item(chosen)
                                                        : ComboBox1.text();
    if (script.empty() || (!CheckBox1.checked() && database.empty())) {
        app().message_box(L"Bitte alle Felder ausf\u00fcllen.", caption(), MB_OK);
        return;
    }
    // Tested before anything reaches the server, so a mistyped path does not leave a new, empty
    // database behind.
    if (GetFileAttributesW(script.c_str()) == INVALID_FILE_ATTRIBUTES) {
        app().message_box(L"\"" + script + L"\": Datei nicht gefunden.", main_.GetTranslatedString(L"fehler"),
                          MB_OK | MB_ICONERROR);
        return;
    }
    std::wstring failure;
    // The order matters: the target must exist before the script runs in it. An empty name skips
    // the creation, and a failed creation skips the import, so failure holds the message of the
    // step that failed.
    if ((!database.empty() && !panel::CreateDatabase(main_, database, failure)) ||
        !panel::ImportScript(main_, script, database, failure)) {
        app().message_box(failure, main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    app().message_box(main_.GetTranslatedString(L"import_abg"), main_.GetTranslatedString(L"fertig"),
                      MB_OK | MB_ICONINFORMATION);
    close();
}
