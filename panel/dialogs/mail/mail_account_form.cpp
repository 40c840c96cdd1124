/*
 * Builds the input controls of a mail account on a given form and checks typed values before they
 * are stored. The check returns the message for the first broken rule, or empty text, so a dialog
 * can show it and stop before it changes a file or row.
 */
#include "panel/dialogs/mail/mail_account_form.h"

#include <windows.h>

#include "panel/core/text/code_page.h"
#include "panel/dialogs/mail/mail_account_files.h"

using formkit::ControlKind;

namespace panel {

namespace {

// The longest password the core's user record holds (PASSWD.ZF is read
// into 47 characters): a longer one could never log in.
constexpr std::size_t kLongestPassword = 47;

// A line break in a password would split its line in the SMTP password file in two. The space,
// 0x20, is not counted as a control character.
bool has_control_character(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

MailAccountControls::MailAccountControls(formkit::Form& form, const wchar_t* button_caption)
    : Label1(form.add_control(ControlKind::Label, L"Label1", L"Username:", 12, 16, 120, 16)),
      username(form.add_control(ControlKind::Edit, L"username", L"", 140, 12, 200, 21)),
      Label5(form.add_control(ControlKind::Label, L"Label5", L"Passwort:", 12, 44, 120, 16)),
      passwort(form.add_control(ControlKind::Edit, L"passwort", L"", 140, 40, 200, 21, nullptr, ES_PASSWORD)),
      Label2(form.add_control(ControlKind::Label, L"Label2", L"Vorname/Nachname:", 12, 72, 120, 16)),
      name(form.add_control(ControlKind::Edit, L"name", L"", 140, 68, 200, 21)),
      GroupBox1(form.add_control(ControlKind::GroupBox, L"GroupBox1", L"Nutzungsrechte", 12, 100, 328, 70)),
      smtp(form.add_control(ControlKind::CheckBox, L"smtp", L"SMTP-Service", 12, 20, 300, 17, &GroupBox1)),
      pop3(form.add_control(ControlKind::CheckBox, L"pop3", L"POP3/IMAP-Service", 12, 44, 300, 17, &GroupBox1)),
      Button1(form.add_control(ControlKind::Button, L"Button1", button_caption, 230, 182, 110, 25)) {
    // These limits hold back typing, not text set by the program. The password field has none; its
    // length is checked in MailAccountInputError.
    SendMessageW(username.handle(), EM_LIMITTEXT, 30, 0);
    SendMessageW(name.handle(), EM_LIMITTEXT, 75, 0);
    smtp.set_checked(true);
    pop3.set_checked(true);
}

std::wstring MailAccountInputError(const std::wstring& user, const std::wstring& password,
                                   const std::wstring& full_name) {
    // The full name may be left empty; user name and password may not.
    if (user.empty() || password.empty()) return kIncompleteInput;
    if (!MailAccountFiles::UserNameAllowed(user))
        return L"Dieser Benutzername ist nicht m\u00f6glich: erlaubt sind bis zu 30 Zeichen ohne Leerzeichen und ohne "
               L"? * % ~ < > , . / \\ ;";
    // The files hold the password as ANSI text on one line.
    const std::string stored = ToCodePage(password, CP_ACP);
    // The length is counted in bytes after conversion, so 47 pass and 48 do not. Converting back
    // and comparing finds characters the code page lacks, which would otherwise be stored as
    // different ones.
    if (stored.size() > kLongestPassword || has_control_character(password) || FromCodePage(stored, CP_ACP) != password)
        return L"Das Passwort darf h\u00f6chstens 47 Zeichen lang sein und keine Sonderzeichen au\u00dferhalb der "
               L"Windows-Codepage enthalten.";
    if (!MailAccountFiles::FullNameAllowed(full_name)) return L"Der Name darf kein \";\" enthalten.";
    return {};
}

}  // namespace panel
