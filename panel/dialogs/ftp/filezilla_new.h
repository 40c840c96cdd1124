// The FTP server's set-up: the port and an optional first account go into
// its settings file, its program into the firewall, and the server becomes
// the service "FileZillaServer", started at once and, when asked, with
// Windows. Opened modally by the FTP group's set-up button; form key
// "filezilla_new".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "panel/formkit/form.h"

class TForm1;

class TFileZillaNew : public formkit::Form {
public:
    TFileZillaNew(formkit::Application& app, TForm1& main);
    ~TFileZillaNew() override;

    formkit::Control& Label4;
    formkit::Control& Edit1;
    formkit::Control& GroupBox2;
    formkit::Control& Label2;
    formkit::Control& initdir;
    formkit::Control& BrowseButton;
    formkit::Control& Label1;
    formkit::Control& user;
    formkit::Control& Label5;
    formkit::Control& pass;
    formkit::Control& CheckBox4;
    formkit::Control& CheckBox5;
    formkit::Control& Checkbox6;
    formkit::Control& CheckBox2;
    formkit::Control& CheckBox1;
    formkit::Control& Button1;

    // How long the set-up waits for the service to install and to run.
    int StartWaitMs = 30000;
    std::function<std::optional<std::wstring>()> ChooseDirectory;

    void FormShow();
    void Button1Click();

private:
    // Writes the port and the first account (when one is given) in one
    // save; false after saying why, and then nothing else happens.
    bool WriteSettingsFile(const std::wstring& port);
    bool InstallAndStart();
    void MoveBy(int dy);

    TForm1& main_;
};
