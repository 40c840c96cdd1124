// PHP's settings: php.ini is copied to a working copy (php\php_copy.ini) at
// each showing, every change goes into the copy, and "Ändern" puts the copy
// in place of php.ini in one rename. Fixed fields, the extensions (switched
// by commenting their lines), and a browser over the keys of 35 sections
// with descriptions from table php_settings. Form key "apache_php_config".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "panel/dialogs/php/php_ini.h"
#include "panel/formkit/form.h"
#include "panel/formkit/popup_menu.h"

class TForm1;

class TApachePHPConfig : public formkit::Form {
public:
    TApachePHPConfig(formkit::Application& app, TForm1& main);
    ~TApachePHPConfig() override;

    formkit::Control& Label1;
    formkit::Control& Button2;
    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet7;
    formkit::Control& TabSheet6;
    formkit::Control& TabSheet4;
    formkit::Control& TabSheet2;
    formkit::Control& TabSheet3;
    formkit::Control& short_open_tags;
    formkit::Control& Label13;
    formkit::Control& upload_max_filesize;
    formkit::Control& Label14;
    formkit::Control& max_execution_time;
    formkit::Control& Label15;
    formkit::Control& memory_limit;
    formkit::Control& Label2;
    formkit::Control& date_timezone;
    formkit::Control& Label17;
    formkit::Control& smtp_host;
    formkit::Control& Label18;
    formkit::Control& smtp_port;
    formkit::Control& Label19;
    formkit::Control& mail_from;
    formkit::Control& Label6;
    formkit::Control& disable_functions;
    formkit::Control& Label16;
    formkit::Control& disable_classes;
    formkit::Control& Label7;
    formkit::Control& open_basedir;
    formkit::Control& Label21;
    formkit::Control& ComboBox3;
    formkit::Control& Label20;
    formkit::Control& ComboBox2;
    formkit::Control& Label22;
    formkit::Control& ComboBox4;
    formkit::Control& ListView1;
    formkit::Control& GroupBox3;
    formkit::Control& Label11;
    formkit::Control& CheckBox3;
    formkit::Control& SektionButton;
    formkit::Control& Label10;
    formkit::Control& Edit1;
    formkit::Control& ListView2;
    formkit::Control& GroupBox2;
    formkit::Control& Label8;
    formkit::Control& ComboBox1;
    formkit::Control& CheckBox2;
    formkit::Control& Memo3;
    formkit::Control& eAccelerator_cachedir;
    formkit::Control& eAccelerator_ram;
    formkit::Control& Button1;
    formkit::Control& Button3;
    formkit::PopupMenu PopupMenu1{*this, L"PopupMenu1"};

    std::wstring CurrentSection = L"PHP";

    // The file dialogs of "Neue php.ini laden": open (save false) or save
    // (true) starting in folder with the proposed file name; nothing when
    // cancelled. Tests answer them instead.
    std::function<std::optional<std::wstring>(bool save, const std::wstring& folder, const std::wstring& name)>
        ChooseFile;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void PHP1Click(const std::wstring& section);
    void Edit1Change();
    void ListView2Click();
    void ComboBox1Exit();
    void CheckBox2Click();
    void ListView1Click();
    void CheckBox3Click();
    void LoadBasicValues();
    void ListSectionSettings(const std::wstring& section);
    void LoadExtensions();

    std::wstring IniPath() const;
    std::wstring WorkingCopyPath() const;

private:
    // The working copy changed: written (one rename) and read back.
    void SaveWorkingCopy();
    void ReportError(const std::exception& error);
    void ListKeys(const std::wstring& section, const std::wstring& filter);
    std::string Get(const std::string& section, const std::string& key) const;

    TForm1& main_;
    panel::PhpIni ini_;
    std::wstring chosen_key_;
    std::wstring chosen_extension_;
};
