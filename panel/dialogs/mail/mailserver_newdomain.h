// Adds a local mail domain: a row of mail_domains, then the mail server's
// configuration written anew. Opened by the configuration dialog; form key
// "tolvane_mailserver_newdomain".
#pragma once

#include "panel/formkit/form.h"

class TForm1;
class TTolvaneMailServerConfig;

class TTolvaneMailServerNewDomain : public formkit::Form {
public:
    TTolvaneMailServerNewDomain(formkit::Application& app, TForm1& main, TTolvaneMailServerConfig& config);
    ~TTolvaneMailServerNewDomain() override;

    formkit::Control& Label1;
    formkit::Control& Edit1;
    formkit::Control& Label2;
    formkit::Control& Button1;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
    TTolvaneMailServerConfig& config_;
};
