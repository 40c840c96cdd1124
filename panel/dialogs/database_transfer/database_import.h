// Imports one SQL script into a database, creating the database first
// unless the script does. Opened modally from the database menu; form key
// "mysql_database_import".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TMySQLDatabaseImport : public formkit::Form {
public:
    TMySQLDatabaseImport(formkit::Application& app, TForm1& main);
    ~TMySQLDatabaseImport() override;

    formkit::Control& Label1;
    formkit::Control& dbfile;
    formkit::Control& FileButton;
    formkit::Control& Label2;
    formkit::Control& ComboBox1;
    formkit::Control& CheckBox1;
    formkit::Control& Button1;

    void FormShow();
    void CheckBox1Click();
    void ComboBox1Change();
    void Button1Click();

private:
    TForm1& main_;
};
