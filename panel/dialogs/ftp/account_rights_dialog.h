// What the FTP users dialog and the groups dialog share: the list of
// accounts, the pages "Allgemein", "Rechte" and "Limits" (shown only while
// an account is chosen, an empty page otherwise), the directory-rights
// editor, and the dialog's own copy of the settings file, which only its
// save and delete buttons write back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "panel/dialogs/ftp/ftp_settings_file.h"
#include "panel/formkit/form.h"
#include "panel/formkit/popup_menu.h"

class TForm1;

class TAccountRightsDialog : public formkit::Form {
public:
    formkit::Control& ListView1;
    formkit::Control& Button1;
    formkit::Control& Button2;
    formkit::Control& Button3;
    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet2;
    formkit::Control& TabSheet3;
    formkit::Control& TabSheetEmpty;
    formkit::Control& Label3;
    // Page "Allgemein"
    formkit::Control& CheckBox1;
    formkit::Control& Label4;
    formkit::Control& Edit2;
    formkit::Control& Label5;
    formkit::Control& Edit3;
    formkit::Control& CheckBox10;
    // Page "Rechte"
    formkit::Control& ListView2;
    formkit::Control& GroupBox2;
    formkit::Control& CheckBox2;
    formkit::Control& CheckBox3;
    formkit::Control& CheckBox4;
    formkit::Control& CheckBox5;
    formkit::Control& GroupBox3;
    formkit::Control& CheckBox6;
    formkit::Control& CheckBox7;
    formkit::Control& CheckBox8;
    formkit::Control& CheckBox9;
    formkit::Control& Hinzufuegen;
    formkit::Control& Button4;
    // Page "Limits": the download and upload groups
    formkit::Control& GroupBox6;
    formkit::Control& GroupBox5;
    formkit::PopupMenu PopupMenu1{*this, L"PopupMenu1"};

    // The folder browser of the add button; tests put their own choice here.
    std::function<std::optional<std::wstring>()> ChooseDirectory;

    // The chosen account's element in the dialog's document; null when none.
    pugi::xml_node Selected() const;
    // The text of the chosen directory row; empty when none.
    std::wstring SelectedDirectory() const;
    // The dialog's document; null while the file could not be loaded.
    ftp::SettingsFile* Document() { return document_.get(); }

    void ListView2Click();
    void RightClick(formkit::Control& box, const wchar_t* option);
    void HinzufuegenClick();
    void Button4Click();
    void AlsHeimverzeichnisfestlegen1Click();

protected:
    // users: the users dialog (the "User" elements), else the groups dialog.
    TAccountRightsDialog(formkit::Application& app, TForm1& main, const std::wstring& caption, int width, int height,
                         bool users);
    ~TAccountRightsDialog() override;

    // Loads a fresh document and lists the accounts; a file that cannot be
    // used is reported, the list stays empty and nothing can be saved.
    void LoadAccounts();
    // Pages of the chosen account, or the empty page.
    void ShowAccountPages(bool shown);
    // Shows the chosen account again (the derived dialog fills its pages).
    virtual void DisplayAccount() = 0;
    // The common part of showing an account: pages, rights boxes, limits
    // and directory list.
    void DisplayCommon(pugi::xml_node account);
    // Radio buttons of one direction: exactly the one given is on (none
    // when nullptr).
    static void ChooseRadio(std::initializer_list<formkit::Control*> group, formkit::Control* chosen);
    // Writes the document to the file; false after saying why.
    bool SaveDocument();
    // Removes the chosen account, saves and reloads.
    void DeleteAccount(const std::wstring& no_selection_text);
    void Report(const std::string& text);
    // A control on one of the three account pages (positions relative to
    // the page): hidden with its page's tab while no account is chosen.
    formkit::Control& Put(formkit::ControlKind kind, const std::wstring& name, const std::wstring& text, int left,
                          int top, int width, int height, formkit::Control& sheet, DWORD extra_style = 0);

    TForm1& main_;
    std::unique_ptr<ftp::SettingsFile> document_;

private:
    bool users_;
    formkit::Control* rights_[8];
};
