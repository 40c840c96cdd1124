// The web server's base settings after its set-up: document root, port,
// server name, directory directives, loopback only, the service's start
// type, logs, error pages, worker tuning, extra directives and SSL. Saving
// stores them, rewrites the include files and offers to restart a running
// web server. Opened modally from the web-server menu; form key
// "apache_grund".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TApacheGrund : public formkit::Form {
public:
    TApacheGrund(formkit::Application& app, TForm1& main);
    ~TApacheGrund() override;

    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet2;
    formkit::Control& TabSheet3;
    formkit::Control& TabSheet4;
    formkit::Control& TabSheet6;
    formkit::Control& TabSheet5;
    formkit::Control& Label1;
    formkit::Control& docroot;
    formkit::Control& Label4;
    formkit::Control& port;
    formkit::Control& Label13;
    formkit::Control& servername;
    formkit::Control& Label15;
    formkit::Control& AllowOverride;
    formkit::Control& Label9;
    formkit::Control& Options;
    formkit::Control& InstallAsServiceCheckBox;
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox3;
    formkit::Control& GroupBox2;
    formkit::Control& Label3;
    formkit::Control& AccessLogEdit;
    formkit::Control& Label7;
    formkit::Control& ComboBox1;
    formkit::Control& GroupBox3;
    formkit::Control& Label6;
    formkit::Control& ErrorLogEdit;
    formkit::Control& Label5;
    formkit::Control& ComboBox2;
    formkit::Control& Label8;
    formkit::Control& Checkbox404;
    formkit::Control& FileName404;
    formkit::Control& Label10;
    formkit::Control& CheckBox401;
    formkit::Control& FileName401;
    formkit::Control& Label12;
    formkit::Control& CheckBox403;
    formkit::Control& FileName403;
    formkit::Control& Label14;
    formkit::Control& CheckBox500;
    formkit::Control& FileName500;
    formkit::Control& Label17;
    formkit::Control& ThreadsPerChild;
    formkit::Control& Label18;
    formkit::Control& MaxRequestsPerChild;
    formkit::Control& KeepAliveOn;
    formkit::Control& Label19;
    formkit::Control& KeepAliveDelay;
    formkit::Control& Label23;
    formkit::Control& weitere;
    formkit::Control& Label22;
    formkit::Control& weitere_ssl;
    formkit::Control& sslcheckbox;
    formkit::Control& Label21;
    formkit::Control& sslport;
    formkit::Control& Label16;
    formkit::Control& ssl_cert;
    formkit::Control& Label20;
    formkit::Control& ssl_key;
    formkit::Control& Label26;
    formkit::Control& ssl_chain;
    formkit::Control& Button2;
    formkit::Control& Button1;
    formkit::Control& Button3;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void ReadApacheStartMode();
    void WriteApacheStartMode();

private:
    // Ports checked before anything is stored; false after saying why.
    bool PortsUsable();

    TForm1& main_;
};
