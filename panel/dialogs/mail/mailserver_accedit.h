// Changes a mail account: password, full name and the two usage rights,
// written to the account's files and its row. Each control marks its own
// change; only marked parts are rewritten, and the marks start clear each
// time the dialog opens. Opened by the configuration dialog with username
// and name filled in; form key "tolvane_mailserver_accedit".
#pragma once

#include "panel/dialogs/mail/mail_account_form.h"
#include "panel/formkit/form.h"

class TForm1;
class TTolvaneMailServerConfig;

class TTolvaneMailServerAccEdit : public formkit::Form, public panel::MailAccountControls {
public:
    TTolvaneMailServerAccEdit(formkit::Application& app, TForm1& main, TTolvaneMailServerConfig& config);
    ~TTolvaneMailServerAccEdit() override;

    bool password_changed = false, name_changed = false, smtp_changed = false, pop3_changed = false;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
    TTolvaneMailServerConfig& config_;
};
