// The FTP server's accounts: the list of users and, for the chosen one, its
// enabled flag, password, group, connection limits, shared directories with
// their rights, and speed limits; new users come from the new-user dialog.
// Opened modally from the FTP group's menu; form key "filezilla_userrights".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/dialogs/ftp/account_rights_dialog.h"

class TFilezillaUserrightsNewUser;

class TFileillaUserrights : public TAccountRightsDialog {
public:
    TFileillaUserrights(formkit::Application& app, TForm1& main);
    ~TFileillaUserrights() override;

    formkit::Control& Label1;
    formkit::Control& Edit1;
    formkit::Control& Label2;
    formkit::Control& ComboBox1;
    formkit::Control& Label6;
    formkit::Control& RadioButton1;
    formkit::Control& RadioButton2;
    formkit::Control& RadioButton3;
    formkit::Control& Edit4;
    formkit::Control& Label7;
    formkit::Control& CheckBox11;
    formkit::Control& RadioButton4;
    formkit::Control& RadioButton5;
    formkit::Control& RadioButton6;
    formkit::Control& Edit5;
    formkit::Control& Label8;
    formkit::Control& CheckBox12;

    TFilezillaUserrightsNewUser& NewUserDialog() { return *new_user_; }

    void FormShow();
    // A fresh document of the file and its users; also after another
    // dialog saved the file.
    void LoadUsers();
    std::vector<std::wstring> GetGroups() const;
    static std::wstring HashIt(const std::wstring& password);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Set while the password field holds what the administrator typed.
    bool PasswordEdited() const { return password_edited_; }

protected:
    void DisplayAccount() override;

private:
    std::unique_ptr<TFilezillaUserrightsNewUser> new_user_;
    bool password_edited_ = false;
};
