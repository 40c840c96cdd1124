// Exports the chosen databases into one SQL script each (mysqldump), into
// a folder. Opened modally from the database menu; form key
// "mysql_database_export".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TMySQLDatabaseExport : public formkit::Form {
public:
    TMySQLDatabaseExport(formkit::Application& app, TForm1& main);
    ~TMySQLDatabaseExport() override;

    formkit::Control& Label2;
    formkit::Control& ListBox1;
    formkit::Control& Label1;
    formkit::Control& JvDirectoryEdit1;
    formkit::Control& FolderButton;
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox2;
    formkit::Control& BitBtn1;

    void FormShow();
    void BitBtn1Click();

private:
    TForm1& main_;
};
