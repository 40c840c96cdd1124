#include "panel/core/main_window/tform1.h"

#include "panel/formkit/application.h"

using formkit::ControlKind;

TForm1* Form1 = nullptr;
std::wstring LangCode = L"en";

namespace {

constexpr COLORREF kNotSetUpBlue = RGB(0, 0, 255);

}  // namespace

// Layout in pixels: a 41-pixel header, the four server groups stacked in a
// 344-pixel band, then the log above a 23-pixel link strip.
TForm1::TForm1(formkit::Application& app, std::wstring folder)
    : formkit::Form(app, L"Vantora", 552, 500),
      Panel1(add_control(ControlKind::Panel, L"Panel1", L"", 0, 0, 552, 41)),
      JvArrowButton1(add_control(ControlKind::Button, L"JvArrowButton1", L"Konfiguration", 398, 10, 89, 25)),
      JvArrowButton2(add_control(ControlKind::Button, L"JvArrowButton2", L"Tools", 322, 10, 63, 25)),
      JvArrowButton3(add_control(ControlKind::Button, L"JvArrowButton3", L"?", 501, 10, 43, 25)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"Apache und PHP", 0, 41, 552, 81)),
      GroupBox4(add_control(ControlKind::GroupBox, L"GroupBox4", L"MySQL-Server", 0, 122, 552, 80)),
      GroupBox3(add_control(ControlKind::GroupBox, L"GroupBox3", L"Filezilla FTP-Server", 0, 202, 552, 82)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Tolvane/32 Mail-Server", 0, 284, 552, 88)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox4)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox3)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox2)),
      ApacheCreateButton(add_control(ControlKind::Button, L"ApacheCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox1)),
      MySQLCreateButton(add_control(ControlKind::Button, L"MySQLCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox4)),
      FilezillaCreateButton(add_control(ControlKind::Button, L"FilezillaCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox3)),
      MailCreateButton(add_control(ControlKind::Button, L"MailCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox2)),
      ApacheStartButton(add_control(ControlKind::Button, L"ApacheStartButton", L"Start", 417, 32, 113, 33, &GroupBox1)),
      MySQLStartButton(add_control(ControlKind::Button, L"MySQLStartButton", L"Start", 417, 32, 113, 33, &GroupBox4)),
      FileZillaStartButton(add_control(ControlKind::Button, L"FileZillaStartButton", L"Start", 417, 32, 113, 33, &GroupBox3)),
      MailStartButton(add_control(ControlKind::Button, L"MailStartButton", L"Start", 417, 32, 113, 33, &GroupBox2)),
      Memo1(add_control(ControlKind::Memo, L"Memo1", L"Vantora is ready.\r\n   ", 0, 385, 552, 92)),
      Panel4(add_control(ControlKind::Panel, L"Panel4", L"", 0, 477, 552, 23)),
      AppRestartTimer(*this, 500, false),
      ZQuery1(ZConnection1),
      ProgramFolder(std::move(folder)) {
    for (formkit::Control* status : {&Label1, &Label4, &Label3, &Label2}) {
        status->set_font(L"Tahoma", 10, true);
        status->set_font_color(kNotSetUpBlue);
    }
    JvArrowButton2.set_visible(false);
    center_on_screen();

    // The main form from the start: a hand-off message handled while the
    // creation step waits for messages must end the program.
    app.set_main_form(this);
    OnShow = [this] { FormShow(); };
    AppRestartTimer.OnTimer = [this] { AppRestartTimerTimer(); };
    app.OnMessage = [this](MSG& msg, bool& handled) { ApplicationEvents1Message(msg, handled); };
    // As the framework does, an error in the creation step is shown in an
    // error box and ends the step; the window still comes up.
    app.run_handler([this] { FormCreate(); });
}

TForm1::~TForm1() {
    app().OnMessage = nullptr;
    app().OnMinimize = nullptr;
}
