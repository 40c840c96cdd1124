// Changes the Windows account a server's service runs under: the quick fix
// makes the restricted local account "vantora" (outside the Users group,
// hidden from the logon screen, allowed to log on as a service, with modify
// rights on the server's data folder) and gives it the service; an expert
// may name an account of their own; the reset returns the service to
// LocalSystem. Opened modally from the groups' menus with
// TForm1::ServiceToChange set; form key "change_service_user".
#pragma once

#include <string>

#include "panel/formkit/form.h"

class TForm1;

class TChangeServiceUser : public formkit::Form {
public:
    TChangeServiceUser(formkit::Application& app, TForm1& main);
    ~TChangeServiceUser() override;

    formkit::Control& Label1;
    formkit::Control& Label2;
    formkit::Control& GroupBox2;  // "QuickFix"
    formkit::Control& Button5;
    formkit::Control& Button6;
    formkit::Control& GroupBox1;  // "Für Experten"
    formkit::Control& Label3;
    formkit::Control& Combobox1;
    formkit::Control& Label4;
    formkit::Control& Edit1;
    formkit::Control& Button3;
    formkit::Control& Button2;

    void FormShow();
    void Button5Click();  // quick fix
    void Button3Click();  // the typed account
    void Button6Click();  // reset

    // The data folder whose rights the service's account gets; empty for
    // the services that have none.
    std::wstring DataFolder();

private:
    void OfferRestart();
    // Shows what failed; false when status is an error.
    bool Check(unsigned long status, const wchar_t* step);

    TForm1& main_;
};

// Asked during the reset: whether the restricted account goes as well.
// Form key "change_service_user_frage".
class TChangeServiceUserFrage : public formkit::Form {
public:
    TChangeServiceUserFrage(formkit::Application& app, TForm1& main);
    ~TChangeServiceUserFrage() override;

    formkit::Control& Label1;
    formkit::Control& Button1;
    formkit::Control& Button2;

    void FormShow();
    void Button2Click();

private:
    TForm1& main_;
};
