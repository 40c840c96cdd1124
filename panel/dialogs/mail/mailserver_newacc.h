// Creates a mail account: its row in mail_user, its mailbox folder with
// PASSWD.ZF (POP3/IMAP right), its line in the user list and, with the SMTP
// right, its line in the SMTP module's password file. Opened by the
// configuration dialog; form key "tolvane_mailserver_newacc".
#pragma once

#include "panel/dialogs/mail/mail_account_form.h"
#include "panel/formkit/form.h"

class TForm1;
class TTolvaneMailServerConfig;

class TTolvaneMailServerNewAcc : public formkit::Form, public panel::MailAccountControls {
public:
    TTolvaneMailServerNewAcc(formkit::Application& app, TForm1& main, TTolvaneMailServerConfig& config);
    ~TTolvaneMailServerNewAcc() override;

    void FormShow();
    void Button1Click();

private:
    bool AccountExists(const std::wstring& user);

    TForm1& main_;
    TTolvaneMailServerConfig& config_;
};
