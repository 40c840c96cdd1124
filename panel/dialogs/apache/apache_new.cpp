/*
 * Takes Apache and PHP from the typed choices to a running web server. Button1Click drives it: it
 * checks port and document root, creates the folder and its start page, has StoreSettings fill the
 * settings, then WriteApacheConfig and WritePhpIni write the files, and StartServer brings up
 * httpd.exe. The order matters, because the files are written from the stored settings and the
 * server starts with those files. Once work has begun, a failure before the server runs shows a
 * message and calls Restore, which puts window and button back.
 */
#include "panel/dialogs/apache/apache_new.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/about/about_box.h"
#include "panel/core/commands/dialog_registry.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/service_start_type.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/utilities/port_holder.h"
#include "panel/dialogs/apache/php_security_level.h"
#include "panel/dialogs/apache/port_field.h"
#include "panel/dialogs/apache/welcome_page.h"
#include "panel/dialogs/mysql/mysql_server.h"
#include "panel/dialogs/php/php_ini.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Constructed during static initialisation, which makes the dialog known under the name
// "ApacheNew"; the lambda builds the form later, when it is called.
panel::DialogRegistration registration{L"ApacheNew", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TApacheNew>(app, main);
                                       }};

// One text for two uses: PortsUsable turns it into a number to probe, and StoreSettings saves it
// as sslport. The caption of sslcheckbox spells out 443 separately, so a change has to be made
// there too.
constexpr wchar_t kSslPort[] = L"443";

std::string ansi(const std::wstring& text) { return panel::ToCodePage(text, CP_ACP); }

// An empty answer from short_path_form falls back to the path as given, so php.ini still receives
// a path when there is no short one.
std::wstring short_or_long(const std::wstring& path) {
    const std::wstring shortened = panel::short_path_form(path);
    return shortened.empty() ? path : shortened;
}

std::wstring with_backslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace

std::wstring StripTrailingBackslash(const std::wstring& text) {
    if (!text.empty() && text.back() == L'\\') return text.substr(0, text.size() - 1);
    return text;
}

// The control members are references, so each has to be bound in this list, and they are created
// in the order the header declares them. A new control needs an entry in both places.
TApacheNew::TApacheNew(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Apache und PHP einrichten", 460, 290),
      Label1(add_control(ControlKind::Label, L"Label1", L"Dokumentenverzeichnis:", 12, 14, 140, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"C:\\http", 160, 10, 288, 21)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 12, 42, 140, 16)),
      Edit3(add_control(ControlKind::Edit, L"Edit3", L"80", 160, 38, 70, 21)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Sicherheit:", 12, 70, 140, 16)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 160, 66, 288, 120)),
      sslcheckbox(add_control(ControlKind::CheckBox, L"sslcheckbox", L"https/SSL auf Port 443 aktivieren", 12, 102,
                              436, 17)),
      InstallAsServiceCheckBox(add_control(ControlKind::CheckBox, L"InstallAsServiceCheckBox",
                                           L"Webserver als Dienst installieren", 12, 126, 436, 17)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Webserver beim Systemstart automatisch aktivieren",
                            30, 150, 418, 17)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3",
                            L"Webserver nur auf eigenem PC verf\u00fcgbar machen (127.0.0.1)", 12, 174, 436, 17)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"Testseite nach Einrichtung anzeigen", 12, 198, 436,
                            17)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Einrichten", 328, 252, 120, 25)),
      main_(main) {
    // The position of an entry is its meaning: SecurityLevel casts the index straight to
    // PhpSecurityLevel, so these three must stay in the order of that enum's values 0, 1 and 2.
    ComboBox1.add_item(L"Produktivbetrieb mit normaler Sicherheit");
    ComboBox1.add_item(L"Produktivbetrieb mit hoher Sicherheit");
    ComboBox1.add_item(L"Entwicklermodus");
    ComboBox1.set_item_index(0);
    for (formkit::Control* box : {&sslcheckbox, &InstallAsServiceCheckBox, &CheckBox1, &CheckBox2})
        box->set_checked(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"apache_new", *this);
    // Handlers are attached after the starting values are set, so none of the changes above can
    // run them.
    OnShow = [this] { FormShow(); };
    InstallAsServiceCheckBox.OnClick = [this] { InstallAsServiceCheckBoxClick(); };
    Button1.OnClick = [this] { Button1Click(); };
}

TApacheNew::~TApacheNew() { panel::ForgetTranslatedForm(*this); }

// Runs at each showing. The button needs enabling here because a successful set-up closes the form
// with it still disabled. A portable build is put on index 2, the developer mode, while other
// builds keep the current choice.
void TApacheNew::FormShow() {
    Button1.set_enabled(true);
    TranslateForm(L"apache_new");
    TranslateHints(L"apache_new");
    if (PortableBuild) ComboBox1.set_item_index(2);
}

// Automatic start makes sense only for a service, so the dependent box is cleared and greyed
// without one. Ticking the service box again also ticks CheckBox1, whatever it held before.
void TApacheNew::InstallAsServiceCheckBoxClick() {
    const bool service = InstallAsServiceCheckBox.checked();
    CheckBox1.set_enabled(service);
    CheckBox1.set_checked(service);
}

// Shifts the window vertically by dy pixels: with the top at 300, -50 gives 250. The flags make
// Windows ignore the zero size and the null insert-after handle, so only the position changes.
void TApacheNew::MoveBy(int dy) {
    RECT r{};
    GetWindowRect(handle(), &r);
    SetWindowPos(handle(), nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Undoes the button and window changes Button1Click makes before it starts work. Call it once per
// run and only after MoveBy(-50), since each call moves the window down by 50 regardless of where
// it is.
void TApacheNew::Restore() {
    MoveBy(50);
    Button1.set_enabled(true);
    Button1.set_text(main_.GetTranslatedString(L"einrichten"));
}

// With port 80 and SSL ticked, 80 and then 443 are probed, and the first one that answers ends the
// check. A port where nothing answers counts as usable.
bool TApacheNew::PortsUsable(int port) {
    std::vector<int> ports{port};
    if (sslcheckbox.checked()) ports.push_back(std::stoi(kSslPort));
    for (int wanted : ports) {
        if (!main_.IsPortOpened("127.0.0.1", wanted)) continue;
        std::wstring text = L"Auf diesem Port l\u00e4uft bereits ein Server.\nEine erfolgreiche Installation wird nicht "
                            L"m\u00f6glich sein.\n\nSofern Sie Skype nutzen, k\u00f6nnte dies die Ursache sein.\nKlicken "
                            L"Sie auf OK f\u00fcr Informationen zur Fehlerbehebung.";
        // The holder's name may be empty; the message then ends in "Port 80" alone, without the
        // colon.
        const std::wstring holder = panel::PortHolderName(wanted);
        text += L"\n\nPort " + std::to_wstring(wanted) +
                (holder.empty() ? std::wstring() : L": " + holder);
        if (app().message_box(text, main_.GetTranslatedString(L"fehler"), MB_OKCANCEL | MB_ICONERROR) == IDOK)
            main_.OpenAddress(std::wstring(kProductSite) + L"port_problems.php");
        // The form closes whichever button was pressed, so the caller has to return at once on
        // false.
        close();
        return false;
    }
    return true;
}

// A bad port, a bad document root or a failed file step leaves the form open for another try; a
// busy port, a server that does not start and success all close it. Steps already done are not
// rolled back.
void TApacheNew::Button1Click() {
    // Everything typed is checked before anything changes.
    const std::wstring port = Edit3.text();
    // The number serves only the port probe; StoreSettings receives the text from the field.
    const std::optional<int> number = panel::PortNumber(port);
    if (!number) {
        app().message_box(main_.GetTranslatedString(L"port_zahl"), caption(), MB_OK | MB_ICONERROR);
        return;
    }
    const std::wstring docroot = StripTrailingBackslash(Edit1.text());
    Edit1.set_text(docroot);
    // Demands a drive letter path: C:\http passes, while http and \\server\share fail at the
    // second character. The length test comes first so that index 1 exists.
    if (docroot.size() < 2 || docroot[1] != L':') {
        app().message_box(main_.GetTranslatedString(L"problem_dokumentenv") + L"\n" + docroot + L"\n\n" +
                              main_.GetTranslatedString(L"problem_dokumentenv_1"),
                          main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    if (!PortsUsable(*number)) return;

    // Keeps a second click from starting another set-up while this one is working.
    Button1.set_enabled(false);
    Button1.set_text(main_.GetTranslatedString(L"bitte_warten"));
    MoveBy(-50);
    try {
        // CreateDirectoryW makes one level only, so a root whose parent folder is missing ends in
        // the error message below.
        if (GetFileAttributesW(docroot.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(docroot.c_str(), nullptr))
            throw std::runtime_error("the document root " + formkit::narrow(docroot) + " cannot be created (error " +
                                     std::to_string(GetLastError()) + ")");
        panel::EnsureWelcomePage(docroot);
    } catch (const std::exception& error) {
        app().message_box(main_.GetTranslatedString(L"problem_dokumentenv") + L"\n" + formkit::widen(error.what()) +
                              L"\n\n" + main_.GetTranslatedString(L"problem_dokumentenv_1"),
                          main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        Restore();
        return;
    }
    main_.addApplicationToFirewall(L"Apache", main_.ProgramFolder + L"Apache2\\bin\\httpd.exe");

    StoreSettings(docroot, port);
    try {
        main_.WriteApacheConfig();
        WritePhpIni(docroot);
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        Restore();
        return;
    }

    const bool service = InstallAsServiceCheckBox.checked();
    // Comes after both sets of files, and apache_install is set only once this returns true, so a
    // server that never came up is not recorded as installed.
    if (!StartServer()) {
        app().message_box(main_.GetTranslatedString(L"apache_einr_fail"), L"Error", MB_OK | MB_ICONERROR);
        Restore();
        close();
        return;
    }
    main_.UpdateSetting(L"general", L"apache_install", L"1");
    if (sslcheckbox.checked()) main_.UpdateSetting(L"apache_settings", L"apache_ssl", L"1");
    app().message_box(main_.GetTranslatedString(L"apache_einr_erfolg"), main_.GetTranslatedString(L"erfolg"),
                      MB_OK | MB_ICONINFORMATION);
    MoveBy(50);
    if (CheckBox2.checked())
        main_.OpenAddress(L"http://127.0.0.1:" + main_.GetSetting(L"apache_settings", L"port"));
    // httpd registers its service for automatic start, so just the unticked case needs a change.
    // The service test is needed too, because CheckBox1 is also unticked when no service was
    // wanted. A failure here is reported, but the set-up still counts as done.
    if (service && !CheckBox1.checked()) {
        try {
            panel::WriteServiceStart(L"ApacheServer", panel::kServiceManualStart);
        } catch (const std::exception& error) {
            app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        }
    }
    main_.MainFormButtonArrange();
    // Restore would be wrong here, as MoveBy(50) has already run and the window would move twice.
    Button1.set_text(main_.GetTranslatedString(L"einrichten"));
    close();
}

void TApacheNew::StoreSettings(const std::wstring& docroot, const std::wstring& port) {
    auto apache = [this](const wchar_t* key, const std::wstring& value) {
        main_.UpdateSetting(L"apache_settings", key, value);
    };
    main_.UpdateSetting(L"general", L"apache_localhost", CheckBox3.checked() ? L"1" : L"0");
    apache(L"serverroot", main_.ProgramFolder + L"Apache2");
    apache(L"docroot", docroot);
    apache(L"port", port);
    apache(L"errorlog", L"logs/error.log");
    apache(L"error_loglevel", L"warn");
    apache(L"accesslog", L"logs/access.log");
    apache(L"access_loglevel", L"common");
    for (const wchar_t* page : {L"404_page", L"401_page", L"403_page", L"500_page"}) apache(page, L"default");
    apache(L"ThreadsPerChild", L"300");
    apache(L"MaxRequestsPerChild", L"0");
    apache(L"KeepAliveOn", L"0");
    apache(L"KeepAliveDelay", L"5");
    apache(L"sslport", kSslPort);
    apache(L"ssl_certfile", L"conf/ssl/localhost.crt");
    apache(L"ssl_keyfile", L"conf/ssl/localhost.key");
    apache(L"ssl_chain", L"");
    // The security level's options belong to the settings the web server's
    // files are written from, so they are stored before those files.
    apache(L"sec_mode", std::to_wstring(static_cast<int>(SecurityLevel())));
    // cgi_need is read from the stored settings, not set by this dialog, and together with the
    // level it decides the Options text.
    const bool cgi = main_.GetSetting(L"apache_settings", L"cgi_need") == L"1";
    apache(L"options", panel::PhpLevelOptions(SecurityLevel(), cgi));
}

// No selection gives -1, which is treated as the first entry, so the cast never sees a negative
// value.
panel::PhpSecurityLevel TApacheNew::SecurityLevel() const {
    return static_cast<panel::PhpSecurityLevel>(ComboBox1.item_index() < 0 ? 0 : ComboBox1.item_index());
}

// Loads the level's template or the present php.ini, applies the level's values, and saves to
// php.ini in both cases, so the template itself stays unchanged for later runs.
void TApacheNew::WritePhpIni(const std::wstring& docroot) {
    const panel::PhpSecurityLevel level = SecurityLevel();
    const std::wstring folder = main_.ProgramFolder + L"php\\";
    const std::wstring template_path = folder + panel::PhpTemplateName(level);
    // Without its template the level's keys go into the php.ini that is there.
    panel::PhpIni ini = panel::PhpIni::Load(
        GetFileAttributesW(template_path.c_str()) != INVALID_FILE_ATTRIBUTES ? template_path : folder + L"php.ini");
    panel::PhpLevelFolders folders;
    // The program and temp folders are passed with a closing backslash, the document root without
    // an added one. The texts are converted to the ANSI code page.
    folders.short_folder = ansi(with_backslash(short_or_long(main_.ProgramFolder)));
    folders.short_docroot = ansi(short_or_long(docroot));
    folders.short_temp = ansi(with_backslash(short_or_long(main_.GetTempDirectory())));
    panel::ApplyPhpSecurityLevel(level, folders, ini);
    ini.Save(folder + L"php.ini");
}

// A service must exist before it can be started, so that branch waits twice, up to StartWaitMs
// each time. The service name has to match the one WriteServiceStart uses in Button1Click.
bool TApacheNew::StartServer() {
    if (InstallAsServiceCheckBox.checked()) {
        main_.UpdateSetting(L"general", L"apache_service", L"1");
        panel::ToolCommand install;
        install.program = main_.ProgramFolder + L"Apache2\\bin\\httpd.exe";
        install.arguments = {L"-k", L"install", L"-n", L"ApacheServer"};
        install.time_limit_ms = 60000;
        // The tool's result is not looked at; what counts is whether the service appears within
        // the wait.
        main_.RunOutsideTool(install);
        if (!panel::WaitUntil(main_, StartWaitMs, [this] { return main_.IsServiceInstalled(nullptr, L"ApacheServer"); }))
            return false;
        main_.DoApacheStart();
        return panel::WaitUntil(main_, StartWaitMs, [this] { return main_.ServiceRunning(nullptr, L"ApacheServer"); });
    }
    main_.UpdateSetting(L"general", L"apache_service", L"0");
    main_.DoApacheStart();
    // Without a service there is no status to ask for, so the running httpd.exe is looked up by
    // its full path under ProgramFolder.
    return panel::WaitUntil(main_, StartWaitMs, [this] {
        return main_.IsProcessRunning(main_.ProgramFolder + L"Apache2\\bin\\httpd.exe", true);
    });
}
