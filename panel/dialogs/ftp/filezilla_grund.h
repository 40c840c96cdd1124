// The FTP server's server-wide settings: port, user count, time-outs,
// welcome message, address bindings and filter, speed limits, logging, FXP
// and automatic banning, the 21 "Settings" items of its settings file.
// Opened modally from the FTP group's menu; form key "filezilla_grund".
#pragma once

#include "panel/formkit/form.h"

class TForm1;

class TFileZillaGrund : public formkit::Form {
public:
    TFileZillaGrund(formkit::Application& app, TForm1& main);
    ~TFileZillaGrund() override;

    formkit::Control& JvPageControl1;
    formkit::Control& TabSheet1;
    formkit::Control& TabSheet2;
    formkit::Control& TabSheet3;
    formkit::Control& TabSheet4;
    formkit::Control& TabSheet5;
    // Basis
    formkit::Control& Label4;
    formkit::Control& Edit1;
    formkit::Control& Label1;
    formkit::Control& Edit2;
    formkit::Control& Label2;
    formkit::Control& Edit4;
    formkit::Control& Label3;
    formkit::Control& Edit3;
    formkit::Control& Label5;
    formkit::Control& Edit5;
    formkit::Control& Label6;
    formkit::Control& Memo1;
    // Netzwerk
    formkit::Control& Label7;
    formkit::Control& Memo2;
    formkit::Control& Label8;
    formkit::Control& Memo3;
    // Limits
    formkit::Control& GroupBox6;
    formkit::Control& RadioButton3;
    formkit::Control& RadioButton4;
    formkit::Control& Edit7;
    formkit::Control& Label9;
    formkit::Control& GroupBox7;
    formkit::Control& RadioButton5;
    formkit::Control& RadioButton6;
    formkit::Control& Edit8;
    formkit::Control& Label11;
    // Logs
    formkit::Control& CheckBox1;
    formkit::Control& CheckBox4;
    formkit::Control& Edit6;
    formkit::Control& Label10;
    formkit::Control& RadioButton1;
    formkit::Control& RadioButton2;
    formkit::Control& CheckBox3;
    formkit::Control& Edit11;
    // Sonstiges
    formkit::Control& GroupBox8;
    formkit::Control& CheckBox2;
    formkit::Control& CheckBox5;
    formkit::Control& GroupBox9;
    formkit::Control& CheckBox6;
    formkit::Control& Edit9;
    formkit::Control& Label13;
    formkit::Control& Label14;
    formkit::Control& Edit10;
    formkit::Control& Label15;

    formkit::Control& Button1;
    formkit::Control& Button2;

    void FormShow();
    // False (after saying why) when the file cannot be used; saving is then
    // refused, so a damaged or foreign file is never written over.
    bool LoadSettings();
    void Button1Click();

private:
    TForm1& main_;
};
