/*
 * Carries the server-wide items of the FTP settings file into a dialog of five pages and back.
 * FormShow calls LoadSettings, whose result decides whether the save button can be used.
 * Button1Click loads the file a second time, sets the items from the controls, saves and closes.
 * Between the two only the controls hold the values, so the reading and the writing of an item
 * must agree on its name, its control and its codes.
 */
#include "panel/dialogs/ftp/filezilla_grund.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/ftp/ftp_settings_file.h"
#include "panel/formkit/application.h"

using formkit::Control;
using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"FileZillaGrund", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TFileZillaGrund>(app, main);
                                       }};

// Shown only when the file cannot be read.
constexpr wchar_t kWelcome[] = L"%v\r\nWillkommen auf diesem FTP-Server.";

// Turns a stored text into what a Windows multi-line edit needs, which breaks lines at CR LF: the
// lines "a" and "b" become "a\r\nb". The separator is added only once there is text before it.
std::wstring memo_text(const std::wstring& value) {
    std::wstring out;
    for (const std::wstring& line : ftp::SplitLines(value)) out += (out.empty() ? L"" : L"\r\n") + line;
    return out;
}

std::wstring flag(bool on) { return on ? L"1" : L"0"; }

// Sets both buttons, so the pair ends with exactly one on, whatever it showed before.
void choose(Control& on, Control& off) {
    on.set_checked(true);
    off.set_checked(false);
}

}  // namespace

// The page control is created before its sheets and the sheets before their controls, since each
// is passed on as a parent; the member order in the class has to keep this. The group boxes are
// only frames: the controls inside them are children of the sheet, with positions relative to the
// sheet. Without WS_GROUP the four radio buttons on TabSheet3 would therefore form a single group.
// The initial texts, such as port 21, are replaced as soon as a file is loaded.
TFileZillaGrund::TFileZillaGrund(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"FileZilla Einstellungen", 483, 389),
      JvPageControl1(add_control(ControlKind::PageControl, L"JvPageControl1", L"", 8, 8, 467, 338)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &JvPageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"Netzwerk", 0, 0, 0, 0, &JvPageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Limits", 0, 0, 0, 0, &JvPageControl1)),
      TabSheet4(add_control(ControlKind::TabSheet, L"TabSheet4", L"Logs", 0, 0, 0, 0, &JvPageControl1)),
      TabSheet5(add_control(ControlKind::TabSheet, L"TabSheet5", L"Sonstiges", 0, 0, 0, 0, &JvPageControl1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 10, 12, 190, 16, &TabSheet1)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"21", 205, 8, 80, 21, &TabSheet1)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Max. Nutzeranzahl:", 10, 40, 190, 16, &TabSheet1)),
      Edit2(add_control(ControlKind::Edit, L"Edit2", L"0", 205, 36, 80, 21, &TabSheet1)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Verbindungs-Timeout:", 10, 68, 190, 16, &TabSheet1)),
      Edit4(add_control(ControlKind::Edit, L"Edit4", L"120", 205, 64, 80, 21, &TabSheet1)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Kein Transfer Timeout:", 10, 96, 190, 16, &TabSheet1)),
      Edit3(add_control(ControlKind::Edit, L"Edit3", L"600", 205, 92, 80, 21, &TabSheet1)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Login Timeout:", 10, 124, 190, 16, &TabSheet1)),
      Edit5(add_control(ControlKind::Edit, L"Edit5", L"60", 205, 120, 80, 21, &TabSheet1)),
      Label6(add_control(ControlKind::Label, L"Label6", L"Begr\u00fc\u00dfungs-Text:", 10, 152, 150, 16, &TabSheet1)),
      Memo1(add_control(ControlKind::Memo, L"Memo1", kWelcome, 10, 170, 440, 128, &TabSheet1)),
      Label7(add_control(ControlKind::Label, L"Label7", L"Bind-IP(s):", 10, 10, 440, 16, &TabSheet2)),
      Memo2(add_control(ControlKind::Memo, L"Memo2", L"*", 10, 28, 440, 110, &TabSheet2)),
      Label8(add_control(ControlKind::Label, L"Label8", L"IP-Filter:", 10, 148, 440, 16, &TabSheet2)),
      Memo3(add_control(ControlKind::Memo, L"Memo3", L"", 10, 166, 440, 130, &TabSheet2)),
      GroupBox6(add_control(ControlKind::GroupBox, L"GroupBox6", L"Download Speed-Limit", 8, 6, 444, 84, &TabSheet3)),
      RadioButton3(add_control(ControlKind::RadioButton, L"RadioButton3", L"Kein Limit", 20, 28, 200, 17, &TabSheet3,
                               WS_GROUP)),
      RadioButton4(add_control(ControlKind::RadioButton, L"RadioButton4", L"Limitieren auf:", 20, 54, 124, 17, &TabSheet3)),
      Edit7(add_control(ControlKind::Edit, L"Edit7", L"", 150, 52, 70, 21, &TabSheet3, WS_GROUP)),
      Label9(add_control(ControlKind::Label, L"Label9", L"KB/s", 226, 56, 40, 16, &TabSheet3)),
      GroupBox7(add_control(ControlKind::GroupBox, L"GroupBox7", L"Upload Speed-Limit", 8, 100, 444, 84, &TabSheet3)),
      RadioButton5(add_control(ControlKind::RadioButton, L"RadioButton5", L"Kein Limit", 20, 122, 200, 17, &TabSheet3,
                               WS_GROUP)),
      RadioButton6(
          add_control(ControlKind::RadioButton, L"RadioButton6", L"Limitieren auf:", 20, 148, 124, 17, &TabSheet3)),
      Edit8(add_control(ControlKind::Edit, L"Edit8", L"", 150, 146, 70, 21, &TabSheet3, WS_GROUP)),
      Label11(add_control(ControlKind::Label, L"Label11", L"KB/s", 226, 150, 40, 16, &TabSheet3)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Logfile aktivieren", 10, 10, 300, 17, &TabSheet4)),
      CheckBox4(add_control(ControlKind::CheckBox, L"CheckBox4", L"Logfile auf ", 10, 40, 100, 17, &TabSheet4)),
      Edit6(add_control(ControlKind::Edit, L"Edit6", L"", 114, 38, 70, 21, &TabSheet4)),
      Label10(add_control(ControlKind::Label, L"Label10", L"KB beschr\u00e4nken", 190, 42, 200, 16, &TabSheet4)),
      RadioButton1(add_control(ControlKind::RadioButton, L"RadioButton1",
                               L"Alles in ein Logfile speichern (FileZilla Server.log)", 10, 72, 420, 17, &TabSheet4,
                               WS_GROUP)),
      RadioButton2(add_control(ControlKind::RadioButton, L"RadioButton2", L"F\u00fcr jeden Tag ein neues Logfile anlegen",
                               10, 96, 420, 17, &TabSheet4)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3", L"Logfiles nach Tagen l\u00f6schen:", 10, 128, 200, 17,
                            &TabSheet4, WS_GROUP)),
      Edit11(add_control(ControlKind::Edit, L"Edit11", L"", 214, 126, 60, 21, &TabSheet4)),
      GroupBox8(add_control(ControlKind::GroupBox, L"GroupBox8", L"FXP-Transfers (Server to Server)", 8, 6, 444, 74,
                            &TabSheet5)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"Eingehende FXP-Transfers erlauben", 20, 28, 400, 17,
                            &TabSheet5)),
      CheckBox5(add_control(ControlKind::CheckBox, L"CheckBox5", L"Ausgehende FXP-Transfers erlauben", 20, 52, 400, 17,
                            &TabSheet5)),
      GroupBox9(add_control(ControlKind::GroupBox, L"GroupBox9", L"Autoban", 8, 90, 444, 92, &TabSheet5)),
      CheckBox6(add_control(ControlKind::CheckBox, L"CheckBox6", L"IP nach Fehlversuchen blockieren:", 20, 112, 400, 17,
                            &TabSheet5)),
      Edit9(add_control(ControlKind::Edit, L"Edit9", L"", 20, 140, 50, 21, &TabSheet5)),
      Label13(add_control(ControlKind::Label, L"Label13", L"Fehlversuche", 76, 144, 90, 16, &TabSheet5)),
      Label14(add_control(ControlKind::Label, L"Label14", L"Blockieren f\u00fcr:", 176, 144, 90, 16, &TabSheet5)),
      Edit10(add_control(ControlKind::Edit, L"Edit10", L"", 270, 140, 50, 21, &TabSheet5)),
      Label15(add_control(ControlKind::Label, L"Label15", L"Stunden", 326, 144, 80, 16, &TabSheet5)),
      Button1(add_control(ControlKind::Button, L"Button1", L"\u00c4ndern", 300, 356, 84, 25)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Abbrechen", 391, 356, 84, 25)),
      main_(main) {
    // Gives each radio pair a definite state before the first load; this is also what shows if the
    // file cannot be read.
    RadioButton3.set_checked(true);
    RadioButton5.set_checked(true);
    RadioButton1.set_checked(true);
    center_on_screen();
    panel::RegisterTranslatedForm(L"filezilla_grund", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { close(); };
}

// Pairs with the registration in the constructor, so the translation code does not keep a form
// that is gone.
TFileZillaGrund::~TFileZillaGrund() { panel::ForgetTranslatedForm(*this); }

// Runs at each showing, so values typed and then cancelled are replaced by those in the file. The
// button is set from the result every time: a failed load locks it, and a later good one frees it
// again.
void TFileZillaGrund::FormShow() {
    show_tab_sheet(TabSheet1);
    Button1.set_enabled(LoadSettings());
    TranslateForm(L"filezilla_grund");
}

// Fills the controls only after the file has been accepted; on failure it returns false with the
// controls as they were.
bool TFileZillaGrund::LoadSettings() {
    std::unique_ptr<ftp::SettingsFile> file;
    try {
        file = std::make_unique<ftp::SettingsFile>(ftp::SettingsFilePath(main_.ProgramFolder));
        // The result is not used. The call stands inside the try so that a file it rejects is
        // refused before any control changes.
        file->Section("Settings");
    } catch (const ftp::SettingsFileError& error) {
        app().message_box(formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    auto item = [&file](const wchar_t* name) { return file->ItemText(name); };
    Edit1.set_text(item(L"Serverports"));
    Edit2.set_text(item(L"Maximum user count"));
    // The edit numbers do not follow the rows: Edit4 is the connection time-out and Edit3 the one
    // without transfer. Button1Click uses the same pairing, and changing only one side would swap
    // the two values.
    Edit4.set_text(item(L"Timeout"));
    Edit3.set_text(item(L"No Transfer Timeout"));
    Edit5.set_text(item(L"Login Timeout"));
    // The three list items go through memo_text, while the single-line ones are shown as stored.
    Memo1.set_text(memo_text(item(L"Initial Welcome Message")));
    Memo2.set_text(memo_text(item(L"IP Bindings")));
    Memo3.set_text(memo_text(item(L"IP Filter Disallowed")));
    // Here "1" selects the limited button and any other text the one without limit. The groups
    // dialog uses other codes for its own items, "1" for no limit and "2" for a constant one, so
    // the two cannot share this test.
    if (item(L"Download Speedlimit Type") == L"1") choose(RadioButton4, RadioButton3); else choose(RadioButton3, RadioButton4);
    if (item(L"Upload Speedlimit Type") == L"1") choose(RadioButton6, RadioButton5); else choose(RadioButton5, RadioButton6);
    // Both rates are shown even when no limit is chosen, and the save writes them in either case,
    // so a rate survives switching the limit off.
    Edit7.set_text(item(L"Download Speedlimit"));
    Edit8.set_text(item(L"Upload Speedlimit"));
    CheckBox1.set_checked(item(L"Enable logging") == L"1");
    // The item holds switch and size in one: "0" means no limit and clears the box, while "500"
    // ticks it and appears in the edit. On saving, a cleared box writes "0" whatever the edit
    // contains.
    const std::wstring size_limit = item(L"Logsize limit");
    CheckBox4.set_checked(size_limit != L"0");
    Edit6.set_text(size_limit);
    if (item(L"Logfile type") == L"0") choose(RadioButton1, RadioButton2); else choose(RadioButton2, RadioButton1);
    const std::wstring delete_time = item(L"Logfile delete time");
    if (delete_time != L"0") {
        CheckBox3.set_checked(true);
        Edit11.set_text(delete_time);
    } else {
        CheckBox3.set_checked(false);
        choose(RadioButton1, RadioButton2);
    }
    // For the FXP and autoban switches only "1" counts as on; flag writes them back as "1" or "0".
    CheckBox2.set_checked(item(L"Allow Incoming FXP") == L"1");
    CheckBox5.set_checked(item(L"Allow outgoing FXP") == L"1");
    CheckBox6.set_checked(item(L"Autoban enable") == L"1");
    // Attempts and time are read and written whether or not banning is on, so turning it off keeps
    // the numbers.
    Edit9.set_text(item(L"Autoban attempts"));
    Edit10.set_text(item(L"Autoban time"));
    return true;
}

// Works on a newly loaded file, so items without a control here keep the value they have on disk
// at the time of the click. The edit texts are stored as typed, without a check of numbers or
// ranges.
void TFileZillaGrund::Button1Click() {
    try {
        ftp::SettingsFile file(ftp::SettingsFilePath(main_.ProgramFolder));
        // As in LoadSettings, a file rejected here goes to the handler before any item is set.
        file.Section("Settings");
        auto set = [&file](const wchar_t* name, const std::wstring& value) { file.SetItem(name, value); };
        set(L"Serverports", Edit1.text());
        set(L"Maximum user count", Edit2.text());
        set(L"Timeout", Edit4.text());
        set(L"No Transfer Timeout", Edit3.text());
        set(L"Login Timeout", Edit5.text());
        // A list whose lines did not change keeps its text as it is.
        auto set_lines = [&file](const wchar_t* name, const std::wstring& text) {
            // Compares lines instead of raw text, because memo_text may have changed the line
            // breaks for display. Otherwise merely opening and saving the dialog could rewrite the
            // item in the form JoinLines gives it.
            const std::vector<std::wstring> lines = ftp::SplitLines(text);
            if (lines != ftp::SplitLines(file.ItemText(name))) file.SetItem(name, ftp::JoinLines(lines));
        };
        set_lines(L"Initial Welcome Message", Memo1.text());
        set_lines(L"IP Bindings", Memo2.text());
        set_lines(L"IP Filter Disallowed", Memo3.text());
        set(L"Download Speedlimit Type", flag(RadioButton4.checked()));
        set(L"Upload Speedlimit Type", flag(RadioButton6.checked()));
        set(L"Download Speedlimit", Edit7.text());
        set(L"Upload Speedlimit", Edit8.text());
        set(L"Enable logging", flag(CheckBox1.checked()));
        set(L"Logsize limit", CheckBox4.checked() ? Edit6.text() : L"0");
        set(L"Logfile type", RadioButton1.checked() ? L"0" : L"1");
        // Deletion by age is also switch and number in one. A ticked box with "14" stores "14"; a
        // ticked box with an empty edit or "0", and a cleared box with any number, store "0",
        // which the next load shows as switched off.
        const std::wstring days = Edit11.text();
        set(L"Logfile delete time", CheckBox3.checked() && days != L"0" && !days.empty() ? days : L"0");
        set(L"Allow Incoming FXP", flag(CheckBox2.checked()));
        set(L"Allow outgoing FXP", flag(CheckBox5.checked()));
        set(L"Autoban enable", flag(CheckBox6.checked()));
        set(L"Autoban attempts", Edit9.text());
        set(L"Autoban time", Edit10.text());
        // Comes after all items, so an exception while setting one of them leaves the file as it
        // was.
        file.Save();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        // Keeps the dialog open with the input, so the save can be tried again; only a successful
        // save reaches close.
        return;
    }
    close();
}
