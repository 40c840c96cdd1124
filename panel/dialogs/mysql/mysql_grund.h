// The database server's settings: section mysqld of mysql\my.ini, three
// performance presets, the machine's processor and memory, root's password
// and the restart of the servers. Opened modally from the database group's
// settings entry; form key "mysql_grund".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "panel/formkit/form.h"

class TForm1;

class TMySQLGrund : public formkit::Form {
public:
    TMySQLGrund(formkit::Application& app, TForm1& main);
    ~TMySQLGrund() override;

    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;  // Basis
    formkit::Control& TabSheet4;  // Standard
    formkit::Control& TabSheet5;  // MyISAM
    formkit::Control& TabSheet6;  // InnoDB
    formkit::Control& TabSheet3;  // Performance
    formkit::Control& TabSheet2;  // root-Passwort
    formkit::Control& Label4;
    formkit::Control& Edit1;
    formkit::Control& Label31;
    formkit::Control& Edit4;
    formkit::Control& Label15;
    formkit::Control& ComboBox1;
    formkit::Control& Label16;
    formkit::Control& ComboBox2;
    formkit::Control& InstallAsServiceCheckBox;
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox3;
    formkit::Control& CheckBox2;
    formkit::Control& Label14;
    formkit::Control& GroupBox4;
    formkit::Control& Button3;
    formkit::Control& Button2;
    formkit::Control& Button4;
    formkit::Control& GroupBox5;
    formkit::Control& Label30;
    formkit::Control& Label29;
    formkit::Control& GroupBox2;
    formkit::Control& Label5;
    formkit::Control& Edit2;
    formkit::Control& Label7;
    formkit::Control& Edit3;
    formkit::Control& Button1;
    formkit::Control& Button5;

    // The size and count keys of the tabs Standard, MyISAM and InnoDB, in
    // writing order; each has a field of its own name.
    static const std::vector<const wchar_t*>& TuningKeys();
    formkit::Control& Field(const wchar_t* key) { return control(key); }
    // Every my.ini key of the dialog with its field's text, in writing order.
    std::vector<std::pair<std::wstring, std::wstring>> FieldValues();

    void FormShow();
    void LoadSettings();
    void Button1Click();
    void Preset(const wchar_t* profile);
    void CheckBox3Click();
    void Edit4Exit();

    // Set once the phpMyAdmin box was clicked; stays for the program run.
    static bool PhpMyAdminClicked;

private:
    // What the fields showed when my.ini was read: only what differs is written.
    std::map<std::wstring, std::wstring> loaded_;
    bool ChangeRootPassword();
    TForm1& main_;
};
