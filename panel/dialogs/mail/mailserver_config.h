// The mail server's configuration: host name and protocol modules, the
// monitor service's start type, the local mail domains, the mail accounts,
// and the ports and interfaces of the SMTP, POP3 and IMAP modules as the
// core's configuration file gives them. Opened modally from the mail
// group's menu; form key "tolvane_mailserver_config".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TTolvaneMailServerConfig : public formkit::Form {
public:
    TTolvaneMailServerConfig(formkit::Application& app, TForm1& main);
    ~TTolvaneMailServerConfig() override;

    formkit::Control& PageControl1;
    formkit::Control& TabSheet6;  // "Basis"
    formkit::Control& TabSheet4;  // "Domains"
    formkit::Control& TabSheet5;  // "Benutzerkonten"
    formkit::Control& TabSheet1;  // "SMTP-Server"
    formkit::Control& TabSheet2;  // "POP3-Server"
    formkit::Control& TabSheet3;  // "IMAP-Server"
    formkit::Control& Label6;
    formkit::Control& Edit4;
    formkit::Control& CheckBox4;
    formkit::Control& CheckBox2;
    formkit::Control& CheckBox3;
    formkit::Control& InstallAsServiceCheckBox;
    formkit::Control& Checkbox6;
    formkit::Control& Label5;
    formkit::Control& ListView2;
    formkit::Control& Button5;
    formkit::Control& Button7;
    formkit::Control& Label1;
    formkit::Control& ListView1;
    formkit::Control& Button2;
    formkit::Control& Button3;
    formkit::Control& Button4;
    formkit::Control& Label2;
    formkit::Control& smtp_port;
    formkit::Control& Label8;
    formkit::Control& smtp_interface;
    formkit::Control& Label9;
    formkit::Control& CheckBox1;
    formkit::Control& Label7;
    formkit::Control& Label3;
    formkit::Control& pop3_port;
    formkit::Control& Label10;
    formkit::Control& pop3_interface;
    formkit::Control& Label11;
    formkit::Control& CheckBox7;
    formkit::Control& CheckBox8;
    formkit::Control& Label4;
    formkit::Control& imap_port;
    formkit::Control& Label12;
    formkit::Control& imap_interface;
    formkit::Control& Label13;
    formkit::Control& Button1;
    formkit::Control& Button6;

    void FormShow();
    void LoadUsers();
    void LoadDomains();
    void LoadTolvaneSettings();
    void SetAutoStart();
    void Button1Click();  // save
    void Button5Click();  // new domain
    void Button7Click();  // delete domain
    void Button2Click();  // new account
    void Button3Click();  // edit account
    void Button4Click();  // delete account

private:
    TForm1& main_;
};
