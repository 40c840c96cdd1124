/*
 * Sets up the database server for use from a small form: port, root password, service or not, and
 * local access only. Button1Click checks the input and then runs the steps in an order they depend
 * on: my.ini, phpMyAdmin's secret, the server's start, the Apache settings and last the passwords,
 * which need a server that answers. Finish ends an attempt by showing the result. The setting
 * mysql_p tells a first set-up from a repeated one and is filled once the panel's own password has
 * been changed.
 */
#include "panel/dialogs/mysql/mysql_new.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/tools/mysql_client.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mysql/my_ini.h"
#include "panel/dialogs/mysql/mysql_server.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Constructed before main runs, which makes the dialog available under this name.
panel::DialogRegistration registration{L"mysqlnew", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<Tmysqlnew>(app, main);
                                       }};

// Shown when the port answers before anything was configured, unlike kSetUpFailed, which Finish
// shows for a step that failed.
constexpr wchar_t kPortTaken[] =
    L"Auf diesem Port l\u00e4uft bereits ein Server.\nEine erfolgreiche Installation wird nicht m\u00f6glich sein.\n\n"
    L"Bitte beenden Sie andere Programme/Server, die den Port blockieren.";
constexpr wchar_t kSetUpFailed[] =
    L"Der MySQL-Server konnte nicht eingerichtet werden.\nF\u00fcr Details schauen Sie bitte ins Log-Protokoll im "
    L"Hauptfenster.\n\nTipp: Eventuell l\u00e4uft auf diesem Port bereits ein Webserver.";

std::string utf8(const std::wstring& text) { return panel::ToCodePage(text, CP_UTF8); }

// The panel's folder in 8.3 form with forward slashes (ends in "/").
std::string slash_folder(const std::wstring& folder) {
    std::wstring shortened = panel::short_path_form(folder);
    // A volume can be without short names; the full path then serves instead.
    if (shortened.empty()) shortened = folder;
    std::string out = panel::ToCodePage(shortened, CP_ACP);
    // A backslash starts an escape sequence in an option file, so "C:\Tools\" has to be written as
    // "C:/Tools/".
    for (char& c : out)
        if (c == '\\') c = '/';
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

}  // namespace

// GroupBox2 is declared before the login controls because they take it as their parent.
Tmysqlnew::Tmysqlnew(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"MySQL-Server einrichten", 400, 300),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 12, 14, 90, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"3306", 110, 10, 70, 21)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Sicherheit:", 12, 42, 90, 16)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 110, 38, 180, 120)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Administrator-Login festlegen:", 12, 70, 376, 80)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Benutzername:", 10, 22, 90, 16, &GroupBox2)),
      Label3(add_control(ControlKind::Label, L"Label3", L"root", 104, 22, 100, 16, &GroupBox2)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Kennwort:", 10, 50, 90, 16, &GroupBox2)),
      Edit2(add_control(ControlKind::Edit, L"Edit2", L"", 104, 46, 200, 21, &GroupBox2, ES_PASSWORD)),
      InstallAsServiceCheckBox(add_control(ControlKind::CheckBox, L"InstallAsServiceCheckBox",
                                           L"MySQL-Server als Dienst installieren", 12, 160, 376, 17)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"MySQL beim Systemstart automatisch aktivieren", 30,
                            182, 358, 17)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3",
                            L"MySQL nur auf eigenem PC verf\u00fcgbar machen  (127.0.0.1)", 12, 206, 376, 17)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2",
                            L"phpMyAdmin nur auf eigenem PC verf\u00fcgbar machen  (127.0.0.1)", 12, 230, 376, 17)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Einrichten", 268, 264, 120, 25)),
      main_(main) {
    // The positions carry meaning: Finish maps index 1 to the dev profile and anything else to
    // prod, and FormShow selects index 1 by number.
    ComboBox1.add_item(L"Produktivbetrieb");
    ComboBox1.add_item(L"Entwicklermodus");
    ComboBox1.set_item_index(0);
    InstallAsServiceCheckBox.set_checked(true);
    CheckBox1.set_checked(true);
    CheckBox3.set_checked(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"mysql_new", *this);
    OnShow = [this] { FormShow(); };
    InstallAsServiceCheckBox.OnClick = [this] { InstallAsServiceCheckBoxClick(); };
    Button1.OnClick = [this] { Button1Click(); };
}

Tmysqlnew::~Tmysqlnew() { panel::ForgetTranslatedForm(*this); }

// Runs on each showing and puts the button back to its starting state, since an earlier attempt
// may have closed the form with the button disabled and its waiting text in place.
void Tmysqlnew::FormShow() {
    Button1.set_enabled(true);
    TranslateForm(L"mysql_new");
    Button1.set_text(main_.GetTranslatedString(L"einrichten"));
    // A portable build starts out in developer mode; the user can still choose otherwise.
    if (PortableBuild) ComboBox1.set_item_index(1);
    SetFocus(Edit2.handle());
}

// Starting with the system is offered only together with the service. Ticking the service again
// also ticks the start-up box, whatever it showed before.
void Tmysqlnew::InstallAsServiceCheckBoxClick() {
    const bool service = InstallAsServiceCheckBox.checked();
    CheckBox1.set_enabled(service);
    CheckBox1.set_checked(service);
}

// Validates first, then changes the machine step by step. Steps already done are not undone when a
// later one fails; the user can open the form and run it again.
void Tmysqlnew::Button1Click() {
    const std::wstring port = Edit1.text();
    // The order of the tests protects std::stoi, which throws on empty text and on numbers too
    // large for an int. With at most five characters the largest value is 99999, which converts
    // and is then refused as above 65535.
    if (!main_.IsNumeric(port) || port.empty() || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        app().message_box(main_.GetTranslatedString(L"port_zahl"), caption(), MB_OK);
        return;
    }
    if (Edit2.text().size() < 6) {
        app().message_box(L"Passwort muss mindestens 6 Zeichen lang sein!", caption(), MB_OK);
        return;
    }
    // Stays disabled while the steps run, so that a second click cannot start them again.
    Button1.set_enabled(false);
    Button1.set_text(main_.GetTranslatedString(L"bitte_warten"));
    RECT r{};
    GetWindowRect(handle(), &r);
    // Moves the window up by 50 pixels without changing size, stacking or focus; Finish moves it
    // down by the same amount after a failure.
    SetWindowPos(handle(), nullptr, r.left, r.top - 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The redo logs of the shipped data folder belong to its first start
    // only: later they hold the server's unwritten changes, and a running
    // server has them open.
    const bool first_setup = main_.GetSetting(L"general", L"mysql_p").empty();
    if (first_setup && !panel::MysqlServerRuns(main_)) {
        // The results are not looked at, because a log file that does not exist is no obstacle.
        DeleteFileW((main_.ProgramFolder + L"mysql\\data\\ib_logfile0").c_str());
        DeleteFileW((main_.ProgramFolder + L"mysql\\data\\ib_logfile1").c_str());
    }
    main_.addApplicationToFirewall(L"MySQL", main_.ProgramFolder + L"mysql\\bin\\mysqld.exe");

    // Asked before my.ini is written, so an occupied port leaves the configuration as it was. A
    // MySQL server already answering on this port counts as occupied too.
    if (main_.IsPortOpened("127.0.0.1", std::stoi(port))) {
        app().message_box(kPortTaken, L"Fehler", MB_OK | MB_ICONERROR);
        close();
        return;
    }
    // Comes before the start because the service is installed with this file as its defaults and
    // the server takes its port from it.
    if (!WriteMyIni(port)) return Finish(false, {});
    // Has no result to check: a failure goes to the log and the database set-up continues.
    WriteBlowfishSecret();
    if (!StartServer(port)) return Finish(false, {});

    if (CheckBox2.checked()) {
        main_.UpdateSetting(L"general", L"phpmyadmin_localhost", L"1");
        try {
            main_.WriteApacheConfig();
            main_.Delay(150);
            if (panel::WebServerRuns(main_)) main_.ApacheRestartTimer.set_enabled(true);
        } catch (const std::exception& error) {
            // An Apache configuration that cannot be written is shown, but does not end the
            // database set-up.
            app().message_box(formkit::widen(error.what()), L"Fehler", MB_OK | MB_ICONERROR);
        }
    } else {
        // Written explicitly, so an earlier 1 does not remain when the box is now unticked.
        main_.UpdateSetting(L"general", L"phpmyadmin_localhost", L"0");
    }
    // Possible only here, since StartServer has returned with the server answering on its port.
    if (!SetPasswords()) return Finish(false, {});
    Finish(true, {});
}

// The Set calls work on memory only, so an exception on the way to Save leaves the file on disk
// unchanged. The reason is logged and false makes the caller finish as failed.
bool Tmysqlnew::WriteMyIni(const std::wstring& port) {
    try {
        panel::MyIni ini(main_.ProgramFolder + L"mysql\\my.ini");
        const std::string slash = slash_folder(main_.ProgramFolder);
        ini.Set("mysqld", "port", utf8(port));
        // Without the tick, a bind-address line already in the file is left alone.
        if (CheckBox3.checked()) ini.Set("mysqld", "bind-address", "127.0.0.1");
        ini.Set("mysqld", "basedir", slash + "mysql");
        ini.Set("mysqld", "datadir", slash + "mysql/Data");
        ini.Set("mysqld", "innodb_data_home_dir", "\"" + slash + "mysql/Data\"");
        ini.Save();
        return true;
    } catch (const std::exception& error) {
        main_.cmdNewLine(error.what());
        return false;
    }
}

// Copies config.inc.php line by line and replaces each line that mentions blowfish with a new
// assignment. The other lines pass through unchanged, and the file is then written whole.
void Tmysqlnew::WriteBlowfishSecret() {
    const std::wstring path = main_.ProgramFolder + L"phpMyAdmin\\config.inc.php";
    try {
        const std::string text = panel::read_config_file(path);
        std::string out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The line break is counted into the line, so next always moves forward. A last line
            // without a break ends at the size of the text.
            std::size_t next = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(start, next - start);
            const std::size_t at = line.find("blowfish");
            // Something must stand before the word: in "$cfg['blowfish_secret']" it is found at
            // position 6. A line that starts with it is kept.
            if (at != std::string::npos && at >= 1) {
                // The old line's end is carried over, so the file keeps its style, including a
                // last line without a break.
                std::string ending = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? "\r\n"
                                     : !line.empty() && line.back() == '\n'                          ? "\n"
                                                                                                      : "";
                // A secret from the system's random source, long enough for
                // the cookie cipher.
                line = "$cfg['blowfish_secret'] = '" + panel::ToCodePage(main_.RandPW(32, false), CP_ACP) + "';" + ending;
            }
            out += line;
            start = next;
        }
        panel::write_config_file(path, out);
    } catch (const std::exception& error) {
        // phpMyAdmin is optional; the set-up goes on and says why.
        main_.cmdNewLine(error.what());
    }
}

bool Tmysqlnew::ServerUp() { return panel::MysqlServerRuns(main_); }

// Installs the service if wanted, starts the server and waits until it can take statements.
// Returns false when a tool fails or a wait runs out; Button1Click then ends the attempt.
bool Tmysqlnew::StartServer(const std::wstring& port) {
    // Empty when no short form can be had; the argument below then uses the full path.
    const std::wstring defaults = panel::short_path_form(main_.ProgramFolder + L"mysql\\my.ini");
    if (InstallAsServiceCheckBox.checked()) {
        main_.UpdateSetting(L"general", L"mysql_service", L"1");
        panel::ToolCommand install;
        install.program = main_.MysqlTool(L"mysqld");
        // With --install Windows starts the service at boot, with --install-manual only on
        // request. The service name precedes the defaults file, the order mysqld expects.
        install.arguments = {CheckBox1.checked() ? L"--install" : L"--install-manual", L"MySQL",
                             L"--defaults-file=" + (defaults.empty() ? main_.ProgramFolder + L"mysql\\my.ini" : defaults)};
        install.time_limit_ms = 60000;
        if (!main_.RunOutsideTool(install).succeeded()) return false;
        // The tool's success alone is not enough: the start waits until the service is listed
        // under the name given above.
        if (!panel::WaitUntil(main_, StartWaitMs, [this] { return main_.IsServiceInstalled(nullptr, L"MySQL"); }))
            return false;
        main_.DoMySQLStart();
    } else {
        main_.UpdateSetting(L"general", L"mysql_service", L"0");
        main_.DoMySQLStart();
    }
    // Up means running and answering on its port: the passwords are set
    // through that port next.
    const int number = std::stoi(port);
    // A running process may still be initialising, so the open port is required as well.
    return panel::WaitUntil(main_, StartWaitMs,
                            [this, number] { return ServerUp() && main_.IsPortOpened("127.0.0.1", number); });
}

// Runs up to two batches: one for the panel's own account on a first set-up, then one for root
// under the panel's login. Both have to succeed for the attempt to count.
bool Tmysqlnew::SetPasswords() {
    // Builds one statement for each of the three local names root can log in from, all with the
    // same password.
    auto sql_for_root = [](const std::string& password) {
        std::string sql;
        for (const char* host : {"localhost", "127.0.0.1", "::1"})
            sql += "SET PASSWORD FOR 'root'@" + panel::SqlStringLiteral(host) + " = PASSWORD(" +
                   panel::SqlStringLiteral(password) + ");\n";
        return sql;
    };
    panel::ToolCommand mysql;
    mysql.program = main_.MysqlTool(L"mysql");
    mysql.time_limit_ms = 60000;
    if (main_.GetSetting(L"general", L"mysql_p").empty()) {
        // First set-up: the panel's superuser leaves the shipped password
        // for one of its own, stored as soon as the server took it.
        const std::string fresh = panel::ToCodePage(main_.RandPW(32, false), CP_ACP);
        mysql.input = "SET PASSWORD FOR 'vantora_root'@'localhost' = PASSWORD(" + panel::SqlStringLiteral(fresh) + ");\n";
        const std::string initial = utf8(main_.GetSetting(L"general", L"mysql_initial_p"));
        // A failure leaves mysql_p empty, so the next attempt counts as a first set-up again and
        // tries the initial password once more.
        if (!main_.RunMysqlTool(mysql, panel::kPanelDatabaseUser, initial).succeeded()) return false;
        // Stored encrypted, and before root's statements run. Should those fail, the panel's new
        // password is already kept and a later attempt skips this block.
        main_.UpdateSetting(L"general", L"mysql_p", formkit::widen(main_.EncryptString(fresh)));
    }
    // Reuses the command with its program and time limit; the assignment replaces the panel's
    // statement, so it is not sent twice.
    mysql.input = sql_for_root(utf8(Edit2.text()));
    return main_.RunMysqlAsPanel(mysql).succeeded();
}

// Last step of an attempt. Both outcomes close the form, but only success records the installation
// and applies the chosen profile.
void Tmysqlnew::Finish(bool success, const std::wstring&) {
    if (!success) {
        app().message_box(kSetUpFailed, L"Fehler", MB_OK | MB_ICONERROR);
        RECT r{};
        GetWindowRect(handle(), &r);
        // Takes back the shift by 50 pixels made in Button1Click.
        SetWindowPos(handle(), nullptr, r.left, r.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Button1.set_enabled(true);
        Button1.set_text(main_.GetTranslatedString(L"einrichten"));
        close();
        return;
    }
    app().message_box(L"Der MySQL-Server wurde erfolgreich eingerichtet.", L"Erfolg", MB_OK | MB_ICONINFORMATION);
    // Recorded before the tuning, so the server counts as installed even if the tuning fails.
    main_.UpdateSetting(L"general", L"mysql_install", L"1");
    try {
        main_.OptimizeMySQL(ComboBox1.item_index() == 1 ? L"dev" : L"prod");
    } catch (const std::exception& error) {
        // The server already works at this point, so a failed tuning is only logged.
        main_.cmdNewLine(error.what());
    }
    // Called after mysql_install was stored, so the main window is arranged with the new setting
    // in place.
    main_.MainFormButtonArrange();
    close();
}
