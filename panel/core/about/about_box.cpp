/*
 * Builds the form completely in its constructor: the member initialisers create the controls, and
 * the body then gives them their styles and click handlers. The two link labels open a web address
 * through the shell, and OK closes the form. The handlers capture this, so they are valid only
 * while the form lives.
 */
#include "panel/core/about/about_box.h"

#include <windows.h>
#include <shellapi.h>

#include "panel/formkit/application.h"

using formkit::ControlKind;

TAboutBox* AboutBox = nullptr;

namespace {

// The shell starts the program registered for the address, normally the default browser; the
// application's window is the parent of any message it shows.
void open_site(const formkit::Application& app, const wchar_t* address) {
    ShellExecuteW(app.handle(), L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

TAboutBox::TAboutBox(formkit::Application& app)
    : formkit::Form(app, L"Info \u00fcber", 300, 190),
      ProgramIcon(add_control(ControlKind::Label, L"ProgramIcon", L"", 16, 16, 32, 32)),
      ProductName(add_control(ControlKind::Label, L"ProductName", L"Vantora", 64, 16, 220, 22)),
      Version(add_control(ControlKind::Label, L"Version", std::wstring(L"Version ") + kPanelVersion, 64, 42, 220, 16)),
      Credit(add_control(ControlKind::Label, L"Credit", L"Ein Produkt von", 64, 72, 90, 16)),
      Label1(add_control(ControlKind::Label, L"Label1", kMakerName, 156, 72, 130, 16)),
      Comments(add_control(ControlKind::Label, L"Comments", kProductSite, 64, 100, 226, 16)),
      OKButton(add_control(ControlKind::Button, L"OKButton", L"OK", 110, 150, 80, 25)) {
    // The logo: the program's icon.
    SetWindowLongW(ProgramIcon.handle(), GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_ICON);
    // STM_SETICON needs a static control with the SS_ICON style, hence the style change before it.
    // The icon belongs to the window class, so it is not destroyed here.
    HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(app.handle(), GCLP_HICON));
    SendMessageW(ProgramIcon.handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    ProductName.set_font(L"Tahoma", 12, true);
    for (formkit::Control* link : {&Label1, &Comments}) {
        link->set_font(L"Tahoma", 8, false, true);
        link->set_font_color(RGB(0, 0, 255));
        link->set_hand_cursor(true);
    }
    // The default button: Enter presses it.
    SetWindowLongW(OKButton.handle(), GWL_STYLE, GetWindowLongW(OKButton.handle(), GWL_STYLE) | BS_DEFPUSHBUTTON);
    // BS_DEFPUSHBUTTON only changes how the button is drawn; the default id set here is what
    // decides which button Enter presses, so both are needed.
    SendMessageW(handle(), DM_SETDEFID, static_cast<WPARAM>(OKButton.id()), 0);
    OKButton.ModalResult = formkit::mrOk;
    OKButton.OnClick = [this] { close(); };
    Comments.OnClick = [this] { CommentsClick(); };
    Label1.OnClick = [this] { Label1Click(); };
    center_on_screen();
}

void TAboutBox::CommentsClick() { open_site(app(), kProductSite); }

void TAboutBox::Label1Click() { open_site(app(), kMakerSite); }
