// The one-click selection dialog: the catalogue of web applications from
// the download server, the target folder below the document root, the
// site's address and the database kind; its button checks the choice and
// hands the job to the installation window, whose first download it
// starts. Opened modally from the web server's "1-Click-Installation"
// entry; form key "one_click_install".
#pragma once

#include <random>
#include <string>

#include "panel/core/download/http_download.h"
#include "panel/core/one_click/catalogue.h"
#include "panel/formkit/form.h"

class TForm1;
class TOneClickToDo;

class TOneClickInstall : public formkit::Form {
public:
    TOneClickInstall(formkit::Application& app, TForm1& main);
    ~TOneClickInstall() override;

    formkit::Control& GroupBox1;
    formkit::Control& Label1;
    formkit::Control& ComboBox1;
    formkit::Control& Label2;
    formkit::Control& JvDirectoryEdit1;
    formkit::Control& Label3;
    formkit::Control& Edit1;
    formkit::Control& GroupBox2;
    formkit::Control& SQLite_Install;
    formkit::Control& MySQL_Install;
    formkit::Control& Button1;
    panel::HttpDownload httpget1;

    // The installation window; the registered one unless a test sets another.
    TOneClickToDo* ToDo = nullptr;

    // The chosen entry; dbname carries its random suffix, dbname_orig not.
    struct Selection {
        panel::CatalogueEntry entry;
        std::wstring dbname;
        std::wstring dbname_orig;
    };
    const Selection* Selected() const { return has_selection_ ? &selected_ : nullptr; }

    void FormShow();
    void httpget1DoneFile();
    void ComboBox1Change();
    void Button1Click();

private:
    void SetFieldsEnabled(bool enabled);
    TForm1& main_;
    std::mt19937 random_;
    panel::Catalogue catalogue_;
    Selection selected_;
    bool has_selection_ = false;
};

// Why a folder or address typed for an installation may not be used (it
// goes into the application's PHP files and the database); empty when fine.
std::wstring InstallTextProblem(const std::wstring& folder, const std::wstring& address);
