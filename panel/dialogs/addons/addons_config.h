// The add-on manager: the add-ons available and those installed, installing
// one through the progress dialog and removing one again. Opened modally
// from the main window's "Addons" entry; form key "addons_config".
#pragma once

#include "panel/formkit/form.h"
#include "panel/formkit/timer.h"

class TForm1;
class TAddonsInstallation;

class TAddonsConfig : public formkit::Form {
public:
    TAddonsConfig(formkit::Application& app, TForm1& main);
    ~TAddonsConfig() override;

    formkit::Control& Label2;
    formkit::Control& ListView1;  // available
    formkit::Control& Label1;
    formkit::Control& ListView2;  // installed
    formkit::Control& Button1;
    formkit::Control& Button2;
    formkit::Timer Timer1{*this, 2000, false};

    // The progress dialog; the registered one unless a test sets another.
    TAddonsInstallation* Installation = nullptr;

    void FormShow();
    void LoadItems();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();

private:
    TForm1& main_;
};
