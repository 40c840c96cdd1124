// Removes a folder's protection: its ".htaccess" and ".htpasswd". Opened
// modally from the web server's menu; form key "htaccess_del".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class ThtaccessDel : public formkit::Form {
public:
    ThtaccessDel(formkit::Application& app, TForm1& main);
    ~ThtaccessDel() override;

    formkit::Control& Label1;
    formkit::Control& jdir;
    formkit::Control& jdirButton;
    formkit::Control& Button1;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
};
