// The mail server's set-up: host name and protocol modules, the host name
// as the first local domain, the configuration written, and the core
// started under the monitor service "Tolvane32Monitoring" (installed by
// q32m.exe -i) or as a plain process. Opened modally by the mail group's
// set-up button; form key "tolvane_mailserver_new".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TTolvaneMailserverNew : public formkit::Form {
public:
    TTolvaneMailserverNew(formkit::Application& app, TForm1& main);
    ~TTolvaneMailserverNew() override;

    formkit::Control& Label2;
    formkit::Control& Edit1;
    formkit::Control& CheckBox4;
    formkit::Control& CheckBox2;
    formkit::Control& CheckBox3;
    formkit::Control& InstallAsServiceCheckBox;
    formkit::Control& CheckBox5;
    formkit::Control& CheckBox1;
    formkit::Control& Label1;
    formkit::Control& Button1;

    // How long the set-up waits for each step of the server's start.
    int StartWaitMs = 30000;

    void FormShow();
    void InstallAsServiceCheckBoxClick();
    void Label1Click();
    void SetAutoStart();
    void Button1Click();

private:
    // The two ways of starting; each true once the server runs.
    bool StartUnderMonitor();
    bool StartAsProcess();
    void MoveBy(int dy);

    TForm1& main_;
};
