/*
 * Shows the result of a finished installation. The caller first sets TUrl and the link's text and
 * calls ShowLogin, then shows the dialog; closing it blanks the login again. The object outlives
 * each showing, so every installation has to fill it anew.
 */
#include "panel/dialogs/one_click/one_click_install_fertig.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/translation/translate_form.h"

using formkit::ControlKind;

namespace {

// Modeless, because the installation window shows this dialog and then closes itself; a modal one
// would hold up that close until the user had pressed OK.
panel::DialogRegistration registration{L"OneClickInstallFertig",
                                       [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TOneClickInstallFertig>(app, main);
                                       },
                                       panel::DialogMode::Modeless};

}  // namespace

TOneClickInstallFertig::TOneClickInstallFertig(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"1-Click Installation", 420, 270),
      Label1(add_control(ControlKind::Label, L"Label1", L"Installation abgeschlossen!", 12, 12, 396, 18)),
      Label2(add_control(ControlKind::Label, L"Label2",
                         L"Die 1-Click-Installation wurde beendet. Sie k\u00f6nnen die Seite nun unter:", 12, 40, 396,
                         16)),
      Label6(add_control(ControlKind::Label, L"Label6", L"", 12, 64, 396, 16)),
      Label3(add_control(ControlKind::Label, L"Label3", L"aufrufen und nutzen.", 12, 88, 396, 16)),
      Label10(add_control(ControlKind::Label, L"Label10",
                          L"Ihre Anmeldung als Administrator (wird nur jetzt angezeigt):", 12, 116, 396, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 12, 136, 396, 22)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Achtung!", 12, 166, 396, 16)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Bitte \u00e4ndern Sie das Kennwort des Administrators", 12,
                         184, 396, 16)),
      Label7(add_control(ControlKind::Label, L"Label7", L"der Anwendung sofort nach der ersten Anmeldung,", 12, 202,
                         396, 16)),
      Label8(add_control(ControlKind::Label, L"Label8", L"sofern sie eines vorgibt.", 12, 220, 396, 16)),
      Button1(add_control(ControlKind::Button, L"Button1", L"OK", 328, 238, 80, 25)),
      main_(main) {
    Label1.set_font(L"Tahoma", 10, true);
    Label6.set_font_color(RGB(0, 0, 255));
    Label6.set_font(L"Tahoma", 8, false, true);
    Label6.set_hand_cursor(true);
    Label4.set_font(L"Tahoma", 8, true);
    // Sent directly to the edit's window, which add_control has already created by this point.
    // Unlike a disabled field, a read-only one still lets its text be selected.
    SendMessageW(Edit1.handle(), EM_SETREADONLY, TRUE, 0);
    // Starts with an empty login and the four request lines hidden.
    ShowLogin(L"", L"", true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"one_click_install_fertig", *this);
    OnShow = [this] { FormShow(); };
    Label6.OnClick = [this] { Label6Click(); };
    Button1.OnClick = [this] { close(); };
    // The password exists only on the screen: gone once the dialog is.
    OnClose = [this] { ShowLogin(L"", L"", true); };
}

TOneClickInstallFertig::~TOneClickInstallFertig() { panel::ForgetTranslatedForm(*this); }

// "admin", "k3Fp" and true give "admin / k3Fp" without the request to change it; false shows
// Label4, Label5, Label7 and Label8 as well. An empty name blanks the field whatever the password
// is, which is how the dialog is cleared.
void TOneClickInstallFertig::ShowLogin(const std::wstring& name, const std::wstring& password, bool made_here) {
    Edit1.set_text(name.empty() ? std::wstring() : name + L" / " + password);
    for (formkit::Control* line : {&Label4, &Label5, &Label7, &Label8}) line->set_visible(!made_here);
}

// Opens TUrl, not the text of Label6, so a caller has to set both to the same address.
void TOneClickInstallFertig::Label6Click() { panel::ShellOpen(TUrl, L"", SW_SHOWNORMAL); }

void TOneClickInstallFertig::FormShow() { TranslateForm(L"one_click_install_fertig"); }
