// The virtual-host manager: the hosts of table vhost (and, when the panel is
// set so, the main server's own hosts for display), an editor for the
// selected host, deleting and adding hosts; on closing after a change it
// offers to restart a running web server. Opened modally from the
// web-server menu; form key "apache_vhost_config".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TApacheVhostConfig : public formkit::Form {
public:
    TApacheVhostConfig(formkit::Application& app, TForm1& main);
    ~TApacheVhostConfig() override;

    formkit::Control& ListView1;
    formkit::Control& Button1;
    formkit::Control& Button2;
    formkit::Control& Button3;
    formkit::Control& PageControl1;
    formkit::Control& TabSheetEmpty;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet2;
    formkit::Control& TabSheet3;
    formkit::Control& TabSheet5;
    formkit::Control& TabSheet4;
    formkit::Control& TabSheet6;
    formkit::Control& Label1;
    formkit::Control& Label6;
    formkit::Control& HostIP;
    formkit::Control& Label4;
    formkit::Control& Port;
    formkit::Control& Label3;
    formkit::Control& servername;
    formkit::Control& Label7;
    formkit::Control& ServerAlias;
    formkit::Control& Label2;
    formkit::Control& docroot;
    formkit::Control& Label24;
    formkit::Control& AllowOverride;
    formkit::Control& Label25;
    formkit::Control& Options;
    formkit::Control& Label5;
    formkit::Control& Label8;
    formkit::Control& AccessLogEdit;
    formkit::Control& Label9;
    formkit::Control& ComboBox1;
    formkit::Control& Label10;
    formkit::Control& ErrorLogEdit;
    formkit::Control& Label11;
    formkit::Control& ComboBox2;
    formkit::Control& Checkbox404;
    formkit::Control& FileName404;
    formkit::Control& CheckBox401;
    formkit::Control& FileName401;
    formkit::Control& CheckBox403;
    formkit::Control& FileName403;
    formkit::Control& CheckBox500;
    formkit::Control& FileName500;
    formkit::Control& CheckBox1;
    formkit::Control& KeepAliveOn;
    formkit::Control& KeepAliveDelay;
    formkit::Control& ThreadsPerChild;
    formkit::Control& MaxRequestsPerChild;
    formkit::Control& Label23;
    formkit::Control& Memo1;
    formkit::Control& GroupBox1;
    formkit::Control& Edit5;
    formkit::Control& Edit6;
    formkit::Control& Edit1;
    formkit::Control& Button4;
    formkit::Control& GroupBox6;
    formkit::Control& Label27;

    int CurrentVhostId = 0;
    bool Changed = false;

    void FormShow();
    void GetList();
    void ListView1SelectItem();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();
    void FormClose();

private:
    void EnableEditing(bool host_row);
    void ShowEditingPages(bool shown);
    void ShowHost(int id);
    void ShowDefaultHost(bool ssl);

    TForm1& main_;
    bool current_ssl_ = false;  // the selected host is an SSL host
};
