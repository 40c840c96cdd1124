// The main window's own behaviour: its menus, the tray icon, the add-on
// entries, the language switch and the status labels' width.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "panel/core/about/about_box.h"
#include "panel/core/basic_settings/basic_settings.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_state.h"
#include "panel/core/translation/translate_form.h"
#include "panel/formkit/application.h"

// The form's items are reached by name here, so a renamed menu item must be renamed in this
// routine too. The handlers capture the form itself and run later, on the click.
void TForm1::BindEvents() {
    JvArrowButton1.OnClick = [this] { PopupBelow(JvArrowButton1, OptionsPopupMenu1); };
    JvArrowButton2.OnClick = [this] { PopupBelow(JvArrowButton2, ToolsPopupMenu); };
    JvArrowButton3.OnClick = [this] { PopupBelow(JvArrowButton3, HelpPopup); };
    ApacheConfigButton.OnClick = [this] { PopupBelow(ApacheConfigButton, ApacheConfigPopup); };
    MySQLConfigButton.OnClick = [this] { PopupBelow(MySQLConfigButton, MySQLConfigPopup); };
    FileZillaConfigButton.OnClick = [this] { PopupBelow(FileZillaConfigButton, FileZillaConfigPopup); };
    MailConfigButton.OnClick = [this] { PopupBelow(MailConfigButton, TolvaneConfigPopup); };
    // The remove menu is placed by the start button, not by the drop-down part that was clicked,
    // so it lines up with the left edge of the whole pair.
    ApacheStartDrop.OnClick = [this] { PopupBelow(ApacheStartButton, ApacheEntfMenu); };
    MySQLStartDrop.OnClick = [this] { PopupBelow(MySQLStartButton, MySQLEntfMenu); };
    FileZillaStartDrop.OnClick = [this] { PopupBelow(FileZillaStartButton, FileZillaEntfMenu); };
    MailStartDrop.OnClick = [this] { PopupBelow(MailStartButton, MailEntfMenu); };

    OptionsPopupMenu1.item(L"English1").OnClick = [this] { English1Click(); };
    OptionsPopupMenu1.item(L"GermanDeutsch1").OnClick = [this] { GermanDeutsch1Click(); };
    // The dialog pointer is tested at the click, not while binding, so the menu can be bound
    // before the dialog exists; until then the item does nothing.
    OptionsPopupMenu1.item(L"Grundeinstellungen4").OnClick = [] {
        if (BasicSettings) BasicSettings->show_modal();
    };
    HelpPopup.item(L"ber1").OnClick = [] {
        if (AboutBox) AboutBox->show_modal();
    };

    // The sponsor strip: its address in the default browser.
    Panel4.OnClick = [] {
        ShellExecuteW(nullptr, L"open", kProductSite, nullptr, nullptr, SW_SHOWNORMAL);
    };
    TrayIcon1.OnClick = [this] { TrayIcon1Click(); };
    TrayIcon1.OnDblClick = [this] { TrayIcon1DblClick(); };
    TrayPopup.item(L"ffnen1").OnClick = [this] { ffnen1Click(); };
    TrayPopup.item(L"Beenden1").OnClick = [this] { Beenden1Click(); };
    // The tray's start and stop items do what their groups' buttons do.
    TrayPopup.item(L"Start1").OnClick = [this] { DoApacheStart(); };
    TrayPopup.item(L"Stop1").OnClick = [this] { DoApacheStop(); };
    // The digit in the item names picks the server: 1 is Apache, 2 MySQL, 3 FileZilla and 4
    // Tolvane.
    TrayPopup.item(L"Start2").OnClick = [this] { DoMySQLStart(); };
    TrayPopup.item(L"Stop2").OnClick = [this] { DoMySQLStop(); };
    TrayPopup.item(L"Start3").OnClick = [this] { DoFileZillaStart(); };
    TrayPopup.item(L"Stop3").OnClick = [this] { DoFileZillaStop(); };
    TrayPopup.item(L"Start4").OnClick = [this] { DoTolvaneStart(); };
    TrayPopup.item(L"Stop4").OnClick = [this] { DoTolvaneStop(); };
    BindCommands();
}

// GetWindowRect gives screen coordinates, and these go to the menu without conversion. A rectangle
// relative to the form would put the menu in the wrong place once the window is moved.
void TForm1::PopupBelow(formkit::Control& button, formkit::PopupMenu& menu) {
    RECT r;
    GetWindowRect(button.handle(), &r);
    menu.popup(r.left, r.bottom);
}

void TForm1::AppMinimize() {
    // Out of the task bar; the tray icon stays.
    hide();
    // The hint is fetched on each minimise, so it follows a language switch, and it has to be set
    // before the balloon is shown. The balloon appears only while firstrun_done is not "1"; the
    // line after it stores "1", so the next minimise stays quiet.
    TrayIcon1.BalloonHint = GetTranslatedString(L"tray_hint");
    if (GetSetting(L"general", L"firstrun_done") != L"1") TrayIcon1.show_balloon();
    UpdateSetting(L"general", L"firstrun_done", L"1");
}

// Showing the window again runs the show step: texts, groups, add-ons, proxy.
void TForm1::TrayIcon1Click() {
    show();
    // A window can be visible and still be minimised, so it is restored before being brought to
    // the front. The test keeps a maximised window from being shrunk by SW_RESTORE.
    if (IsIconic(handle())) ShowWindow(handle(), SW_RESTORE);
    SetForegroundWindow(handle());
}

void TForm1::TrayIcon1DblClick() { TrayIcon1Click(); }

void TForm1::ffnen1Click() { TrayIcon1Click(); }

void TForm1::Beenden1Click() { close(); }

void TForm1::ShowAddonButtons() {
    // Only the exact value "1" counts as installed; any other value hides the entry.
    auto installed = [this](const wchar_t* key) { return GetSetting(L"addons", key) == L"1"; };
    ApacheConfigPopup.item(L"Python1").set_visible(installed(L"python_install"));
    ApacheConfigPopup.item(L"Perl1").set_visible(installed(L"perl_install"));
    MySQLConfigPopup.item(L"MySQLWorkbench1").set_visible(installed(L"workbench_install"));
    // Read once for two uses: the header's tools button is shown or hidden together with the
    // browser entry of its menu.
    const bool browser = installed(L"sqlitebrowser_install");
    ToolsPopupMenu.item(L"SQLiteDatabaseBrowser1").set_visible(browser);
    JvArrowButton2.set_visible(browser);
}

// LangCode has to change before TranslateForm, because it selects the language files the texts
// come from. The choice is stored last, with the same code.
void TForm1::SwitchLanguage(const wchar_t* code) {
    LangCode = code;
    TranslateForm(L"main");
    UpdateSetting(L"general", L"lang", code);
}

void TForm1::English1Click() { SwitchLanguage(L"en"); }

void TForm1::GermanDeutsch1Click() { SwitchLanguage(L"de"); }

std::wstring TForm1::GetTranslatedString(const std::wstring& id) { return panel::TranslatedString(id); }

std::wstring TForm1::GetTranslatedHint(const std::wstring& id) { return panel::TranslatedHint(id); }

void TForm1::FitStatusLabels() {
    // Wide enough for every text a status label shows in this language, in
    // its own font, but never reaching into the start and stop buttons.
    constexpr int kRightmost = 417 - 8;
    for (formkit::Control* label : {&Label1, &Label4, &Label3, &Label2}) {
        // The widest text starts from this fixed progress text, and the loop then raises it with
        // the three state texts in the current language. A longer text shown in these labels has
        // to be measured here as well.
        int widest = label->text_width(L"Starte Server...");
        for (panel::ServerState state :
             {panel::ServerState::NotSetUp, panel::ServerState::Stopped, panel::ServerState::Running})
            widest = std::max(widest, label->text_width(GetTranslatedString(panel::StateTextId(state))));
        const RECT at = label->bounds();
        // With the limit at 409, a label at left 200 whose widest text is 150 gets 154, and one
        // whose text is 230 is cut to 209.
        const int width = std::min(widest + 4, kRightmost - static_cast<int>(at.left));
        // The minimum of 115 is applied last, so a text of 90 gives 115 and not 94. It outranks
        // the limit, which therefore holds for labels whose left edge is at 294 or less. Position
        // and height stay as they were.
        label->set_bounds(at.left, at.top, std::max(width, 115), at.bottom - at.top);
    }
}
