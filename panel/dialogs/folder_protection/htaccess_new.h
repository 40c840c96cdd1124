// Folder protection: writes ".htpasswd" with one user (through the web
// server's own htpasswd.exe) and ".htaccess" demanding a valid user of it
// into a folder of the web site. Opened modally from the web server's
// menu; form key "htaccess_new".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class ThtaccessNew : public formkit::Form {
public:
    ThtaccessNew(formkit::Application& app, TForm1& main);
    ~ThtaccessNew() override;

    formkit::Control& Label1;
    formkit::Control& jdir;
    formkit::Control& jdirButton;  // opens the folder dialog
    formkit::Control& GroupBox1;
    formkit::Control& Label4;
    formkit::Control& Edit3;
    formkit::Control& Label2;
    formkit::Control& Edit1;
    formkit::Control& Label3;
    formkit::Control& Edit2;
    formkit::Control& Button1;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
};
