/*
 * Builds the tabbed settings dialog and moves values between its fields and section mysqld of
 * my.ini. LoadSettings fills the fields and keeps a snapshot of what they show in loaded_;
 * Button1Click compares FieldValues with that snapshot and writes only the differences. The root
 * password is changed after my.ini was saved, and the restart is offered last. A failure in either
 * of the first two steps leaves the dialog open.
 */
#include "panel/dialogs/mysql/mysql_grund.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/one_click/app_database.h"
#include "panel/core/text/code_page.h"
#include "panel/core/tools/mysql_client.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mysql/my_ini.h"
#include "panel/dialogs/mysql/mysql_server.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

// Shared by all instances of the dialog. Button1Click reads it to decide whether the web server's
// configuration must be written anew.
bool TMySQLGrund::PhpMyAdminClicked = false;

namespace {

// Constructed during static initialisation, which enters the factory under the dialog's name
// before main runs.
panel::DialogRegistration registration{L"MySQLGrund", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TMySQLGrund>(app, main);
                                       }};

// These texts go into my.ini as they stand. A value of the file that is not among them shows as no
// choice.
constexpr const wchar_t* kCharsets[] = {
    L"latin1", L"utf8", L"armscii8", L"ascii", L"big5", L"binary", L"cp1250", L"cp1251", L"cp1256",
    L"cp1257", L"cp850", L"cp852", L"cp866", L"cp932", L"dec8", L"eucjpms", L"euckr", L"gb2312",
    L"gbk", L"geostd8", L"greek", L"hebrew", L"hp8", L"keybcs2", L"koi8r", L"koi8u", L"latin2",
    L"latin5", L"latin7", L"macce", L"macroman", L"sjis", L"swe7", L"tis620", L"ucs2", L"ujis"};

std::string utf8(const std::wstring& text) { return panel::ToCodePage(text, CP_UTF8); }

std::wstring my_ini_path(const TForm1& main) { return main.ProgramFolder + L"mysql\\my.ini"; }

// Chooses the line equal to text (without regard to case); none when absent.
void choose(formkit::Control& combo, const std::wstring& text) {
    // Index -1 clears the selection, so an unknown text does not leave the previous choice
    // standing.
    int chosen = -1;
    for (int i = 0; i < combo.item_count(); ++i)
        if (CompareStringOrdinal(combo.item(i).c_str(), -1, text.c_str(), -1, TRUE) == CSTR_EQUAL) chosen = i;
    combo.set_item_index(chosen);
}

// Gives an empty string when nothing is selected, the same form an empty edit field has in
// FieldValues.
std::wstring chosen_text(const formkit::Control& combo) {
    const int i = combo.item_index();
    return i < 0 ? std::wstring() : combo.item(i);
}

}  // namespace

// The order matters beyond writing: the constructor deals the keys out to the tabs by index, 0 to
// 6 on Standard, 7 to 12 on MyISAM and 13 to 18 on InnoDB. A key added or moved here needs the
// limits 7 and 13 there adjusted.
const std::vector<const wchar_t*>& TMySQLGrund::TuningKeys() {
    static const std::vector<const wchar_t*> keys = {
        L"max_allowed_packet", L"table_open_cache", L"tmp_table_size", L"query_cache_size", L"thread_cache_size",
        L"max_connections", L"log_slow_queries",
        L"myisam_max_sort_file_size", L"myisam_sort_buffer_size", L"key_buffer_size", L"read_buffer_size",
        L"read_rnd_buffer_size", L"sort_buffer_size",
        L"innodb_additional_mem_pool_size", L"innodb_buffer_pool_size", L"innodb_read_io_threads",
        L"innodb_thread_concurrency", L"innodb_log_buffer_size", L"innodb_max_dirty_pages_pct"};
    return keys;
}

// The control references are bound in the order the header declares them. The page control must
// come before its sheets and each sheet before the controls on it, because they are passed on as
// parents.
TMySQLGrund::TMySQLGrund(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"MySQL Einstellungen", 470, 330),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 8, 454, 276)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet4(add_control(ControlKind::TabSheet, L"TabSheet4", L"Standard", 0, 0, 0, 0, &PageControl1)),
      TabSheet5(add_control(ControlKind::TabSheet, L"TabSheet5", L"MyISAM", 0, 0, 0, 0, &PageControl1)),
      TabSheet6(add_control(ControlKind::TabSheet, L"TabSheet6", L"InnoDB", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Performance", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"root-Passwort", 0, 0, 0, 0, &PageControl1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 10, 14, 110, 16, &TabSheet1)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 124, 10, 80, 21, &TabSheet1)),
      Label31(add_control(ControlKind::Label, L"Label31", L"Bind-IP:", 10, 42, 110, 16, &TabSheet1)),
      Edit4(add_control(ControlKind::Edit, L"Edit4", L"", 124, 38, 140, 21, &TabSheet1)),
      Label15(add_control(ControlKind::Label, L"Label15", L"Character-Set:", 10, 70, 110, 16, &TabSheet1)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 124, 66, 140, 200, &TabSheet1)),
      Label16(add_control(ControlKind::Label, L"Label16", L"Speicher-Engine:", 10, 98, 110, 16, &TabSheet1)),
      ComboBox2(add_control(ControlKind::ComboBox, L"ComboBox2", L"", 124, 94, 140, 80, &TabSheet1)),
      InstallAsServiceCheckBox(add_control(ControlKind::CheckBox, L"InstallAsServiceCheckBox",
                                           L"MySQL-Server als Dienst installieren (empfohlen)", 10, 130, 420, 17,
                                           &TabSheet1)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"MySQL beim Systemstart automatisch aktivieren", 10,
                            152, 420, 17, &TabSheet1)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3",
                            L"MySQL nur auf eigenem PC verf\u00fcgbar machen  (127.0.0.1)", 10, 174, 420, 17, &TabSheet1)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2",
                            L"phpMyAdmin nur auf eigenem PC verf\u00fcgbar machen  (127.0.0.1)", 10, 196, 420, 17,
                            &TabSheet1)),
      Label14(add_control(ControlKind::Label, L"Label14", L"Performance optimieren f\u00fcr:", 10, 10, 420, 16,
                          &TabSheet3)),
      GroupBox4(add_control(ControlKind::GroupBox, L"GroupBox4", L"Server-Typ", 10, 30, 200, 120, &TabSheet3)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Produktiv-Server", 20, 50, 180, 25, &TabSheet3)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Entwicklungs-/Testserver", 20, 82, 180, 25, &TabSheet3)),
      Button4(add_control(ControlKind::Button, L"Button4", L"MySQL-Standalone Server", 20, 114, 180, 25, &TabSheet3)),
      GroupBox5(add_control(ControlKind::GroupBox, L"GroupBox5", L"Hardware-Daten f\u00fcr Optimierung", 220, 30, 214,
                            120, &TabSheet3)),
      Label30(add_control(ControlKind::Label, L"Label30", L"", 230, 56, 196, 16, &TabSheet3)),
      Label29(add_control(ControlKind::Label, L"Label29", L"", 230, 80, 196, 16, &TabSheet3)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Passwort \u00e4ndern in:", 10, 10, 424, 90, &TabSheet2)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Passwort:", 20, 36, 100, 16, &TabSheet2)),
      Edit2(add_control(ControlKind::Edit, L"Edit2", L"", 124, 32, 200, 21, &TabSheet2, ES_PASSWORD)),
      Label7(add_control(ControlKind::Label, L"Label7", L"Best\u00e4tigen:", 20, 64, 100, 16, &TabSheet2)),
      Edit3(add_control(ControlKind::Edit, L"Edit3", L"", 124, 60, 200, 21, &TabSheet2, ES_PASSWORD)),
      Button1(add_control(ControlKind::Button, L"Button1", L"\u00c4ndern", 296, 294, 80, 25)),
      Button5(add_control(ControlKind::Button, L"Button5", L"Abbrechen", 382, 294, 80, 25)),
      main_(main) {
    // The lists must be filled before LoadSettings runs, as choose can only select lines that
    // exist.
    for (const wchar_t* charset : kCharsets) ComboBox1.add_item(charset);
    // The comparison in choose ignores case, so a file that says InnoDB still selects this line.
    ComboBox2.add_item(L"INNODB");
    ComboBox2.add_item(L"MYISAM");
    InstallAsServiceCheckBox.set_checked(true);
    // Shown ticked and locked; Button1Click does not read it.
    InstallAsServiceCheckBox.set_enabled(false);
    // The tuning fields, in rows on their three tabs.
    const std::vector<const wchar_t*>& keys = TuningKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        formkit::Control& sheet = i < 7 ? TabSheet4 : i < 13 ? TabSheet5 : TabSheet6;
        // The row restarts at 0 on each tab. Index 9, key_buffer_size, is row 2 on TabSheet5, with
        // its label at 14 + 2 * 28 = 70 and its field at 66.
        const int row = static_cast<int>(i < 7 ? i : i < 13 ? i - 7 : i - 13);
        add_control(ControlKind::Label, std::wstring(keys[i]) + L"_label", keys[i], 10, 14 + row * 28, 230, 16, &sheet);
        // The key doubles as the control's name, which is how Field finds it later. Renaming one
        // without the other breaks both loading and saving.
        add_control(ControlKind::Edit, keys[i], L"", 250, 10 + row * 28, 120, 21, &sheet);
    }
    show_tab_sheet(TabSheet1);
    center_on_screen();

    // Paired with ForgetTranslatedForm in the destructor, so the registration does not outlive the
    // form.
    panel::RegisterTranslatedForm(L"mysql_grund", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button5.OnClick = [this] { close(); };
    Button3.OnClick = [this] { Preset(L"prod"); };
    Button2.OnClick = [this] { Preset(L"dev"); };
    Button4.OnClick = [this] { Preset(L"dedi"); };
    // Records that the box was touched, whichever way the click turned it.
    CheckBox2.OnClick = [] { PhpMyAdminClicked = true; };
    CheckBox3.OnClick = [this] { CheckBox3Click(); };
    Edit4.OnExit = [this] { Edit4Exit(); };
}

TMySQLGrund::~TMySQLGrund() { panel::ForgetTranslatedForm(*this); }

// Fills the fields each time the form is shown. An unreadable my.ini is reported in a message box
// and the form is still translated and shown.
void TMySQLGrund::FormShow() {
    try {
        LoadSettings();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), L"Fehler", MB_OK | MB_ICONERROR);
    }
    TranslateForm(L"mysql_grund");
}

// Reads my.ini afresh, fills the fields and takes a new snapshot. Preset calls it too, after the
// file was changed outside this form.
void TMySQLGrund::LoadSettings() {
    panel::MyIni ini(my_ini_path(main_));
    auto get = [&ini](const wchar_t* key) {
        // A missing key and an empty value both show as an empty field.
        return formkit::widen(ini.Get("mysqld", panel::ToCodePage(key, CP_UTF8)).value_or(""));
    };
    Edit1.set_text(get(L"port"));
    Edit4.set_text(get(L"bind-address"));
    // The box has no key of its own; it only mirrors whether the address is exactly 127.0.0.1.
    CheckBox3.set_checked(Edit4.text() == L"127.0.0.1");
    choose(ComboBox1, get(L"character-set-server"));
    choose(ComboBox2, get(L"default-storage-engine"));
    for (const wchar_t* key : TuningKeys()) Field(key).set_text(get(key));
    // The snapshot is taken from the fields, not from the file. A character set the list lacks
    // shows as empty and is remembered as empty, so saving sees no change and leaves the file's
    // line alone.
    const auto shown = FieldValues();
    loaded_ = {shown.begin(), shown.end()};
    Label30.set_text(main_.GetCPUName() + L" (" + std::to_wstring(main_.GetCPUCount()) + L" Cores)");
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx requires the structure's size to be filled in beforehand and fails
    // without it.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    // Shifting by 20 bits turns bytes into units of 1048576: 17179869184 bytes show as 16384
    // MByte.
    Label29.set_text(std::to_wstring(memory.ullTotalPhys >> 20) + L" MByte");
}

// Supplies both the snapshot and the values to save, so the two always use the same keys. A new
// field of the dialog belongs here and in LoadSettings.
std::vector<std::pair<std::wstring, std::wstring>> TMySQLGrund::FieldValues() {
    std::vector<std::pair<std::wstring, std::wstring>> values = {{L"port", Edit1.text()},
                                                                 {L"bind-address", Edit4.text()},
                                                                 {L"character-set-server", chosen_text(ComboBox1)},
                                                                 {L"default-storage-engine", chosen_text(ComboBox2)}};
    for (const wchar_t* key : TuningKeys()) values.emplace_back(key, Field(key).text());
    return values;
}

// Ticking limits the address to the local machine, unticking opens it to all IPv4 interfaces. Any
// other address typed into the field is replaced.
void TMySQLGrund::CheckBox3Click() { Edit4.set_text(CheckBox3.checked() ? L"127.0.0.1" : L"0.0.0.0"); }

// The opposite direction to CheckBox3Click: an address typed by hand updates the box once the
// field loses the focus.
void TMySQLGrund::Edit4Exit() { CheckBox3.set_checked(Edit4.text() == L"127.0.0.1"); }

// Has the main form tune the server for the profile and then reloads the fields. The reload
// replaces edits that were not saved yet and renews the snapshot, so the preset's values do not
// count as changes on the next save.
void TMySQLGrund::Preset(const wchar_t* profile) {
    try {
        main_.OptimizeMySQL(profile);
        LoadSettings();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), L"Fehler", MB_OK | MB_ICONERROR);
        // Leaves before the success message, whether the tuning or the reload failed.
        return;
    }
    app().message_box(L"Optimierung abgeschlossen.", L"Erfolg", MB_OK | MB_ICONINFORMATION);
}

// Works in two runs of the mysql client, both under the panel's own login: the first lists the
// accounts, the second sets the password on each root account found. Returns false after showing
// the reason, and Button1Click then keeps the dialog open.
bool TMySQLGrund::ChangeRootPassword() {
    // Returns false itself, so a failed step can report and leave in one statement.
    auto refused = [this](const panel::ToolCommand& command, const panel::ToolResult& result) {
        app().message_box(L"Das root-Passwort wurde nicht ge\u00e4ndert:\n" + panel::ToolFailureText(command, result),
                          L"Fehler", MB_OK | MB_ICONERROR);
        return false;
    };
    // Every root account the server keeps ('root'@'localhost', '127.0.0.1',
    // '::1', the machine's name ...): with name resolution off a client on
    // 127.0.0.1 logs in as 'root'@'127.0.0.1', and its old password would
    // still open the server.
    panel::ToolCommand list;
    list.program = main_.MysqlTool(L"mysql");
    list.time_limit_ms = 60000;
    // Batch mode separates columns with tabs, and without column names the first line is already
    // an account. The parsing below relies on both.
    list.arguments = {L"--batch", L"--skip-column-names", L"-e", formkit::widen(panel::kAccountQuery)};
    panel::ToolResult accounts = main_.RunMysqlAsPanel(list);
    if (!accounts.succeeded()) return refused(list, accounts);
    std::vector<std::string> hosts;
    for (const std::string& line : panel::OutputLines(accounts.output)) {
        const std::size_t tab = line.find('\t');
        // A tab at position 4 means the user name is exactly four characters long.
        // "root\tlocalhost" adds host localhost, while a name that merely starts with root has its
        // tab further right and is skipped.
        if (tab == 4 && line.compare(0, tab, "root") == 0)
            hosts.push_back(line.substr(tab + 1));
    }
    // With no root account in the list, the statement for localhost is still sent, so the server's
    // own error reaches the administrator instead of a silent success.
    if (hosts.empty()) hosts.push_back("localhost");

    panel::ToolCommand mysql;
    mysql.program = main_.MysqlTool(L"mysql");
    mysql.time_limit_ms = 60000;
    // Quoted once as an SQL literal and reused for each host.
    const std::string password = panel::SqlStringLiteral(utf8(Edit2.text()));
    for (const std::string& host : hosts)
        mysql.input += "SET PASSWORD FOR 'root'@" + panel::SqlStringLiteral(host) + " = PASSWORD(" + password + ");\n";
    // The statements travel in the command's input, not in its arguments, which keeps the password
    // out of the command line.
    panel::ToolResult result = main_.RunMysqlAsPanel(mysql);
    if (!result.succeeded()) return refused(mysql, result);
    // Emptied only after success: a further click on the button then does not count as another
    // password change, while a failed attempt keeps what was typed.
    Edit2.set_text(L"");
    Edit3.set_text(L"");
    return true;
}

// Saves in a fixed order: password comparison, my.ini, settings, root password, restart. Each step
// that returns early leaves the later ones undone and the dialog open.
void TMySQLGrund::Button1Click() {
    // One filled field is enough, so a password typed without its confirmation is noticed as a
    // mismatch.
    const bool change_password = !Edit2.text().empty() || !Edit3.text().empty();
    if (change_password && Edit2.text() != Edit3.text()) {
        // Said before anything is written, so the administrator can type
        // both again; nothing else is saved meanwhile.
        app().message_box(L"Die beiden Passw\u00f6rter stimmen nicht \u00fcberein.", L"Fehler", MB_OK | MB_ICONERROR);
        show_tab_sheet(TabSheet2);
        return;
    }
    try {
        // Only what was changed is written: a key the file lacked stays
        // absent, and a field emptied gives the key back to the server's
        // default, as an empty value is one the server refuses.
        panel::MyIni ini(my_ini_path(main_));
        for (const auto& [key, value] : FieldValues()) {
            const auto shown = loaded_.find(key);
            // If port was loaded as 3306 and still reads 3306, the loop goes on without touching
            // its line.
            if (shown != loaded_.end() && shown->second == value) continue;
            if (value.empty())
                ini.Remove("mysqld", utf8(key));
            else
                ini.Set("mysqld", panel::MyIniKeyToWrite(utf8(key)), utf8(value));
        }
        ini.Save();
        const auto saved = FieldValues();
        // Renewed after the save, so if the password change fails and the button is clicked again,
        // only later edits are written.
        loaded_ = {saved.begin(), saved.end()};
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), L"Fehler", MB_OK | MB_ICONERROR);
        return;
    }
    if (CheckBox2.checked()) main_.UpdateSetting(L"general", L"phpmyadmin_localhost", L"1");
    // my.ini is already saved at this point and stays so when the password is refused.
    if (change_password && !ChangeRootPassword()) return;

    // The server check comes first, so the question appears only while the server runs. A stopped
    // one reads the new my.ini at its next start anyway.
    if (panel::MysqlServerRuns(main_) &&
        app().message_box(L"Damit die \u00c4nderungen aktiv werden, muss der MySQL-Server und evtl. auch der Webserver "
                          L"neu gestartet werden. Jetzt durchf\u00fchren?",
                          L"Best\u00e4tigen", MB_YESNO | MB_ICONWARNING) == IDYES) {
        // Only arms the timer; the restart is not carried out within this method.
        main_.MySQLRestartTimer.set_enabled(true);
        // Apache is involved only if the phpMyAdmin box was clicked during this program run and
        // the web server is running.
        if (PhpMyAdminClicked && panel::WebServerRuns(main_)) {
            try {
                main_.WriteApacheConfig();
                main_.Delay(150);
                main_.ApacheRestartTimer.set_enabled(true);
            } catch (const std::exception& error) {
                // Reported but not fatal: the database settings are saved, so the dialog closes as
                // usual.
                app().message_box(formkit::widen(error.what()), L"Fehler", MB_OK | MB_ICONERROR);
            }
        }
    }
    close();
}
