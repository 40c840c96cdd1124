// Imports several SQL scripts, each into the database named after its
// file. Opened modally from the database menu; form key
// "mysql_database_multi_import".
#pragma once

#include <string>
#include <vector>

#include "panel/formkit/form.h"

class TForm1;

class TMySQLDatabaseMultiImport : public formkit::Form {
public:
    TMySQLDatabaseMultiImport(formkit::Application& app, TForm1& main);
    ~TMySQLDatabaseMultiImport() override;

    formkit::Control& ListBox1;
    formkit::Control& Button1;
    formkit::Control& CheckBox1;
    formkit::Control& BitBtn1;
    formkit::Control& Button2;

    void FormShow();
    // Adds the files chosen in the open dialog (full paths).
    void AddFiles(const std::vector<std::wstring>& paths);
    void Button1Click();
    void BitBtn1Click();

private:
    TForm1& main_;
};
