/*
 * Dumps each selected database with mysqldump into its own .sql file in one folder. FormShow fills
 * the list, and BitBtn1Click copies the selection, checks the folder and runs the dumps in turn. A
 * failed database does not stop the others: the failures are gathered and shown together at the
 * end, and the message of completion appears only when there were none.
 */
#include "panel/dialogs/database_transfer/database_export.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/tools/tool_run.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/database_transfer/database_list.h"
#include "panel/dialogs/folder_protection/folder_choice.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"MySQLDatabaseExport", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TMySQLDatabaseExport>(app, main);
                                       }};

}  // namespace

// LBS_EXTENDEDSEL gives the list box multiple selection with Shift and Ctrl, which the loop over
// selected() in BitBtn1Click relies on.
TMySQLDatabaseExport::TMySQLDatabaseExport(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"MySQL Datenbank(en) exportieren", 380, 330),
      Label2(add_control(ControlKind::Label, L"Label2", L"Mehrfach-Auswahl per Umschalt/Strg m\u00f6glich", 10, 8, 360, 16)),
      ListBox1(add_control(ControlKind::ListBox, L"ListBox1", L"", 10, 28, 360, 170, nullptr, LBS_EXTENDEDSEL)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Export nach:", 10, 212, 120, 16)),
      JvDirectoryEdit1(add_control(ControlKind::Edit, L"JvDirectoryEdit1", L"", 134, 208, 206, 21)),
      FolderButton(add_control(ControlKind::Button, L"FolderButton", L"...", 344, 207, 26, 23)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Nur die Struktur exportieren", 10, 240, 360, 17)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"Komprimiert speichern", 10, 262, 360, 17)),
      BitBtn1(add_control(ControlKind::Button, L"BitBtn1", L"Export starten", 250, 294, 120, 27)),
      main_(main) {
    CheckBox2.set_enabled(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"mysql_database_export", *this);
    OnShow = [this] { FormShow(); };
    // An empty result from the folder choice leaves the field as it was.
    FolderButton.OnClick = [this] {
        if (auto folder = panel::ChooseFolder(*this, Label1.text())) JvDirectoryEdit1.set_text(*folder);
    };
    BitBtn1.OnClick = [this] { BitBtn1Click(); };
}

TMySQLDatabaseExport::~TMySQLDatabaseExport() { panel::ForgetTranslatedForm(*this); }

// Refills the list at each showing, so it follows databases added or dropped in the meantime; an
// earlier selection is lost.
void TMySQLDatabaseExport::FormShow() {
    ListBox1.clear_items();
    for (const std::wstring& name : panel::DatabaseFolders(main_)) ListBox1.add_item(name);
    TranslateForm(L"mysql_database_export");
}

void TMySQLDatabaseExport::BitBtn1Click() {
    std::vector<std::wstring> chosen;
    for (int i = 0; i < ListBox1.item_count(); ++i)
        if (ListBox1.selected(i)) chosen.push_back(ListBox1.item(i));
    // With no folder or no database chosen the click does nothing and shows no message.
    if (JvDirectoryEdit1.text().empty() || chosen.empty()) return;
    // Trailing separators go, because one is added before the file name below: "D:\dumps\" becomes
    // "D:\dumps". Three characters are always left, so "C:\" keeps its backslash; a bare "C:"
    // would mean the current folder of that drive.
    std::wstring field = JvDirectoryEdit1.text();
    while (field.size() > 3 && (field.back() == L'\\' || field.back() == L'/')) field.pop_back();
    JvDirectoryEdit1.set_text(field);
    auto folder = panel::ExistingFolder(field);
    if (!folder) {
        app().message_box(L"\"" + field + L"\": kein vorhandenes Verzeichnis.", main_.GetTranslatedString(L"fehler"),
                          MB_OK | MB_ICONERROR);
        return;
    }
    // One dump after the other, each awaited and checked. A dump goes into
    // a file beside its target and replaces it only when it succeeded, so a
    // failure never leaves a half script (or destroys an earlier good one).
    std::wstring failures;
    for (const std::wstring& database : chosen) {
        // Database "shop" in "D:\dumps" is written to "D:\dumps\shop.sql.part" and ends as
        // "D:\dumps\shop.sql".
        const std::wstring target = *folder + L"\\" + database + L".sql";
        const std::wstring partial = target + L".part";
        panel::ToolCommand dump;
        dump.program = main_.MysqlTool(L"mysqldump");
        // Tables are not locked for the dump, so other clients can go on writing to them
        // meanwhile.
        dump.arguments = {L"--lock-tables=false"};
        if (CheckBox1.checked()) dump.arguments.push_back(L"--no-data");
        // Makes mysqldump carry on after an SQL error instead of stopping at the first.
        dump.arguments.push_back(L"-f");
        dump.arguments.push_back(database);
        dump.output_file = partial;
        // One hour, 3,600,000 ms, for each database and not for the whole export.
        dump.time_limit_ms = 60 * 60 * 1000;
        panel::ToolResult result = main_.RunMysqlAsPanel(dump);
        // The move is tried only after a successful dump. If either fails, the partial file is
        // deleted and the database joins the failures.
        if (result.succeeded() && MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) continue;
        DeleteFileW(partial.c_str());
        failures += database + L": " +
                    (result.succeeded() ? target + L" (" + std::to_wstring(GetLastError()) + L")"
                                        : panel::ToolFailureText(dump, result)) +
                    L"\r\n";
    }
    // Databases that went through keep their new scripts even when others failed.
    if (!failures.empty()) {
        app().message_box(failures, main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    app().message_box(main_.GetTranslatedString(L"export_abg"), main_.GetTranslatedString(L"fertig"),
                      MB_OK | MB_ICONINFORMATION);
}
