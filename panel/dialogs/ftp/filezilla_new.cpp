/*
 * Sets up the FTP server in one run: it checks the fields, writes the port and an optional first
 * account to the settings file, has the server program install itself as a service, starts that
 * and waits until it runs. The file is written first, so that it is complete before the service
 * starts. Button1Click leads through these steps, and a refused field or a file error stops it
 * before anything is installed. Once installation has begun, the dialog reports the outcome and
 * closes in either case.
 */
#include "panel/dialogs/ftp/filezilla_new.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/folder_protection/folder_choice.h"
#include "panel/dialogs/ftp/filezilla_userrights.h"
#include "panel/dialogs/ftp/ftp_settings_file.h"
#include "panel/dialogs/mysql/mysql_server.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"FileZillaNew", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TFileZillaNew>(app, main);
                                       }};

// The install check, the /servicename call, the start command and the running check all use this
// name; if they differed, the waits would watch another service than the one started.
constexpr wchar_t kService[] = L"FileZillaServer";

// Accepts digits only, so signs and blanks are refused. The limit of five characters keeps
// std::stoi within int, at most 99999; the range test then turns down "0" and "65536", while
// "00021" passes as 21.
bool valid_port(const std::wstring& text) {
    if (text.empty() || text.size() > 5) return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

}  // namespace

TFileZillaNew::TFileZillaNew(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"FileZilla FTP-Server einrichten", 404, 362),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 16, 20, 90, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"21", 110, 16, 70, 21)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Initial-Account (optinal)", 16, 52, 372, 184)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Verzeichnis:", 14, 28, 90, 16, &GroupBox2)),
      initdir(add_control(ControlKind::Edit, L"initdir", L"", 110, 24, 214, 21, &GroupBox2)),
      BrowseButton(add_control(ControlKind::Button, L"BrowseButton", L"...", 328, 23, 28, 23, &GroupBox2)),
      Label1(add_control(ControlKind::Label, L"Label1", L"User:", 14, 60, 90, 16, &GroupBox2)),
      user(add_control(ControlKind::Edit, L"user", L"", 110, 56, 214, 21, &GroupBox2)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Passwort:", 14, 92, 90, 16, &GroupBox2)),
      pass(add_control(ControlKind::Edit, L"pass", L"", 110, 88, 214, 21, &GroupBox2, ES_PASSWORD)),
      CheckBox4(add_control(ControlKind::CheckBox, L"CheckBox4", L"Lesen", 110, 122, 200, 17, &GroupBox2)),
      CheckBox5(add_control(ControlKind::CheckBox, L"CheckBox5", L"Schreiben", 110, 144, 200, 17, &GroupBox2)),
      Checkbox6(add_control(ControlKind::CheckBox, L"Checkbox6", L"L\u00f6schen", 110, 166, 200, 17, &GroupBox2)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"FTP-Server als Dienst installieren (notwendig)", 16,
                            250, 372, 17)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"FTP-Server beim Systemstart automatisch aktivieren", 16,
                            274, 372, 17)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Einrichten", 268, 322, 120, 25)),
      main_(main) {
    CheckBox4.set_checked(true);
    CheckBox2.set_checked(true);
    // Ticked and locked, because the service is required; InstallAndStart installs it without
    // reading this box.
    CheckBox2.set_enabled(false);
    CheckBox1.set_checked(true);
    center_on_screen();
    ChooseDirectory = [this] { return panel::ChooseFolder(*this, Label2.text()); };
    panel::RegisterTranslatedForm(L"filezilla_new", *this);
    OnShow = [this] { FormShow(); };
    // Calls through the member at each click, so a chooser put in later takes effect. Without a
    // chosen folder the path stays as it is.
    BrowseButton.OnClick = [this] {
        if (auto folder = ChooseDirectory()) initdir.set_text(*folder);
    };
    Button1.OnClick = [this] { Button1Click(); };
}

TFileZillaNew::~TFileZillaNew() { panel::ForgetTranslatedForm(*this); }

// Button1Click leaves the button disabled when it closes the dialog, so it has to be enabled again
// for the next showing.
void TFileZillaNew::FormShow() {
    Button1.set_enabled(true);
    TranslateForm(L"filezilla_new");
}

// Shifts the window by dy pixels, upwards when negative. SWP_NOSIZE makes the two zeros for width
// and height count for nothing.
void TFileZillaNew::MoveBy(int dy) {
    RECT r{};
    GetWindowRect(handle(), &r);
    SetWindowPos(handle(), nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFileZillaNew::Button1Click() {
    // Everything is checked before anything changes: a refused field leaves
    // the dialog ready for the correction.
    const std::wstring port = Edit1.text();
    if (!valid_port(port)) {
        app().message_box(main_.GetTranslatedString(L"port_zahl"), caption(), MB_OK);
        return;
    }
    // The directory decides whether an account is wanted: with one, both user and password are
    // required; without one, the account fields are ignored.
    if (!initdir.text().empty() && (user.text().empty() || pass.text().empty())) {
        app().message_box(main_.GetTranslatedString(L"bitte_user_pass"), caption(), MB_OK);
        return;
    }
    if (!WriteSettingsFile(port)) return;

    // Stays disabled during the whole run, so the button cannot start a second setup while the
    // first is waiting.
    Button1.set_enabled(false);
    Button1.set_text(main_.GetTranslatedString(L"bitte_warten"));
    // Both branches below move the window back by 50 after their message; a branch without that
    // would leave it shifted.
    MoveBy(-50);
    const bool running = InstallAndStart();
    if (running) {
        // This setting and filezilla_install are written only after the service was seen running,
        // so a failed setup leaves both unchanged.
        main_.UpdateSetting(L"general", L"filezilla_service", L"1");
        app().message_box(main_.GetTranslatedString(L"ftp_Server_erfolg"), main_.GetTranslatedString(L"erfolg"),
                          MB_OK | MB_ICONINFORMATION);
        MoveBy(50);
        main_.UpdateSetting(L"general", L"filezilla_install", L"1");
        main_.MainFormButtonArrange();
    } else {
        app().message_box(main_.GetTranslatedString(L"ftp_server_einr_fail"), main_.GetTranslatedString(L"fehler"),
                          MB_OK | MB_ICONERROR);
        MoveBy(50);
    }
    Button1.set_text(main_.GetTranslatedString(L"einrichten"));
    close();
}

// Writes port and account with a single Save, so a taken user name or an exception before it
// leaves the file without either. Each false return has already shown its message.
bool TFileZillaNew::WriteSettingsFile(const std::wstring& port) {
    const std::wstring dir = ftp::WithoutTrailingBackslash(initdir.text());
    initdir.set_text(dir);
    const bool with_account = !dir.empty();
    try {
        ftp::SettingsFile file(ftp::SettingsFilePath(main_.ProgramFolder));
        file.Section("Settings");
        if (with_account) {
            // Look-ups take the first account of a name: a second one would
            // never be reached.
            if (file.UserExists(user.text())) {
                app().message_box(user.text() + (LangCode == L"en" ? L": a user of this name exists already."
                                                                   : L": Ein Nutzer dieses Namens existiert bereits."),
                                  caption(), MB_OK | MB_ICONWARNING);
                return false;
            }
            // The password goes in as the result of PasswordDigest, not as typed. The three flags
            // are read, write and delete, in this order.
            ftp::AppendUser(file, user.text(), ftp::PasswordDigest(pass.text()), nullptr, dir,
                            {CheckBox4.checked(), CheckBox5.checked(), Checkbox6.checked()});
        }
        file.SetItem(L"Serverports", port);
        file.Save();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    // The users dialog works on its own copy of the file. Without a reload, saving there later
    // would write back a copy that lacks the new account. The cast yields null when no such dialog
    // is found, and the reload is then skipped.
    if (with_account)
        if (auto* users = dynamic_cast<TFileillaUserrights*>(panel::FindDialog(L"FileillaUserrights"))) users->LoadUsers();
    return true;
}

// Success is judged by the state of the service, not by what the started programs return. The tool
// run and each of the two waits have the full StartWaitMs to themselves.
bool TFileZillaNew::InstallAndStart() {
    const std::wstring server = main_.ProgramFolder + L"filezilla\\FileZilla server.exe";
    main_.addApplicationToFirewall(L"FileZilla", server);
    panel::ToolCommand install;
    install.program = server;
    install.arguments = CheckBox1.checked() ? std::vector<std::wstring>{L"/install", L"auto"}
                                            : std::vector<std::wstring>{L"/install"};
    install.time_limit_ms = static_cast<DWORD>(StartWaitMs);
    main_.RunOutsideTool(install);
    // The commands below name the service, so it must exist first; if it does not appear in time,
    // no start is attempted.
    if (!panel::WaitUntil(main_, StartWaitMs, [this] { return main_.IsServiceInstalled(nullptr, kService); }))
        return false;
    // The path contains blanks and must be quoted to stay one argument. Konsole is given text in
    // the ANSI code page, hence the conversion.
    main_.Konsole(panel::ToCodePage(panel::QuoteArgument(server) + L" /servicename " + kService, CP_ACP));
    main_.Konsole(panel::ToCodePage(std::wstring(L"net start ") + kService, CP_ACP));
    // Up means the service manager reports it running, however long the
    // start takes within the limit.
    return panel::WaitUntil(main_, StartWaitMs, [this] { return main_.ServiceRunning(nullptr, kService); });
}
