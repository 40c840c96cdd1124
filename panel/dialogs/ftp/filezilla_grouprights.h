// The FTP server's groups: the list and, for the chosen group, its enabled
// flag, connection limits, shared directories with their rights, and speed
// limits; new groups come from the new-group dialog. Opened modally from
// the FTP group's menu; form key "filezilla_grouprights".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/dialogs/ftp/account_rights_dialog.h"

class TFilezillaGrouprightsNewgroup;

class TFilezillaGroupRights : public TAccountRightsDialog {
public:
    TFilezillaGroupRights(formkit::Application& app, TForm1& main);
    ~TFilezillaGroupRights() override;

    formkit::Control& RadioButton2;
    formkit::Control& RadioButton3;
    formkit::Control& Edit4;
    formkit::Control& Label7;
    formkit::Control& CheckBox11;
    formkit::Control& RadioButton5;
    formkit::Control& RadioButton6;
    formkit::Control& Edit5;
    formkit::Control& Label8;
    formkit::Control& CheckBox12;

    TFilezillaGrouprightsNewgroup& NewGroupDialog() { return *new_group_; }

    void FormShow();
    void LoadGroups();
    std::vector<std::wstring> GetGroups() const;
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void DisplayAccount() override;

private:
    std::unique_ptr<TFilezillaGrouprightsNewgroup> new_group_;
};
