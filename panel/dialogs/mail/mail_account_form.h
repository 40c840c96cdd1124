// What the new-account and account-edit dialogs share: the same controls
// (user name, password, full name and the two usage rights), the checks of
// what was typed, and the account's row and SMTP line as written.
#pragma once

#include <string>

#include "panel/formkit/form.h"

class TForm1;

namespace panel {

// Adds the controls to form in their design places.
struct MailAccountControls {
    MailAccountControls(formkit::Form& form, const wchar_t* button_caption);
    formkit::Control& Label1;
    formkit::Control& username;
    formkit::Control& Label5;
    formkit::Control& passwort;
    formkit::Control& Label2;
    formkit::Control& name;
    formkit::Control& GroupBox1;
    formkit::Control& smtp;
    formkit::Control& pop3;
    formkit::Control& Button1;
};

// The text of the first rule the typed values break; empty when they may
// be stored (the name by the core's rules, the password and full name as
// the core's files can hold them).
std::wstring MailAccountInputError(const std::wstring& user, const std::wstring& password,
                                   const std::wstring& full_name);

inline constexpr wchar_t kIncompleteInput[] = L"Bitte Eingaben vervollst\u00e4ndigen.";

}  // namespace panel
