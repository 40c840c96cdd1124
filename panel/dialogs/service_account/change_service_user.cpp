/*
 * Moves the service named in main_.ServiceToChange to another logon account: the limited account
 * "vantora" set up here, a local account typed in by the user, or back to LocalSystem.
 * ServiceToChange must be set before the form is shown, since FormShow reads that service's
 * present account from the registry and offers either the setup or the reset. The button handlers
 * run their steps through CurrentAccountOperations, then offer a restart, because a running
 * service keeps its old account. The setting general/service_p holds the encrypted password of
 * "vantora", so that several services can share the account.
 */
#include "panel/dialogs/service_account/change_service_user.h"

#include <windows.h>
#include <lmerr.h>

#include <memory>
#include <optional>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/registry/machine_key.h"
#include "panel/core/servers/service_key.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/service_account/account_operations.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"ChangeServiceUser", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TChangeServiceUser>(app, main);
                                       }};

// The account calls take this bare name; the service configuration needs it as ".\vantora".
constexpr wchar_t kAccount[] = L"vantora";
constexpr wchar_t kAccountGroup[] = L"_vantora";
// The built-in Users group. Its name depends on the Windows language, so it is looked up by this
// SID.
constexpr wchar_t kUsersSid[] = L"S-1-5-32-545";
constexpr wchar_t kServiceLogonRight[] = L"SeServiceLogonRight";
constexpr wchar_t kHiddenAccounts[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList";

std::wstring read_object_name(const std::wstring& service) {
    const std::optional<std::wstring> key = panel::ServiceKeyPath(service);
    if (!key) return {};
    HKEY handle = nullptr;
    if (panel::OpenMachineKey(*key, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return {};
    wchar_t value[512] = L"";
    // One character is held back: registry strings need not end in a null, and the zeroed buffer
    // then supplies it. A longer value makes the query fail and counts as unreadable.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    const bool read = RegQueryValueExW(handle, L"ObjectName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                          ERROR_SUCCESS &&
                      (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(handle);
    // size usually includes the terminating null: ".\vantora" is 20 bytes, so 10 characters, and
    // c_str() cuts the text back to 9.
    return read ? std::wstring(value, size / sizeof(wchar_t)).c_str() : std::wstring();
}

// The logon screen reads this key in the machine's own view only.
void hide_from_logon_screen() {
    HKEY key = nullptr;
    if (panel::CreateMachineKey(kHiddenAccounts, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    // A value named after the account with data 0 keeps it out of the user list. If the key cannot
    // be opened, the setup goes on without this.
    const DWORD hidden = 0;
    RegSetValueExW(key, kAccount, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hidden), sizeof hidden);
    RegCloseKey(key);
}

// Ties a service to its restart question and to the main window's timer for it. The timer is a
// member pointer because the table exists without a TForm1.
struct RestartEntry {
    const wchar_t* service;
    const wchar_t* question;
    formkit::Timer TForm1::*timer;
};
const RestartEntry kRestarts[] = {
    {L"ApacheServer", L"apache_restart_yn", &TForm1::ApacheRestartTimer},
    {L"MySQL", L"mysql_restart_yn", &TForm1::MySQLRestartTimer},
    {L"FileZillaServer", L"filezilla_restart_yn", &TForm1::FileZillaRestartTimer},
    {L"Tolvane32Monitoring", L"tolvane_restart_yn", &TForm1::TolvaneRestartTimer},
};

}  // namespace

TChangeServiceUser::TChangeServiceUser(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Service-Benutzerkonto \u00e4ndern", 420, 290),
      Label1(add_control(ControlKind::Label, L"Label1", L"Aktuelles Benutzerkonto des Dienst:", 12, 14, 250, 16)),
      Label2(add_control(ControlKind::Label, L"Label2", L"", 266, 14, 142, 16)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"QuickFix", 12, 42, 396, 70)),
      Button5(add_control(ControlKind::Button, L"Button5", L"Eingeschr\u00e4nktes Konto erstellen und  Dienst zuweisen",
                          12, 24, 372, 30, &GroupBox2)),
      Button6(add_control(ControlKind::Button, L"Button6", L"Auf Standard-Konto zur\u00fccksetzen", 12, 24, 372, 30,
                          &GroupBox2)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"F\u00fcr Experten", 12, 124, 396, 114)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Benutzkonto:", 12, 26, 100, 16, &GroupBox1)),
      Combobox1(add_control(ControlKind::Edit, L"Combobox1", L"", 120, 22, 264, 21, &GroupBox1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Passwort:", 12, 54, 100, 16, &GroupBox1)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 120, 50, 264, 21, &GroupBox1, ES_PASSWORD)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Dieses Konto verwenden", 200, 80, 184, 25, &GroupBox1)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Schliessen", 308, 252, 100, 25)),
      main_(main) {
    Label2.set_font(L"Tahoma", 8, false);
    Button5.set_font(L"Tahoma", 8, true);
    // Button6 lies exactly over Button5, so only one may be visible; FormShow decides which.
    Button6.set_visible(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"change_service_user", *this);
    OnShow = [this] { FormShow(); };
    Button5.OnClick = [this] { Button5Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    Button6.OnClick = [this] { Button6Click(); };
    Button2.OnClick = [this] { close(); };
}

// Undoes the RegisterTranslatedForm of the constructor.
TChangeServiceUser::~TChangeServiceUser() { panel::ForgetTranslatedForm(*this); }

void TChangeServiceUser::FormShow() {
    // Read at every showing, since the account may have changed since the last one.
    Label2.set_text(read_object_name(main_.ServiceToChange));
    // The product's own account (".\vantora") can only be reset.
    const std::size_t at = Label2.text().find(L"tora");
    // In ".\vantora" the match is at 5. "LocalSystem", or the empty text of a failed read, gives
    // npos, and the setup button is shown.
    const bool own = at != std::wstring::npos && at >= 1;
    Button5.set_visible(!own);
    Button6.set_visible(own);
    if (!own) SetFocus(Button5.handle());
    TranslateForm(L"change_service_user");
}

// The folder the service must be able to write to, or empty for a service without an entry here;
// both callers then skip the grant.
std::wstring TChangeServiceUser::DataFolder() {
    if (main_.ServiceToChange == L"ApacheServer") {
        std::wstring log = main_.GetSetting(L"apache_settings", L"accesslog");
        for (wchar_t& c : log)
            if (c == L'/') c = L'\\';
        // ProgramFolder must end in a backslash. With the setting "logs/access.log" the result is
        // the folder Apache2\logs below it.
        std::wstring path = main_.ProgramFolder + L"Apache2\\" + log;
        // Always found, because "Apache2\" puts at least one into the path. An empty setting
        // therefore gives the Apache2 folder itself.
        const std::size_t slash = path.find_last_of(L'\\');
        return path.substr(0, slash);
    }
    if (main_.ServiceToChange == L"MySQL") return main_.ProgramFolder + L"MySQL\\data";
    return {};
}

// Shows the failed step with its status number and returns false, on which the setup handlers
// stop. Steps already done are not undone. Statuses that are acceptable must be sorted out before
// the call, or the user sees an error box for them.
bool TChangeServiceUser::Check(unsigned long status, const wchar_t* step) {
    if (status == 0) return true;
    app().message_box(std::wstring(step) + L": Fehler " + std::to_wstring(status), L"Fehler", MB_OK | MB_ICONERROR);
    return false;
}

void TChangeServiceUser::Button5Click() {
    const panel::AccountOperations& ops = panel::CurrentAccountOperations();
    // A stored password is used again, so other services already running under the account can
    // still log on with the one they were given. Only an empty setting leads to a new random
    // password.
    const std::string stored = formkit::narrow(main_.GetSetting(L"general", L"service_p"));
    const std::wstring password =
        stored.empty() ? main_.RandPW(7, true) : panel::FromCodePage(main_.DecryptString(stored), CP_ACP);
    const std::wstring folder = DataFolder();
    hide_from_logon_screen();
    // Empty when the SID cannot be resolved; the removal from that group is then skipped.
    const std::wstring users = ops.account_name(kUsersSid);

    // Each step waits for the one before: the account must exist before it
    // joins groups, gets rights or runs a service.
    DWORD status = ops.add_user(kAccount, password);
    // An account left from an earlier fix takes the password the service
    // will be given.
    if (status == NERR_UserExists) status = ops.set_password(kAccount, password);
    if (!Check(status, L"Konto \"vantora\" anlegen")) return;
    status = ops.add_local_group(kAccountGroup);
    // A group left from an earlier run is fine, so the setup can be repeated after a failure
    // halfway. The membership steps below accept their own "done already" statuses in the same
    // way.
    if (status != ERROR_ALIAS_EXISTS && !Check(status, L"Gruppe \"_vantora\" anlegen")) return;
    status = ops.add_group_member(kAccountGroup, kAccount);
    if (status != ERROR_MEMBER_IN_ALIAS && !Check(status, L"Konto der Gruppe \"_vantora\" zuordnen")) return;
    if (!users.empty()) {
        // Takes from the account whatever is allowed to the Users group as a whole, leaving it the
        // rights of its own group and those granted below.
        status = ops.remove_group_member(users, kAccount);
        if (status != ERROR_MEMBER_NOT_IN_ALIAS && !Check(status, L"Konto aus der Gruppe der Benutzer nehmen")) return;
    }
    // Granted before the switch, so the service finds its folder writable at its first start under
    // the new account.
    if (!folder.empty() && !Check(ops.grant_folder(folder, kAccount), L"Rechte auf den Datenordner")) return;
    // Windows does not start a service whose account lacks this right, and ChangeServiceConfigW
    // does not grant it.
    if (!Check(ops.add_account_right(kAccount, kServiceLogonRight), L"Recht \"Als Dienst anmelden\"")) return;
    if (!Check(ops.set_service_logon(main_.ServiceToChange, L".\\" + std::wstring(kAccount), password),
               L"Dienstkonto setzen"))
        return;
    // Saved only once every step has succeeded. The password is encrypted as ANSI code page bytes,
    // so the reading at the top must narrow, decrypt and convert in the reverse order.
    main_.UpdateSetting(L"general", L"service_p",
                        formkit::widen(main_.EncryptString(panel::ToCodePage(password, CP_ACP))));
    app().message_box(main_.GetTranslatedString(L"kto_ersellt_dienst"), main_.GetTranslatedString(L"fertig"),
                      MB_OK | MB_ICONINFORMATION);
    OfferRestart();
    close();
}

void TChangeServiceUser::Button3Click() {
    const std::wstring account = Combobox1.text(), password = Edit1.text();
    // Checked before anything is changed: the account name needs at least two characters and the
    // password may not be empty.
    if (account.size() < 2 || password.empty()) {
        app().message_box(main_.GetTranslatedString(L"ben_kennw"), caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    const panel::AccountOperations& ops = panel::CurrentAccountOperations();
    if (!Check(ops.add_account_right(account, kServiceLogonRight), L"Recht \"Als Dienst anmelden\"")) return;
    // The prefix is put on every entry, so the name is to be typed bare, as a local account:
    // "dienst" becomes ".\dienst". The password is not saved, as service_p belongs to "vantora"
    // alone.
    if (!Check(ops.set_service_logon(main_.ServiceToChange, L".\\" + account, password), L"Dienstkonto setzen")) return;
    const std::wstring folder = DataFolder();
    if (!folder.empty() && !Check(ops.grant_folder(folder, account), L"Rechte auf den Datenordner")) return;
    app().message_box(L"Dienst wurde dem angegeben Konto zugewiesen.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    OfferRestart();
    close();
}

void TChangeServiceUser::Button6Click() {
    // LocalSystem is written without the ".\" prefix and has no password.
    Check(panel::CurrentAccountOperations().set_service_logon(main_.ServiceToChange, L"LocalSystem", L""),
          L"Dienstkonto zur\u00fccksetzen");
    // Asked after the reset, because its second button deletes the account, which the service
    // should no longer name by then.
    TChangeServiceUserFrage question(app(), main_);
    question.show_modal();
    app().message_box(main_.GetTranslatedString(L"auf_std_zurueckg"), main_.GetTranslatedString(L"fertig"),
                      MB_OK | MB_ICONINFORMATION);
    OfferRestart();
    close();
}

void TChangeServiceUser::OfferRestart() {
    for (const RestartEntry& entry : kRestarts) {
        if (main_.ServiceToChange != entry.service) continue;
        // A stopped service takes the new account at its next start, so there is nothing to ask.
        if (!main_.ServiceRunning(nullptr, entry.service)) return;
        // Yes only switches on the main window's timer for this service; the dialog does not wait
        // for the restart and can close at once.
        if (app().message_box(main_.GetTranslatedString(entry.question), main_.GetTranslatedString(L"bestaetigen"),
                              MB_YESNO | MB_ICONWARNING) == IDYES)
            (main_.*entry.timer).set_enabled(true);
        return;
    }
}

TChangeServiceUserFrage::TChangeServiceUserFrage(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Zur\u00fccksetzen", 400, 200),
      Label1(add_control(ControlKind::Label, L"Label1", L"", 12, 12, 376, 130)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Nur Dienst zur\u00fccksetzen", 12, 160, 180, 27)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Dienst zur\u00fccksetzen und User l\u00f6schen", 200, 160,
                          188, 27)),
      main_(main) {
    // No close box: one of the two buttons must be chosen.
    SetWindowLongW(handle(), GWL_STYLE, GetWindowLongW(handle(), GWL_STYLE) & ~WS_SYSMENU);
    center_on_screen();
    panel::RegisterTranslatedForm(L"change_service_user_frage", *this);
    OnShow = [this] { FormShow(); };
    // The caller has already reset the service, so keeping the account needs no further step.
    Button1.OnClick = [this] { close(); };
    Button2.OnClick = [this] { Button2Click(); };
}

TChangeServiceUserFrage::~TChangeServiceUserFrage() { panel::ForgetTranslatedForm(*this); }

void TChangeServiceUserFrage::FormShow() {
    Label1.set_text(
        L"Achtung: Es wird nur der Dienst zur\u00fcckgesetzt, oder vorher auch der eingeschr\u00e4nkte Benutzer "
        L"gel\u00f6scht. Andere Server, die ihn verwenden, k\u00f6nnen ihn dann erst nach einer neuen Einrichtung "
        L"wieder nutzen. L\u00f6schen und neu Anlegen kann Probleme beheben; Daten gehen dabei nicht verloren.");
    TranslateForm(L"change_service_user_frage");
}

void TChangeServiceUserFrage::Button2Click() {
    panel::CurrentAccountOperations().delete_user(kAccount);
    // With the setting empty, the next setup draws a new password instead of using that of the
    // deleted account.
    main_.UpdateSetting(L"general", L"service_p", L"");
    close();
}
