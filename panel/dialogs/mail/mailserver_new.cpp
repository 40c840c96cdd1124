/*
 * Takes the mail server from an empty dialog to a running core. A click on Button1 checks the
 * licence box, then writes the settings and the first local domain inside a savepoint and keeps
 * them only if WriteTolvaneConfig does not throw. The firewall entry and the mail folders follow,
 * and the start comes last, so the core finds its configuration and folders in place. The start
 * goes through the monitor service or straight to a process, and success is judged by polling for
 * the result. The form shares ZQuery1 and the settings with the main window through main_.
 */
#include "panel/dialogs/mail/mailserver_new.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mail/mail_server_state.h"
#include "panel/dialogs/mysql/mysql_server.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Constructed with the program's static objects, so the dialog can be created by this key without
// its class being named elsewhere. The key is not the form key used for translation.
panel::DialogRegistration registration{L"TolvaneMailserverNew", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TTolvaneMailserverNew>(app, main);
                                       }};

constexpr wchar_t kAcceptLicence[] = L"Akzeptieren Sie die Lizenz?";
constexpr wchar_t kSetUpDone[] = L"Der Tolvane/32 Mailserver wurde erfolgreich eingerichtet.";
constexpr wchar_t kNotStarted[] =
    L"Der Tolvane/32 Mailserver wurde eingerichtet, lie\u00df sich aber nicht starten.\nF\u00fcr Details schauen Sie "
    L"bitte ins Log-Protokoll im Hauptfenster.";

// GetComputerNameW takes the buffer size in size and returns the length without the terminator, so
// "PC1" gives 3 and a three-character string. A failed call gives an empty string, which leaves
// the host name field blank.
std::wstring computer_name() {
    wchar_t name[1025] = L"";
    DWORD size = 1025;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

}  // namespace

TTolvaneMailserverNew::TTolvaneMailserverNew(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Tolvane/32 Mailserver einrichten", 426, 379),
      Label2(add_control(ControlKind::Label, L"Label2", L"Hostname:", 16, 20, 90, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 112, 16, 290, 21)),
      CheckBox4(add_control(ControlKind::CheckBox, L"CheckBox4", L"SMTP-Service", 112, 56, 290, 17)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"POP3-Service", 112, 80, 290, 17)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3", L"IMAP-Service", 112, 104, 290, 17)),
      InstallAsServiceCheckBox(add_control(ControlKind::CheckBox, L"InstallAsServiceCheckBox",
                                           L"Tolvane/32 gegen unerw. Beenden sch\u00fctzen (f\u00fcr Dauerbetrieb)", 16,
                                           148, 394, 17)),
      CheckBox5(add_control(ControlKind::CheckBox, L"CheckBox5", L"Tolvane/32 beim Windows-Start ausf\u00fchren", 34,
                            172, 376, 17)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Ich akzeptiere die Tolvane/32 Lizenz", 16, 232,
                            280, 17)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Lizenz anzeigen", 300, 233, 110, 16)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Einrichten", 276, 334, 134, 27)),
      main_(main) {
    // SMTP is ticked and locked: the user cannot clear it, so the set-up stores smtp as "1", while
    // POP3 and IMAP stay a choice.
    CheckBox4.set_checked(true);
    CheckBox4.set_enabled(false);
    CheckBox2.set_checked(true);
    CheckBox3.set_checked(true);
    InstallAsServiceCheckBox.set_checked(true);
    CheckBox5.set_checked(true);
    Label1.set_font_color(RGB(0, 0, 255));
    Label1.set_font(L"Tahoma", 8, false, true);
    Label1.set_hand_cursor(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"tolvane_mailserver_new", *this);
    // The handlers are attached after the initial ticks, so none of them can run while the form is
    // still being built.
    OnShow = [this] { FormShow(); };
    InstallAsServiceCheckBox.OnClick = [this] { InstallAsServiceCheckBoxClick(); };
    Label1.OnClick = [this] { Label1Click(); };
    Button1.OnClick = [this] { Button1Click(); };
}

TTolvaneMailserverNew::~TTolvaneMailserverNew() { panel::ForgetTranslatedForm(*this); }

void TTolvaneMailserverNew::FormShow() {
    // Every showing starts afresh: the host name goes back to the computer's name, replacing
    // whatever was typed before.
    Button1.set_enabled(true);
    Edit1.set_text(computer_name());
    TranslateForm(L"tolvane_mailserver_new");
}

// Start with Windows is offered only together with the monitor service. Clearing the service box
// clears and disables CheckBox5; ticking it again enables and ticks it, so an earlier choice to
// leave CheckBox5 unticked is not remembered.
void TTolvaneMailserverNew::InstallAsServiceCheckBoxClick() {
    const bool service = InstallAsServiceCheckBox.checked();
    CheckBox5.set_enabled(service);
    CheckBox5.set_checked(service);
}

void TTolvaneMailserverNew::Label1Click() {
    panel::ShellOpen(main_.ProgramFolder + L"tolvane\\license.html", L"", SW_SHOWNORMAL);
}

void TTolvaneMailserverNew::SetAutoStart() {
    // An enabled box means the service was chosen; ticked gives automatic start, unticked start on
    // demand. With the box disabled the service's start type is left alone.
    if (CheckBox5.enabled()) panel::SetMailMonitorStartType(CheckBox5.checked() ? SERVICE_AUTO_START : SERVICE_DEMAND_START);
}

// Shifts the window by dy pixels from where it is now, negative being upwards. SWP_NOSIZE makes
// the two zero sizes ignored. Because the move is relative, -50 and a later +50 cancel out: a top
// of 300 goes to 250 and back to 300.
void TTolvaneMailserverNew::MoveBy(int dy) {
    RECT r{};
    GetWindowRect(handle(), &r);
    SetWindowPos(handle(), nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TTolvaneMailserverNew::Button1Click() {
    // Checked before anything is changed, so a refusal leaves the settings, the files and the
    // dialog as they are.
    if (!CheckBox1.checked()) {
        app().message_box(kAcceptLicence, caption(), MB_OK | MB_ICONQUESTION);
        return;
    }
    const std::wstring hostname = Edit1.text();
    // While disabled, the button cannot start a second run during the waits below. Its caption is
    // saved first because it may be a translated one; restore puts it back on both ways out.
    Button1.set_enabled(false);
    const std::wstring button_text = Button1.text();
    Button1.set_text(main_.GetTranslatedString(L"bitte_warten"));
    MoveBy(-50);
    auto restore = [&] {
        MoveBy(50);
        Button1.set_text(button_text);
        Button1.set_enabled(true);
    };

    // The settings are kept only once the core's configuration took them:
    // a refused one leaves them, the file and the firewall as they were.
    SqliteQuery& q = main_.ZQuery1;
    // q is the same object as main_.ZQuery1, so each set_sql replaces the statement before it. The
    // savepoint has to be open before the first UpdateSetting for a rollback to reach all of them.
    q.set_sql(L"SAVEPOINT mail_set_up");
    q.exec_sql();
    main_.UpdateSetting(L"mail_settings", L"hostname", hostname);
    main_.UpdateSetting(L"mail_settings", L"smtp", CheckBox4.checked() ? L"1" : L"0");
    main_.UpdateSetting(L"mail_settings", L"pop3", CheckBox2.checked() ? L"1" : L"0");
    main_.UpdateSetting(L"mail_settings", L"imap", CheckBox3.checked() ? L"1" : L"0");
    // The host name is the first local domain; set up again, it is there
    // already and stays one row.
    main_.ZQuery1.set_sql(L"SELECT domain FROM mail_domains WHERE domain = :domain COLLATE NOCASE");
    main_.ZQuery1.bind("domain", hostname);
    main_.ZQuery1.open();
    const bool known = !main_.ZQuery1.eof();
    main_.ZQuery1.close();
    // An empty host name adds no domain row. With "mail" already stored, entering "MAIL" finds
    // that row and adds none.
    if (!known && !hostname.empty()) {
        main_.ZQuery1.set_sql(L"INSERT INTO  mail_domains (domain) VALUES (:domain)");
        main_.ZQuery1.bind("domain", hostname);
        main_.ZQuery1.exec_sql();
    }

    const bool service = InstallAsServiceCheckBox.checked();
    // Stored inside the savepoint too, so a refused configuration also takes back the choice of
    // service or process.
    main_.UpdateSetting(L"general", L"tolvane_service", service ? L"1" : L"0");
    try {
        main_.WriteTolvaneConfig();
    } catch (const std::exception& error) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after it is
        // what closes it.
        q.set_sql(L"ROLLBACK TO mail_set_up");
        q.exec_sql();
        q.set_sql(L"RELEASE mail_set_up");
        q.exec_sql();
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        restore();
        return;
    }
    q.set_sql(L"RELEASE mail_set_up");
    q.exec_sql();
    main_.addApplicationToFirewall(L"Tolvane/32", main_.ProgramFolder + L"tolvane\\tolvane.exe");
    // The users' mailboxes and the queue live in these folders.
    for (const wchar_t* folder : {L"Tolvane\\MAIL", L"Tolvane\\QUEUE"})
        CreateDirectoryW((main_.ProgramFolder + folder).c_str(), nullptr);

    const bool runs = service ? StartUnderMonitor() : StartAsProcess();
    if (runs) {
        // The installed mark is set only when the core was seen running. After a failed start the
        // settings, the configuration and the folders stay, and the dialog closes just the same.
        main_.UpdateSetting(L"general", L"tolvane_install", L"1");
        main_.MainFormButtonArrange();
        app().message_box(kSetUpDone, L"Erfolg", MB_OK | MB_ICONINFORMATION);
    } else {
        app().message_box(kNotStarted, L"Fehler", MB_OK | MB_ICONERROR);
    }
    restore();
    close();
}

// Installs the service, sets it up, then starts the core. If the service does not appear in time,
// nothing further is tried. Each wait has its own StartWaitMs, so at 30000 the two together can
// last about a minute.
bool TTolvaneMailserverNew::StartUnderMonitor() {
    // Each step waits for the one before to show its effect.
    main_.Konsole(panel::ToCodePage(panel::QuoteArgument(main_.ProgramFolder + L"q32m.exe") + L" -i", CP_ACP));
    if (!panel::WaitUntil(main_, StartWaitMs,
                          [this] { return main_.IsServiceInstalled(nullptr, panel::kMailMonitorService); }))
        return false;
    // The start type can only be set on a service that exists, hence after the first wait; it is
    // in place before the start.
    SetAutoStart();
    panel::SetMailMonitorOwnProcess();
    main_.DoTolvaneStart();
    return panel::WaitUntil(main_, StartWaitMs,
                            [this] { return main_.ServiceRunning(nullptr, panel::kMailMonitorService); });
}

// Without the service, success means that a process with the core's full path shows up within
// StartWaitMs.
bool TTolvaneMailserverNew::StartAsProcess() {
    main_.DoTolvaneStart();
    return panel::WaitUntil(main_, StartWaitMs, [this] {
        return main_.IsProcessRunning(main_.ProgramFolder + L"Tolvane\\tolvane.exe", true);
    });
}
