// A new FTP group; opened from the groups dialog, which it makes reload
// after writing the file. Form key "filezilla_grouprights_newgroup".
#pragma once

#include "panel/formkit/form.h"

class TForm1;
class TFilezillaGroupRights;

class TFilezillaGrouprightsNewgroup : public formkit::Form {
public:
    TFilezillaGrouprightsNewgroup(formkit::Application& app, TForm1& main, TFilezillaGroupRights& groups);
    ~TFilezillaGrouprightsNewgroup() override;

    formkit::Control& Label1;
    formkit::Control& Edit1;
    formkit::Control& CheckBox1;
    formkit::Control& Button1;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
    TFilezillaGroupRights& groups_;
};
