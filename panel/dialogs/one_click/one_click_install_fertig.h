// The one-click installation's finished dialog: the site's address as a
// link that opens in the default browser. Form key "one_click_install_fertig".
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
    formkit::Control& Button1;
    std::wstring TUrl;

    void Label6Click();
    void FormShow();

private:
    TForm1& main_;
};
