// The database server's set-up: my.ini's paths and port, phpMyAdmin's
// cookie secret, the server as the service "MySQL" or a plain process, new
// passwords for the panel's superuser and for root, the performance
// profile, and the database group of the main window. Opened modally by
// the group's set-up button; form key "mysql_new".
#pragma once

#include <string>

#include "panel/formkit/form.h"

class TForm1;

class Tmysqlnew : public formkit::Form {
public:
    Tmysqlnew(formkit::Application& app, TForm1& main);
    ~Tmysqlnew() override;

    formkit::Control& Label4;
    formkit::Control& Edit1;
    formkit::Control& Label1;
    formkit::Control& ComboBox1;
    formkit::Control& GroupBox2;
    formkit::Control& Label2;
    formkit::Control& Label3;
    formkit::Control& Label5;
    formkit::Control& Edit2;
    formkit::Control& InstallAsServiceCheckBox;
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox3;
    formkit::Control& CheckBox2;
    formkit::Control& Button1;

    // How long the set-up waits for the server to come up.
    int StartWaitMs = 30000;

    void FormShow();
    void InstallAsServiceCheckBoxClick();
    void Button1Click();

private:
    // The steps of Button1Click; each false (after saying why) stops it.
    bool WriteMyIni(const std::wstring& port);
    void WriteBlowfishSecret();
    bool StartServer(const std::wstring& port);
    bool SetPasswords();
    bool ServerUp();
    void Finish(bool success, const std::wstring& failure);

    TForm1& main_;
};
