// The basic settings dialog: the panel's own preferences (start with
// Windows, update check, default virtual hosts, help hints, the proxy of the
// panel's downloads, the visual style). Opened modally from the main
// window's options menu; form key "basic_settings".
#pragma once

#include <string>

#include "panel/formkit/form.h"

class TForm1;

class TBasicSettings : public formkit::Form {
public:
    TBasicSettings(formkit::Application& app, TForm1& main);
    ~TBasicSettings() override;

    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet2;
    formkit::Control& TabSheet3;
    // Basis
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox2;
    formkit::Control& CheckBox3;
    formkit::Control& CheckBox4;
    formkit::Control& CheckBox5;
    formkit::Control& Label5;
    formkit::Control& Edit1;
    formkit::Control& Label4;
    // Proxy
    formkit::Control& RadioButton1;
    formkit::Control& RadioButton2;
    formkit::Control& RadioButton3;
    formkit::Control& Label1;
    formkit::Control& proxyhost;
    formkit::Control& Label2;
    formkit::Control& proxyport;
    // Theme
    formkit::Control& Label3;
    formkit::Control& ComboBox1;
    formkit::Control& Label6;
    formkit::Control& Button1;
    formkit::Control& Button2;

    // The scheduled task in Task Scheduler's root folder that starts the
    // panel, elevated, when an administrator logs on (logon_task.h: Windows
    // skips an elevated program in the Run keys).
    std::wstring TaskName = L"Vantora";
    // The task's command: the executable's full path, quoted (a path with a
    // blank would otherwise start another program, or none).
    std::wstring AutostartCommand() const;

    void FormShow();
    void CheckBox2Click();
    void Button1Click();
    void Button2Click();

private:
    TForm1& main_;
};

extern TBasicSettings* BasicSettings;
