// The one-click installation's finished dialog: the site's address as a
// link that opens in the default browser, and the site's administrator
// login. A password the panel made for the site is shown here once, in a
// read-only field it can be copied from, and cleared when the dialog
// closes; a login the panel could not change comes with the request to
// change it. Form key "one_click_install_fertig".
#pragma once

#include <string>

#include "panel/formkit/form.h"

class TForm1;

class TOneClickInstallFertig : public formkit::Form {
public:
    TOneClickInstallFertig(formkit::Application& app, TForm1& main);
    ~TOneClickInstallFertig() override;

    formkit::Control& Label1;
    formkit::Control& Label2;
    formkit::Control& Label6;  // the link
    formkit::Control& Label3;
    formkit::Control& Label10;  // "your administrator login"
    formkit::Control& Edit1;    // the login, read-only
    formkit::Control& Label4;   // the request to change a login the archive brought
    formkit::Control& Label5;
    formkit::Control& Label7;
    formkit::Control& Label8;
    formkit::Control& Button1;
    std::wstring TUrl;

    // name and password; made_here: the panel gave the site this password.
    void ShowLogin(const std::wstring& name, const std::wstring& password, bool made_here);
    void Label6Click();
    void FormShow();

private:
    TForm1& main_;
};
