/*
 * Drives the form toolkit through real Win32 windows: forms from a dialog resource and forms built
 * in code receive clicks, texts and sent messages, and the tests read back control state, window
 * state and handler counters. Forms live on the stack of the test that needs them, while the
 * message hook, the queued calls and the colour scheme belong to the application object from
 * app(). A test that installs a hook or a scheme there clears it again before it ends. Timers,
 * modal forms and posted messages need a running message loop, entered through run_until,
 * show_modal or process_messages; sent messages and clicks take effect at once.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "panel/formkit/application.h"
#include "panel/formkit/color_scheme.h"
#include "panel/formkit/form.h"
#include "panel/formkit/message_box_capture.h"
#include "panel/formkit/popup_menu.h"
#include "panel/formkit/timer.h"
#include "panel/formkit/tray_icon.h"
#include "tests/panel/formkit/formkit_test_ids.h"
#include "tests/panel/panel_test_support.h"

using formkit::Control;
using formkit::ControlKind;
using formkit::Form;
using paneltest::app;

namespace {

// A form from the dialog resource, written as a panel form is.
class TSample : public Form {
public:
    // The base form is built first, so control() can already resolve the names when the reference
    // members are initialised. ComboBox1 is in the table but has no member; its test looks it up
    // by name.
    explicit TSample(formkit::Application& a)
        : Form(a, MAKEINTRESOURCEW(IDD_SAMPLE),
               {{L"Edit1", IDC_EDIT1}, {L"CheckBox1", IDC_CHECKBOX1}, {L"Button1", IDC_BUTTON1},
                {L"Label1", IDC_LABEL1}, {L"Button2", IDC_BUTTON2}, {L"ComboBox1", IDC_COMBOBOX1},
                {L"RadioButton1", IDC_RADIO1}, {L"RadioButton2", IDC_RADIO2}}),
          Edit1(control(L"Edit1")),
          CheckBox1(control(L"CheckBox1")),
          Button1(control(L"Button1")),
          Label1(control(L"Label1")),
          Button2(control(L"Button2")),
          RadioButton1(control(L"RadioButton1")),
          RadioButton2(control(L"RadioButton2")) {
        // The handlers capture this, so a form has to stay at the address where it was built for
        // as long as its controls can fire.
        Button1.OnClick = [this] { Button1Click(); };
        Button2.OnClick = [this] { button2_presses++; };
        CheckBox1.OnClick = [this] { checkbox_clicks++; };
        Edit1.OnChange = [this] { edit_changes++; };
    }

    // Bound once during construction. Since control() throws for an unknown name, a misspelt one
    // fails there and not at first use.
    Control& Edit1;
    Control& CheckBox1;
    Control& Button1;
    Control& Label1;
    Control& Button2;
    Control& RadioButton1;
    Control& RadioButton2;
    // Raised only by the handlers set in the constructor, so a count shows whether a press or
    // change really reached its handler.
    int button2_presses = 0;
    int checkbox_clicks = 0;
    int edit_changes = 0;

    // Reads the field and the box at the moment of the press; later edits do not reach the label
    // until Button1 is pressed again. A ticked box gives green, a clear one red.
    void Button1Click() {
        Label1.set_text(Edit1.text());
        Label1.set_font_color(CheckBox1.checked() ? RGB(0, 128, 0) : RGB(255, 0, 0));
    }
};

TEST(FormKit, ResourceFormIsDrivenThroughItsNamedControls) {
    TSample form(app());
    EXPECT_EQ(form.caption(), L"Sample");
    EXPECT_EQ(form.Label1.kind(), ControlKind::Label);
    EXPECT_EQ(form.CheckBox1.kind(), ControlKind::CheckBox);

    // Umlauts, quotes and backslashes have to survive the way into the field and on to the label.
    // Setting the text from code raises OnChange too, exactly once.
    form.Edit1.set_text(L"Grüße \"C:\\htdocs\"");
    EXPECT_EQ(form.edit_changes, 1);
    EXPECT_TRUE(form.CheckBox1.click());
    EXPECT_TRUE(form.CheckBox1.checked());
    EXPECT_EQ(form.checkbox_clicks, 1);

    EXPECT_TRUE(form.Button1.click());
    EXPECT_EQ(form.Label1.text(), L"Grüße \"C:\\htdocs\"");
    EXPECT_EQ(form.Label1.font_color(), RGB(0, 128, 0));

    // Clearing the box alone leaves the label green; the second press of Button1 is what turns it
    // red.
    form.CheckBox1.click();
    form.Button1.click();
    EXPECT_FALSE(form.CheckBox1.checked());
    EXPECT_EQ(form.Label1.font_color(), RGB(255, 0, 0));
}

TEST(FormKit, DisabledOrHiddenControlsCannotBePressed) {
    TSample form(app());
    // Refused with no set_enabled call before it, so the dialog resource has to define Button2 as
    // disabled.
    EXPECT_FALSE(form.Button2.click());
    form.Button2.set_enabled(true);
    // Now enabled but hidden, which separates the second reason for refusal from the first.
    form.Button2.set_visible(false);
    EXPECT_FALSE(form.Button2.click());
    form.Button2.set_visible(true);
    EXPECT_TRUE(form.Button2.click());
    // Of three clicks only the last got through, so a refused click must not run the handler
    // either.
    EXPECT_EQ(form.button2_presses, 1);
}

TEST(FormKit, RadioButtonPressClearsTheOthersOfItsGroup) {
    TSample form(app());
    form.RadioButton1.click();
    EXPECT_TRUE(form.RadioButton1.checked());
    // TSample sets no handler on the radio buttons, so clearing the first one has to come from the
    // click itself.
    form.RadioButton2.click();
    EXPECT_TRUE(form.RadioButton2.checked());
    EXPECT_FALSE(form.RadioButton1.checked());
}

TEST(FormKit, ComboBoxItemsAndSelection) {
    TSample form(app());
    Control& combo = form.control(L"ComboBox1");
    // Gives clear_items something to remove. If it stayed, the count would be 3 and index 1 would
    // be the first real item.
    combo.add_item(L"stale");
    combo.clear_items();
    for (const wchar_t* item : {L"Produktivbetrieb", L"Entwicklermodus"}) combo.add_item(item);
    combo.set_item_index(1);
    EXPECT_EQ(combo.item_count(), 2);
    EXPECT_EQ(combo.item(0), L"Produktivbetrieb");
    EXPECT_EQ(combo.item_index(), 1);
}

TEST(FormKit, ResourceWithoutANamedControlIsRefused) {
    // Two different failures: the dialog exists but has no control with this id, then no dialog
    // has the id 999. The empty name table in the second leaves the missing dialog as the only
    // cause.
    EXPECT_THROW(Form(app(), MAKEINTRESOURCEW(IDD_SAMPLE), {{L"Button9", 4711}}), std::logic_error);
    EXPECT_THROW(Form(app(), MAKEINTRESOURCEW(999), {}), std::runtime_error);
}

TEST(FormKit, CodeFormTakesPixelLayoutAndContainers) {
    Form form(app(), L"Vantora", 552, 500);
    RECT client;
    GetClientRect(form.handle(), &client);
    // The size passed to the constructor is the client area without frame and caption. A client
    // rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, 552);
    EXPECT_EQ(client.bottom, 500);

    Control& group = form.add_control(ControlKind::GroupBox, L"GroupBox1", L"Apache und PHP", 0, 41, 552, 81);
    // The position given is relative to the group box, but left() and top() answer in form
    // coordinates: 41 + 48 = 89 for the top, 0 + 160 = 160 for the left.
    Control& label = form.add_control(ControlKind::Label, L"Label1", L"Nicht eingerichtet", 160, 48, 115, 16, &group);
    EXPECT_EQ(label.left(), 160);
    EXPECT_EQ(label.top(), 89);
    label.set_left(150);
    EXPECT_EQ(label.left(), 150);
    // Names are unique across the whole form: the first Label1 sits inside the group box, this one
    // would sit outside it.
    EXPECT_THROW(form.add_control(ControlKind::Label, L"Label1", L"", 0, 0, 1, 1), std::logic_error);
    EXPECT_THROW(form.control(L"Label2"), std::logic_error);

    Control& list = form.add_control(ControlKind::ListView, L"ListView1", L"", 0, 200, 300, 100);
    list.add_column(L"Software", 100);
    list.add_column(L"Version", 80);
    // Columns count from 0, so only the second caption changes.
    list.set_column_caption(1, L"Ihre Version");
    EXPECT_EQ(list.column_caption(0), L"Software");
    EXPECT_EQ(list.column_caption(1), L"Ihre Version");
}

TEST(FormKit, ShowModalEndsWithTheResultOfThePressedButton) {
    // Exists only to be disabled while the dialog is modal.
    Form other(app(), L"Other", 100, 100);
    TSample dialog(app());
    dialog.Button1.ModalResult = formkit::mrOk;

    // Starts as true, so a false afterwards proves that the queued call ran and found the other
    // window disabled.
    bool other_enabled_meanwhile = true;
    // Queued beforehand because show_modal does not return until the dialog ends; its loop runs
    // the call. The locals captured by reference are still alive then.
    app().queue_call([&] {
        other_enabled_meanwhile = IsWindowEnabled(other.handle()) != FALSE;
        dialog.Button1.click();
    });
    EXPECT_EQ(dialog.show_modal(), formkit::mrOk);
    EXPECT_FALSE(other_enabled_meanwhile);
    EXPECT_TRUE(IsWindowEnabled(other.handle()));
    EXPECT_FALSE(dialog.visible());

    // The close box ends a modal form with mrCancel.
    app().queue_call([&] { dialog.send(WM_CLOSE, 0, 0); });
    // The same object is shown a second time, so the mrOk of the first run must not linger as the
    // result.
    EXPECT_EQ(dialog.show_modal(), formkit::mrCancel);
}

TEST(FormKit, ShowRunsOnShowEachTimeTheFormAppears) {
    Form form(app(), L"Shown", 100, 100);
    int shows = 0;
    form.OnShow = [&] { shows++; };
    form.show();
    form.hide();
    form.show();
    EXPECT_EQ(shows, 2);
    form.hide();
}

TEST(FormKit, HandlerErrorIsShownAndEndsOnlyThatHandler) {
    // Has to exist before the failing click, because the error is reported in a message box and a
    // real one would wait for somebody to answer it.
    formkit::MessageBoxCapture boxes(app());
    TSample form(app());
    // Replaces the handler from the constructor. The click still returns true, since that reports
    // the press and not the success of the handler.
    form.Button1.OnClick = [] { throw std::runtime_error("no such table: general"); };
    EXPECT_TRUE(form.Button1.click());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, L"no such table: general");
    EXPECT_TRUE(boxes.shown[0].flags & MB_ICONERROR);

    // Answers come from the list, IDOK once it is used up.
    formkit::MessageBoxCapture answers(app(), {IDNO});
    // Takes the only listed answer, IDNO; the next box finds the list empty and gets IDOK. Both
    // land in the newer capture although the first one still exists.
    EXPECT_EQ(app().message_box(L"Restart?", L"Vantora", MB_YESNO), IDNO);
    EXPECT_EQ(app().message_box(L"Done", L"Vantora", MB_OK), IDOK);
    EXPECT_EQ(answers.shown.size(), 2u);
}

TEST(FormKit, TimerFiresFromTheLoopOnlyWhileEnabled) {
    Form form(app(), L"Timers", 100, 100);
    formkit::Timer timer(form, 20, true);
    int ticks = 0;
    timer.OnTimer = [&] { ticks++; };
    DWORD start = GetTickCount();
    // The limit of 5000 ms turns a dead timer into a failed check instead of a hang. The unsigned
    // subtraction stays right when the tick count wraps to 0.
    app().run_until([&] { return ticks >= 2 || GetTickCount() - start > 5000; });
    EXPECT_GE(ticks, 2);

    timer.set_enabled(false);
    int seen = ticks;
    // Keeps the loop running for 150 ms, room for about seven ticks of 20 ms, so a disabled timer
    // that still fired would be noticed.
    formkit::Timer guard(form, 150, true);
    bool waited = false;
    guard.OnTimer = [&] { waited = true; };
    app().run_until([&] { return waited; });
    EXPECT_EQ(ticks, seen);
}

TEST(FormKit, MessageHookSeesPostedMessagesAndCanDropThem) {
    std::vector<WPARAM> seen;
    app().OnMessage = [&](MSG& msg, bool& handled) {
        if (msg.message == WM_APP + 40) {
            seen.push_back(msg.wParam);
            // Marks only the message with wParam 1 as handled; 99 is seen and then goes its normal
            // way.
            handled = msg.wParam == 1;
        }
    };
    PostMessageW(app().handle(), WM_APP + 40, 99, 0);
    PostMessageW(app().handle(), WM_APP + 40, 1, 0);
    app().process_messages();
    // The hook refers to the local vector, so it has to go before this test returns; a later loop
    // would otherwise write into a dead object.
    app().OnMessage = nullptr;
    EXPECT_EQ(seen, (std::vector<WPARAM>{99, 1}));
}

TEST(FormKit, ColourSchemesColourControlsAndLabelsKeepTheirOwnColour) {
    ASSERT_NE(formkit::find_color_scheme(L"Carbon"), nullptr);
    ASSERT_NE(formkit::find_color_scheme(L"Aqua Light Slate"), nullptr);
    EXPECT_EQ(formkit::find_color_scheme(L"Elegant Grey"), nullptr);

    TSample form(app());
    HWND plain = form.CheckBox1.handle();
    HWND label = form.Label1.handle();
    form.Label1.set_font_color(RGB(0, 0, 255));
    HDC dc = GetDC(form.handle());

    // An unlikely colour is put in first, so the next check can pass only if the form sets the
    // text colour itself.
    SetTextColor(dc, RGB(1, 2, 3));
    form.send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(plain));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT)) << "the system look";

    const formkit::ColorScheme* carbon = formkit::find_color_scheme(L"Carbon");
    app().set_color_scheme(carbon);
    // The answer to this message is the background brush, so 0 would mean that the scheme supplies
    // none. Windows sends it for check boxes as well as for labels.
    EXPECT_NE(form.send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(plain)), 0);
    EXPECT_EQ(GetTextColor(dc), carbon->text);
    form.send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    form.send(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(form.Edit1.handle()));
    EXPECT_EQ(GetBkColor(dc), carbon->edit_back);
    // The scheme applies to the whole application, so leaving it set would change the colours
    // later tests see.
    app().set_color_scheme(nullptr);
    ReleaseDC(form.handle(), dc);
}

TEST(FormKit, TrayIconEventsReachTheirHandlersThroughTheForm) {
    Form form(app(), L"Tray", 100, 100);
    formkit::TrayIcon tray(form);
    tray.set_hint(L"Vantora");
    tray.set_visible(true);
    int clicks = 0, double_clicks = 0;
    tray.OnClick = [&] { clicks++; };
    tray.OnDblClick = [&] { double_clicks++; };
    // Plays the part of the shell: wParam carries the icon id, lParam the mouse message. The mouse
    // move below must raise neither counter.
    form.send(formkit::TrayIcon::kNotifyMessage, 1, WM_LBUTTONUP);
    form.send(formkit::TrayIcon::kNotifyMessage, 1, WM_LBUTTONDBLCLK);
    form.send(formkit::TrayIcon::kNotifyMessage, 1, WM_MOUSEMOVE);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(double_clicks, 1);
}

TEST(FormKit, ClosingAFormThatIsNeitherMainNorModalHidesIt) {
    Form form(app(), L"Log", 100, 100);
    int closes = 0;
    form.OnClose = [&] { closes++; };
    form.show();
    // Closing runs OnClose once and hides the window, but must not end the application as closing
    // a main form could.
    form.send(WM_CLOSE, 0, 0);
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(app().terminated());
}

TEST(FormKit, PopupMenuItemsAreFoundByNameAtAnyDepth) {
    Form form(app(), L"Menus", 100, 100);
    formkit::PopupMenu menu(form, L"ApacheConfigPopup");
    int chosen = 0;
    // add() returns the new item, so its handler can be attached in the same statement.
    menu.add(L"localhostffnen1", L"localhost öffnen").OnClick = [&] { chosen = 1; };
    menu.add(L"N1", L"-");
    formkit::MenuItem& php = menu.add(L"PHP1", L"&PHP");
    php.add(L"Einstellungen2", L"Einstellungen").OnClick = [&] { chosen = 2; };

    // The item lies one level down under PHP1, yet its bare name is enough.
    EXPECT_TRUE(menu.choose(L"Einstellungen2"));
    EXPECT_EQ(chosen, 2);
    // item() still finds a hidden entry, but choose() refuses it and its handler does not run, so
    // chosen stays 2. An unknown name makes item() throw.
    menu.item(L"localhostffnen1").set_visible(false);
    EXPECT_FALSE(menu.choose(L"localhostffnen1"));
    EXPECT_EQ(chosen, 2);
    EXPECT_THROW(menu.item(L"Beenden1"), std::logic_error);
}

}  // namespace
