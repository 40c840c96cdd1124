// The web server's first set-up: the document root with a start page, the
// firewall entry, the first set of web-server settings and include files,
// php.ini for one of three security levels, and the server as the service
// "ApacheServer" or a plain process. Opened modally by the web-server
// group's set-up button; form key "apache_new".
#pragma once

#include <string>

#include "panel/dialogs/apache/php_security_level.h"
#include "panel/formkit/form.h"

class TForm1;

class TApacheNew : public formkit::Form {
public:
    TApacheNew(formkit::Application& app, TForm1& main);
    ~TApacheNew() override;

    formkit::Control& Label1;
    formkit::Control& Edit1;
    formkit::Control& Label4;
    formkit::Control& Edit3;
    formkit::Control& Label2;
    formkit::Control& ComboBox1;
    formkit::Control& sslcheckbox;
    formkit::Control& InstallAsServiceCheckBox;
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox3;
    formkit::Control& CheckBox2;
    formkit::Control& Button1;

    // How long the set-up waits for the service to appear and the server
    // to run.
    int StartWaitMs = 30000;

    void FormShow();
    void InstallAsServiceCheckBoxClick();
    void Button1Click();

private:
    // Ports checked before anything changes; false (after saying why)
    // stops the set-up.
    bool PortsUsable(int port);
    void StoreSettings(const std::wstring& docroot, const std::wstring& port);
    void WritePhpIni(const std::wstring& docroot);
    panel::PhpSecurityLevel SecurityLevel() const;
    bool StartServer();
    void MoveBy(int dy);
    void Restore();

    TForm1& main_;
};

// The text without one trailing backslash; others come back unchanged.
std::wstring StripTrailingBackslash(const std::wstring& text);
