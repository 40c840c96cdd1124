/*
 * Runs the mail server's configuration dialog: basic settings, domains, accounts and a read-only
 * view of the module options. Each show reloads the lists from the database, the switches from the
 * stored settings and the module options from Tolvane.ini. Save stores only the basic settings and
 * the service's start type, while deleting a domain or account takes effect at once. These changes
 * end in the same way: the database first, then the configuration files, then the offer to
 * restart. New and edited entries have dialogs of their own, which get a reference to this one.
 */
#include "panel/dialogs/mail/mailserver_config.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "common/text/ini_lines.h"
#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mail/mail_account_files.h"
#include "panel/dialogs/mail/mail_server_state.h"
#include "panel/dialogs/mail/mailserver_accedit.h"
#include "panel/dialogs/mail/mailserver_newacc.h"
#include "panel/dialogs/mail/mailserver_newdomain.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Registers the dialog under its name during static initialisation; the factory hands ownership of
// the new form to the caller.
panel::DialogRegistration registration{L"TolvaneMailServerConfig", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TTolvaneMailServerConfig>(app, main);
                                       }};

constexpr wchar_t kChooseRow[] = L"Bitte in der Liste links markieren.";
constexpr wchar_t kDeleteUser[] = L"Benutzer wirklich l\u00f6schen? Alle Mails werden ebenfalls entfernt.";

// The value of one key of the core's configuration file, read as the core
// reads it ("key: value" lines, "#" comments, names without regard to case);
// fallback when the section or key is missing.
std::string core_setting(FILE* file, const char* section, const char* key, const char* fallback) {
    // A null file is allowed and gives the fallback, so the dialog still shows its defaults when
    // the configuration file cannot be opened.
    if (!file || !seek_ini_section(file, section)) return fallback;
    char line[kIniLineLength], name[kIniLineLength], value[kIniLineLength];
    while (std::fgets(line, sizeof line, file)) {
        // Stops at the next section header, because key names repeat: Server_Port is asked for in
        // the SMTP, POP3 and IMAP sections, and reading on could return another module's port.
        if (line[0] == '[') break;
        // The first match wins; lines that do not split into name and value are passed over.
        if (split_ini_line(line, name, value, ':') && _stricmp(name, key) == 0) return value;
    }
    return fallback;
}

std::wstring wide(const std::string& text) { return panel::FromCodePage(text, CP_ACP); }

}  // namespace

TTolvaneMailServerConfig::TTolvaneMailServerConfig(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Tolvane/32 Mailserver Konfiguration", 468, 368),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 8, 452, 316)),
      TabSheet6(add_control(ControlKind::TabSheet, L"TabSheet6", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet4(add_control(ControlKind::TabSheet, L"TabSheet4", L"Domains", 0, 0, 0, 0, &PageControl1)),
      TabSheet5(add_control(ControlKind::TabSheet, L"TabSheet5", L"Benutzerkonten", 0, 0, 0, 0, &PageControl1)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"SMTP-Server", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"POP3-Server", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"IMAP-Server", 0, 0, 0, 0, &PageControl1)),
      Label6(add_control(ControlKind::Label, L"Label6", L"Hostname:", 12, 16, 90, 16, &TabSheet6)),
      Edit4(add_control(ControlKind::Edit, L"Edit4", L"", 110, 12, 300, 21, &TabSheet6)),
      CheckBox4(add_control(ControlKind::CheckBox, L"CheckBox4", L"SMTP-Service", 110, 48, 300, 17, &TabSheet6)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"POP3-Service", 110, 72, 300, 17, &TabSheet6)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3", L"IMAP-Service", 110, 96, 300, 17, &TabSheet6)),
      InstallAsServiceCheckBox(add_control(ControlKind::CheckBox, L"InstallAsServiceCheckBox",
                                           L"Tolvane/32 gegen unerw. Beenden sch\u00fctzen (f\u00fcr Dauerbetrieb)", 12,
                                           140, 420, 17, &TabSheet6)),
      Checkbox6(add_control(ControlKind::CheckBox, L"Checkbox6", L"Tolvane/32 beim Windows-Start ausf\u00fchren", 30,
                            164, 400, 17, &TabSheet6)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Domains, f\u00fcr die Mails empfangen werden:", 12, 12, 420,
                         16, &TabSheet4)),
      ListView2(add_control(ControlKind::ListView, L"ListView2", L"", 12, 34, 300, 240, &TabSheet4)),
      Button5(add_control(ControlKind::Button, L"Button5", L"Neu", 324, 34, 110, 25, &TabSheet4)),
      Button7(add_control(ControlKind::Button, L"Button7", L"L\u00f6schen", 324, 66, 110, 25, &TabSheet4)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Benutzerkonten:", 12, 12, 420, 16, &TabSheet5)),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 12, 34, 300, 240, &TabSheet5)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Neu", 324, 34, 110, 25, &TabSheet5)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Editieren", 324, 66, 110, 25, &TabSheet5)),
      Button4(add_control(ControlKind::Button, L"Button4", L"L\u00f6schen", 324, 98, 110, 25, &TabSheet5)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Port:", 12, 16, 100, 16, &TabSheet1)),
      smtp_port(add_control(ControlKind::Edit, L"smtp_port", L"", 120, 12, 70, 21, &TabSheet1, ES_READONLY)),
      Label8(add_control(ControlKind::Label, L"Label8", L"IP-Interface:", 12, 44, 100, 16, &TabSheet1)),
      smtp_interface(add_control(ControlKind::Edit, L"smtp_interface", L"", 120, 40, 140, 21, &TabSheet1, ES_READONLY)),
      Label9(add_control(ControlKind::Label, L"Label9", L"(optional)", 270, 44, 120, 16, &TabSheet1)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Absender-Adresse (FROM) validieren", 12, 80, 420,
                            17, &TabSheet1)),
      Label7(add_control(ControlKind::Label, L"Label7",
                         L"Achtung: Ohne Pr\u00fcfung kann der Server als offenes Relay missbraucht werden.", 12, 104,
                         420, 32, &TabSheet1)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Port:", 12, 16, 100, 16, &TabSheet2)),
      pop3_port(add_control(ControlKind::Edit, L"pop3_port", L"", 120, 12, 70, 21, &TabSheet2, ES_READONLY)),
      Label10(add_control(ControlKind::Label, L"Label10", L"IP-Interface:", 12, 44, 100, 16, &TabSheet2)),
      pop3_interface(add_control(ControlKind::Edit, L"pop3_interface", L"", 120, 40, 140, 21, &TabSheet2, ES_READONLY)),
      Label11(add_control(ControlKind::Label, L"Label11", L"(optional)", 270, 44, 120, 16, &TabSheet2)),
      CheckBox7(add_control(ControlKind::CheckBox, L"CheckBox7", L"Erfolgreich abgerufene Mails als \"Gelesen\" markieren",
                            12, 80, 420, 17, &TabSheet2)),
      CheckBox8(add_control(ControlKind::CheckBox, L"CheckBox8", L"Clients nur ungelesene Mails anbieten", 12, 104,
                            420, 17, &TabSheet2)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 12, 16, 100, 16, &TabSheet3)),
      imap_port(add_control(ControlKind::Edit, L"imap_port", L"", 120, 12, 70, 21, &TabSheet3, ES_READONLY)),
      Label12(add_control(ControlKind::Label, L"Label12", L"IP-Interface:", 12, 44, 100, 16, &TabSheet3)),
      imap_interface(add_control(ControlKind::Edit, L"imap_interface", L"", 120, 40, 140, 21, &TabSheet3, ES_READONLY)),
      Label13(add_control(ControlKind::Label, L"Label13", L"(optional)", 270, 44, 120, 16, &TabSheet3)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Speichern", 268, 334, 92, 25)),
      Button6(add_control(ControlKind::Button, L"Button6", L"Abbrechen", 366, 334, 92, 25)),
      main_(main) {
    CheckBox4.set_checked(true);
    // The user cannot change this box. LoadTolvaneSettings sets it from the stored setting, and
    // saving writes that state back.
    CheckBox4.set_enabled(false);
    // Only shows the stored setting; saving does not write it.
    InstallAsServiceCheckBox.set_enabled(false);
    Checkbox6.set_checked(true);
    // The module options are shown as the configuration file has them; the
    // save does not write them, so they cannot be changed here.
    CheckBox1.set_enabled(false);
    CheckBox7.set_enabled(false);
    // The core has no setting behind this box: it is neither read nor
    // saved, and so it cannot be ticked.
    CheckBox8.set_enabled(false);
    // The first column of each list is also the key: the handlers take the domain or user name
    // from cell 0 of the selected row.
    ListView2.add_column(L"Domain", 270);
    ListView1.add_column(L"Username", 130);
    ListView1.add_column(L"Name", 150);
    show_tab_sheet(TabSheet6);
    center_on_screen();

    // Has its counterpart in the destructor, which takes the form off the list of translated forms
    // before it is gone.
    panel::RegisterTranslatedForm(L"tolvane_mailserver_config", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    // Closes without saving the settings. Domains and accounts already deleted, and accounts
    // already edited, are not brought back by this.
    Button6.OnClick = [this] { close(); };
    Button5.OnClick = [this] { Button5Click(); };
    Button7.OnClick = [this] { Button7Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    Button4.OnClick = [this] { Button4Click(); };
    // Goes through the button, so a double click does just what Button3 does, including the hint
    // when no row is selected.
    ListView1.OnDblClick = [this] { Button3.click(); };
}

TTolvaneMailServerConfig::~TTolvaneMailServerConfig() { panel::ForgetTranslatedForm(*this); }

// Runs on each show, so a reopened dialog drops unsaved edits and shows the stored state again.
void TTolvaneMailServerConfig::FormShow() {
    LoadUsers();
    LoadDomains();
    LoadTolvaneSettings();
    TranslateForm(L"tolvane_mailserver_config");
}

// Also called by the account dialog after it saves. The list is rebuilt from the table, so a row
// number taken before the call must not be used after it.
void TTolvaneMailServerConfig::LoadUsers() {
    ListView1.clear_rows();
    main_.ZQuery1.set_sql(L"SELECT username,name FROM mail_user");
    for (main_.ZQuery1.open(); !main_.ZQuery1.eof(); main_.ZQuery1.next())
        ListView1.add_row({main_.ZQuery1.field(0), main_.ZQuery1.field(1)});
    // The query object belongs to the main window and serves the other lists and the deletes too,
    // so it is closed as soon as the rows are read.
    main_.ZQuery1.close();
}

// Works like LoadUsers for the domain list; Button7Click calls it after a delete so that the
// removed domain disappears.
void TTolvaneMailServerConfig::LoadDomains() {
    ListView2.clear_rows();
    main_.ZQuery1.set_sql(L"SELECT domain FROM mail_domains");
    for (main_.ZQuery1.open(); !main_.ZQuery1.eof(); main_.ZQuery1.next()) ListView2.add_row({main_.ZQuery1.field(0)});
    main_.ZQuery1.close();
}

void TTolvaneMailServerConfig::LoadTolvaneSettings() {
    // These four keys are the ones Button1Click writes back. A switch counts as on only when its
    // text is exactly "1"; an empty or other value shows as off.
    Edit4.set_text(main_.GetSetting(L"mail_settings", L"hostname"));
    CheckBox4.set_checked(main_.GetSetting(L"mail_settings", L"smtp") == L"1");
    CheckBox2.set_checked(main_.GetSetting(L"mail_settings", L"pop3") == L"1");
    CheckBox3.set_checked(main_.GetSetting(L"mail_settings", L"imap") == L"1");

    // The start type shows what the service has: saving must not turn a
    // manual start into an automatic one unasked.
    Checkbox6.set_enabled(true);
    // Without the service there is no start type to choose, so the box is cleared and locked, and
    // saving does not touch the service control manager.
    if (main_.GetSetting(L"general", L"tolvane_service") != L"1") {
        InstallAsServiceCheckBox.set_checked(false);
        Checkbox6.set_checked(false);
        Checkbox6.set_enabled(false);
    } else {
        InstallAsServiceCheckBox.set_checked(true);
        const std::optional<unsigned long> start = panel::MailMonitorStartType();
        // Start type 2, automatic, ticks the box and 3, manual, clears it. When the type cannot be
        // read the box is locked, so that saving does not write a guessed value.
        if (start) Checkbox6.set_checked(*start == SERVICE_AUTO_START);
        else Checkbox6.set_enabled(false);
    }

    const std::wstring ini = main_.ProgramFolder + L"Tolvane\\Tolvane.ini";
    // A failed open leaves file null, which core_setting answers with the fallbacks given below.
    FILE* file = _wfopen(ini.c_str(), L"r");
    // Fills one field from the open file. The fallbacks 25, 110 and 143 are the standard ports of
    // SMTP, POP3 and IMAP; an interface that is not set shows as empty.
    auto show = [&](formkit::Control& edit, const char* section, const char* key, const char* fallback) {
        edit.set_text(wide(core_setting(file, section, key, fallback)));
    };
    show(smtp_port, "TolvaneS", "Server_Port", "25");
    show(smtp_interface, "TolvaneS", "Interface", "");
    // The box says the opposite of the key: gullible "1" means the sender is not checked and
    // clears it. A missing key or another value shows it ticked.
    CheckBox1.set_checked(core_setting(file, "Tolvane", "gullible", "") != "1");
    show(pop3_port, "TolvaneP", "Server_Port", "110");
    show(pop3_interface, "TolvaneP", "Interface", "");
    // Ticked unless the key is exactly "0", so a missing key shows as on.
    CheckBox7.set_checked(core_setting(file, "TolvaneP", "Mark_Read", "") != "0");
    show(imap_port, "TolvaneI", "Server_Port", "143");
    show(imap_interface, "TolvaneI", "Interface", "");
    // Guarded because fclose must not be given a null pointer.
    if (file) std::fclose(file);
}

void TTolvaneMailServerConfig::SetAutoStart() {
    // An enabled box means LoadTolvaneSettings found the service and read its start type; only
    // then is automatic or manual written. The result is not used, so a refused change does not
    // stop the rest of the save.
    if (Checkbox6.enabled()) panel::SetMailMonitorStartType(Checkbox6.checked() ? SERVICE_AUTO_START : SERVICE_DEMAND_START);
}

void TTolvaneMailServerConfig::Button1Click() {
    SetAutoStart();
    // The settings are stored before WriteTolvaneConfig runs, and the restart is offered last,
    // because the running core reads its configuration at start and would otherwise come up with
    // the old files.
    main_.UpdateSetting(L"mail_settings", L"hostname", Edit4.text());
    main_.UpdateSetting(L"mail_settings", L"smtp", CheckBox4.checked() ? L"1" : L"0");
    main_.UpdateSetting(L"mail_settings", L"pop3", CheckBox2.checked() ? L"1" : L"0");
    main_.UpdateSetting(L"mail_settings", L"imap", CheckBox3.checked() ? L"1" : L"0");
    main_.WriteTolvaneConfig();
    panel::OfferMailServerRestart(main_, *this);
    close();
}

void TTolvaneMailServerConfig::Button5Click() {
    // The dialog is a local object, so it is destroyed when show_modal returns and each click
    // starts with a fresh one.
    TTolvaneMailServerNewDomain dialog(app(), main_, *this);
    dialog.show_modal();
}

void TTolvaneMailServerConfig::Button7Click() {
    const int row = ListView2.selected_row();
    // selected_row is negative when nothing is selected; the user gets a hint and nothing is
    // deleted.
    if (row < 0) {
        app().message_box(kChooseRow, caption(), MB_OK);
        return;
    }
    main_.ZQuery1.set_sql(L"DELETE FROM mail_domains WHERE domain = :domain");
    // The domain is bound as a parameter, so quotes in it cannot change the statement. All rows
    // with that exact name go.
    main_.ZQuery1.bind("domain", ListView2.cell(row, 0));
    main_.ZQuery1.exec_sql();
    app().message_box(L"Eintrag gel\u00f6scht.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    // Follows the DELETE, since the list is read back from the table.
    LoadDomains();
    main_.WriteTolvaneConfig();
    panel::OfferMailServerRestart(main_, *this);
}

void TTolvaneMailServerConfig::Button2Click() {
    // The new dialog gets this form along with the main window, as the edit dialog does.
    TTolvaneMailServerNewAcc dialog(app(), main_, *this);
    dialog.show_modal();
}

void TTolvaneMailServerConfig::Button3Click() {
    const int row = ListView1.selected_row();
    if (row < 0) {
        app().message_box(kChooseRow, caption(), MB_OK);
        return;
    }
    TTolvaneMailServerAccEdit dialog(app(), main_, *this);
    // Both fields have to be filled before show_modal: the dialog's FormShow uses the user name to
    // find the row, mailbox and password. It does not load the full name itself, so that comes
    // from the list. The marks these calls may set are cleared there.
    dialog.username.set_text(ListView1.cell(row, 0));
    dialog.name.set_text(ListView1.cell(row, 1));
    dialog.show_modal();
}

void TTolvaneMailServerConfig::Button4Click() {
    const int row = ListView1.selected_row();
    if (row < 0) {
        app().message_box(kChooseRow, caption(), MB_OK);
        return;
    }
    // Anything but Yes leaves the account untouched; the question comes before the first change
    // because the mails cannot be brought back.
    if (app().message_box(kDeleteUser, L"Best\u00e4tigen", MB_YESNO | MB_ICONWARNING) != IDYES) return;
    // Copied before the list is rebuilt below, as the file steps still need the name after the row
    // is gone from the table.
    const std::wstring user = ListView1.cell(row, 0);
    main_.ZQuery1.set_sql(L"DELETE FROM mail_user WHERE username = :username");
    main_.ZQuery1.bind("username", user);
    main_.ZQuery1.exec_sql();
    // Only a name the core accepts leads to a folder inside MAIL: a row
    // with any other name loses its row and lines, never a folder.
    const panel::MailAccountFiles files(main_.ProgramFolder + L"Tolvane\\");
    // The three steps do not depend on the account's rights: a missing folder makes DeleteMailbox
    // return false, and a text file without a line for the user is not rewritten.
    files.DeleteMailbox(user);
    files.RemoveUserLines(user);
    files.RemoveSmtpLines(user);
    LoadUsers();
    // Comes after the row and files are gone; the restart offered below then lets the running core
    // start without the account.
    main_.WriteTolvaneConfig();
    app().message_box(L"Benutzer gel\u00f6scht.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    panel::OfferMailServerRestart(main_, *this);
}
