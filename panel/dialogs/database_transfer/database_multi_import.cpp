/*
 * Runs a list of SQL scripts one after the other against the MySQL server. Button1 puts the chosen
 * paths into ListBox1, the only place the dialog keeps them, and BitBtn1 walks that list from the
 * top. CheckBox1 decides whether the database is created and named here or left to the script. The
 * first failure ends the run.
 */
#include "panel/dialogs/database_transfer/database_multi_import.h"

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

// Constructed during static initialization; it ties the dialog's name to a factory, so opening it
// needs no mention of the class elsewhere.
panel::DialogRegistration registration{L"MySQLDatabaseMultiImport", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TMySQLDatabaseMultiImport>(app, main);
                                       }};

}  // namespace

TMySQLDatabaseMultiImport::TMySQLDatabaseMultiImport(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"MySQL Multi-Import", 440, 300),
      ListBox1(add_control(ControlKind::ListBox, L"ListBox1", L"", 10, 10, 420, 190)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Datenbank(en) hinzuf\u00fcgen", 10, 208, 170, 25)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"CREATE DATABASE ist im Script vorhanden", 10, 242, 420,
                            17)),
      BitBtn1(add_control(ControlKind::Button, L"BitBtn1", L"Import starten", 310, 266, 120, 27)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Liste l\u00f6schen", 188, 208, 110, 25)),
      main_(main) {
    // Ticked to begin with, so unless the user clears it the scripts run without a database name
    // and must choose their own.
    CheckBox1.set_checked(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"mysql_database_multi_import", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { ListBox1.clear_items(); };
    BitBtn1.OnClick = [this] { BitBtn1Click(); };
}

TMySQLDatabaseMultiImport::~TMySQLDatabaseMultiImport() { panel::ForgetTranslatedForm(*this); }

// The key has to be the one the constructor registered the form under.
void TMySQLDatabaseMultiImport::FormShow() { TranslateForm(L"mysql_database_multi_import"); }

// Paths are appended without a look at what is listed already: a file added twice is imported
// twice.
void TMySQLDatabaseMultiImport::AddFiles(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths) ListBox1.add_item(path);
}

void TMySQLDatabaseMultiImport::Button1Click() { AddFiles(panel::ChooseScripts(*this, true)); }

void TMySQLDatabaseMultiImport::BitBtn1Click() {
    if (ListBox1.item_count() == 0) {
        app().message_box(L"Bitte Dateien ausw\u00e4hlen.", caption(), MB_OK);
        return;
    }
    for (int i = 0; i < ListBox1.item_count(); ++i) {
        const std::wstring script = ListBox1.item(i);
        const std::wstring database = panel::DatabaseNameOfScript(script);
        std::wstring failure;
        // A script that creates its own database is run without one: naming a
        // database that does not exist yet would stop it before its first line.
        const bool creates_own = CheckBox1.checked();
        // The order of the conditions matters: with the box cleared the database is created first,
        // and a failure there skips the import, leaving its text in failure for the message.
        if ((!creates_own && !panel::CreateDatabase(main_, database, failure)) ||
            !panel::ImportScript(main_, script, creates_own ? std::wstring() : database, failure)) {
            // The remaining scripts wait: the administrator sees which one failed.
            app().message_box(script + L":\r\n" + failure, main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
            // Scripts imported before this one stay imported. The list is kept too, so another
            // press starts again at the first entry.
            return;
        }
        app().message_box(script + L":\r\n" + main_.GetTranslatedString(L"import_abg"),
                          main_.GetTranslatedString(L"fertig"), MB_OK | MB_ICONINFORMATION);
    }
}
