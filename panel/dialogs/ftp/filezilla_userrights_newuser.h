// A new FTP account with its home directory; opened from the users dialog,
// which it makes reload after writing the file. Form key
// "filezilla_userrights_newuser".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "panel/formkit/form.h"

class TForm1;
class TFileillaUserrights;

class TFilezillaUserrightsNewUser : public formkit::Form {
public:
    TFilezillaUserrightsNewUser(formkit::Application& app, TForm1& main, TFileillaUserrights& users);
    ~TFilezillaUserrightsNewUser() override;

    formkit::Control& Label1;
    formkit::Control& Edit1;
    formkit::Control& Label2;
    formkit::Control& Edit2;
    formkit::Control& Label3;
    formkit::Control& ComboBox1;
    formkit::Control& Label4;
    formkit::Control& GroupBox2;
    formkit::Control& Label7;
    formkit::Control& initdir;
    formkit::Control& BrowseButton;
    formkit::Control& CheckBox4;
    formkit::Control& CheckBox5;
    formkit::Control& Checkbox6;
    formkit::Control& Button1;

    std::function<std::optional<std::wstring>()> ChooseDirectory;

    void FormShow();
    void Button1Click();

private:
    TForm1& main_;
    TFileillaUserrights& users_;
};
