// The small dialog that adds one test domain to the hosts-file editor's
// table and file; form key "hosts_edit_new".
#pragma once

#include "panel/formkit/form.h"

class TForm1;
class THostsEdit;

class THostsEditNew : public formkit::Form {
public:
    THostsEditNew(formkit::Application& app, TForm1& main, THostsEdit& editor);
    ~THostsEditNew() override;

    formkit::Control& Label1;
    formkit::Control& Edit1;
    formkit::Control& Label2;
    formkit::Control& Label3;
    formkit::Control& Button1;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
    THostsEdit& editor_;
};

// Whether text may be a host name of the hosts file: labels of letters,
// digits and "-" (not at either end), joined by single dots, at most 253
// characters. Anything else (a blank, a "#", a line end) would change what
// the line means.
bool IsValidHostName(const std::wstring& text);
