// A new virtual host: one row of table vhost with the defaults of a new
// host, the include files rewritten and the host manager's list refilled.
// Opened modally by the manager's "Neuer vHost"; form key
// "apache_vhost_new".
#pragma once

#include <functional>

#include "panel/formkit/form.h"

class TForm1;

class TApacheVhostNew : public formkit::Form {
public:
    TApacheVhostNew(formkit::Application& app, TForm1& main);
    ~TApacheVhostNew() override;

    formkit::Control& CheckBox1;
    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet2;
    formkit::Control& Label1;
    formkit::Control& hostip;
    formkit::Control& Label2;
    formkit::Control& port;
    formkit::Control& Label3;
    formkit::Control& servername;
    formkit::Control& Label4;
    formkit::Control& serveralias;
    formkit::Control& Label5;
    formkit::Control& docroot;
    formkit::Control& Label6;
    formkit::Control& Edit5;
    formkit::Control& Label7;
    formkit::Control& Edit6;
    formkit::Control& Label8;
    formkit::Control& Edit1;
    formkit::Control& Button2;
    formkit::Control& Options;
    formkit::Control& AllowOverride;
    formkit::Control& Button1;

    // Set by the host manager: runs after a host was added.
    std::function<void()> OnAdded;

    void FormShow();
    void CheckBox1Click();
    void Button1Click();

private:
    TForm1& main_;
};

// Stores apache_settings.vhost_count: the rows of vhost now.
void StoreVhostCount(TForm1& main);
