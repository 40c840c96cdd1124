/*
 * Shows the panel's preferences and writes them back, with the settings of the section "general"
 * as the store between two showings. The constructor builds the controls once and binds the
 * handlers; FormShow then refills nearly all of them from the settings each time the dialog
 * appears, so edits that were cancelled do not linger. Button1Click is the one place that stores
 * anything. Autostart is the exception to the store: its state is read from Task Scheduler itself
 * and changed there, through logon_task.h.
 */
#include "panel/core/basic_settings/basic_settings.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/basic_settings/logon_task.h"
#include "panel/core/paths/program_folder.h"
#include "panel/core/translation/translate_form.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

// Starts null, and the constructor does not set it: whoever makes the dialog assigns it.
TBasicSettings* BasicSettings = nullptr;


// The members are references, initialized in the order the header declares them. A page control or
// tab sheet must therefore be declared before the controls that name it as parent, and the radio
// buttons must stay neighbours with Label1 right after them for the grouping below.
TBasicSettings::TBasicSettings(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Grundeinstellungen", 420, 300),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 8, 404, 250)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"Proxy", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Theme", 0, 0, 0, 0, &PageControl1)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Automatisch auf Updates pr\u00fcfen", 12, 12, 370, 17, &TabSheet1)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"Beim Windows-Start laden", 12, 36, 370, 17, &TabSheet1)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3", L"Default vHosts in der vHost-Verwaltung zeigen", 12, 60, 370, 17, &TabSheet1)),
      CheckBox4(add_control(ControlKind::CheckBox, L"CheckBox4", L"ExecCGI wenn n\u00f6tig automatisch einf\u00fcgen", 12, 84, 370, 17, &TabSheet1)),
      CheckBox5(add_control(ControlKind::CheckBox, L"CheckBox5", L"Hilfe-Hints zeigen", 12, 108, 370, 17, &TabSheet1)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Einblenden f\u00fcr:", 30, 135, 110, 16, &TabSheet1)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 144, 132, 40, 21, &TabSheet1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Sekunden", 190, 135, 110, 16, &TabSheet1)),
      // The three choices one after the other, so they form one radio group.
      RadioButton1(add_control(ControlKind::RadioButton, L"RadioButton1", L"System-Einstellungen benutzen (Standard)", 12, 12, 370, 17, &TabSheet2)),
      RadioButton2(add_control(ControlKind::RadioButton, L"RadioButton2", L"Folgenden Proxy benutzen:", 12, 36, 370, 17, &TabSheet2)),
      RadioButton3(add_control(ControlKind::RadioButton, L"RadioButton3", L"Keinen Proxy verwenden", 12, 116, 370, 17, &TabSheet2)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Host:", 30, 63, 50, 16, &TabSheet2)),
      proxyhost(add_control(ControlKind::Edit, L"proxyhost", L"", 84, 60, 220, 21, &TabSheet2)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Port:", 30, 89, 50, 16, &TabSheet2)),
      proxyport(add_control(ControlKind::Edit, L"proxyport", L"", 84, 86, 60, 21, &TabSheet2)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Design ausw\u00e4hlen:", 12, 14, 300, 16, &TabSheet3)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 12, 34, 200, 120, &TabSheet3)),
      Label6(add_control(ControlKind::Label, L"Label6", L"\u00c4nderungen werden erst nach einem Neustart aktiv.", 12, 66, 370, 16, &TabSheet3)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Speichern", 246, 266, 80, 25)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Abbrechen", 332, 266, 80, 25)),
      main_(main) {
    // WS_GROUP on the first radio button opens the group and WS_GROUP on Label1, the next control
    // made after the third, ends it. Without the second one the group would run on into the
    // controls that follow. The old style is read and OR-ed so its other bits survive.
    SetWindowLongW(RadioButton1.handle(), GWL_STYLE, GetWindowLongW(RadioButton1.handle(), GWL_STYLE) | WS_GROUP);
    SetWindowLongW(Label1.handle(), GWL_STYLE, GetWindowLongW(Label1.handle(), GWL_STYLE) | WS_GROUP);
    RadioButton1.set_checked(true);
    // Ticked and greyed out: FormShow does not load this box and no handler here changes it, so
    // Button1Click stores "1" for auto_execcgi.
    CheckBox4.set_checked(true);
    CheckBox4.set_enabled(false);
    // These texts are also the stored values: Button1Click saves the chosen text and FormShow
    // looks for an exact match. Renaming an entry means that a setting saved under the old name no
    // longer selects anything.
    for (const wchar_t* theme : {L"Windows-Standard", L"Elegant Grey", L"Carbon"}) ComboBox1.add_item(theme);
    ComboBox1.set_item_index(0);
    show_tab_sheet(TabSheet1);
    center_on_screen();

    // The key must be the one FormShow passes to TranslateForm. The destructor takes the
    // registration back.
    panel::RegisterTranslatedForm(L"basic_settings", *this);
    OnShow = [this] { FormShow(); };
    CheckBox2.OnClick = [this] { CheckBox2Click(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
}

// The constructor registered this form by reference, so the registration has to go before the
// object does.
TBasicSettings::~TBasicSettings() { panel::ForgetTranslatedForm(*this); }

std::wstring TBasicSettings::AutostartCommand() const { return L"\"" + program_path() + L"\""; }

// Runs through OnShow, so the fields show the stored state and not what was left from the last
// time.
void TBasicSettings::FormShow() {
    TranslateForm(L"basic_settings");
    // Loading the tick asks nothing: the question is for the administrator
    // who ticks the box, not for one who merely opens the dialog.
    CheckBox2.set_checked(panel::LogonTaskExists(TaskName));
    // Just the text "1" ticks the box; any other value, an empty one included, leaves it clear.
    CheckBox1.set_checked(main_.GetSetting(L"general", L"check_updates") == L"1");
    const std::wstring theme = main_.GetSetting(L"general", L"theme");
    // -1 stands for no selection and remains when the stored theme matches no entry of the list.
    // Button1Click has a matching case for it.
    int chosen = -1;
    for (int i = 0; i < ComboBox1.item_count(); ++i)
        if (ComboBox1.item(i) == theme) chosen = i;
    ComboBox1.set_item_index(chosen);
    CheckBox3.set_checked(main_.GetSetting(L"general", L"show_default_vhosts") == L"1");
    // The setting has the opposite sense of the box: hints_off "1" clears the tick, anything else
    // sets it, so hints are on by default. Button1Click inverts it again.
    CheckBox5.set_checked(main_.GetSetting(L"general", L"hints_off") != L"1");
    const std::wstring delay = main_.GetSetting(L"general", L"hint_delay");
    // With no delay stored the field shows 5, and saving the dialog then stores that 5.
    Edit1.set_text(delay.empty() ? L"5" : delay);
    const std::wstring proxy = main_.GetSetting(L"general", L"proxy");
    // One setting drives three buttons: "1" is the proxy entered below, "0" is no proxy, and any
    // other text, such as "default" or an empty one, means the system settings. The conditions
    // exclude each other, so exactly one button is set.
    RadioButton1.set_checked(proxy != L"1" && proxy != L"0");
    RadioButton2.set_checked(proxy == L"1");
    RadioButton3.set_checked(proxy == L"0");
    proxyhost.set_text(main_.GetSetting(L"general", L"proxyhost"));
    proxyport.set_text(main_.GetSetting(L"general", L"proxyport"));
}

// The box has already changed when this runs, so a clear box means it was just unticked, which
// needs no question. Any answer but OK takes the tick back. No task is touched here; that waits
// for Button1Click.
void TBasicSettings::CheckBox2Click() {
    if (!CheckBox2.checked()) return;
    if (app().message_box(main_.GetTranslatedString(L"uac_warnung"), caption(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        CheckBox2.set_checked(false);
}

void TBasicSettings::Button1Click() {
    // Autostart first; a task that cannot be registered or deleted is
    // reported and the other settings are saved all the same.
    const std::wstring failed = CheckBox2.checked() ? panel::RegisterLogonTask(TaskName, AutostartCommand())
                                                    : panel::DeleteLogonTask(TaskName);
    // Both task functions return an empty text on success, so any text is a failure to show. There
    // is no return after the message, which lets the saving below go on.
    if (!failed.empty())
        app().message_box(L"\"" + TaskName + L"\": " + failed, caption(), MB_OK | MB_ICONERROR);

    main_.UpdateSetting(L"general", L"check_updates", CheckBox1.checked() ? L"1" : L"0");
    main_.UpdateSetting(L"general", L"show_default_vhosts", CheckBox3.checked() ? L"1" : L"0");
    main_.UpdateSetting(L"general", L"hints_off", CheckBox5.checked() ? L"0" : L"1");
    main_.UpdateSetting(L"general", L"hint_delay", Edit1.text());
    main_.UpdateSetting(L"general", L"auto_execcgi", CheckBox4.checked() ? L"1" : L"0");
    // Writes the three values FormShow tells apart. "default" is what it reads as neither "1" nor
    // "0", so the first button comes back selected.
    main_.UpdateSetting(L"general", L"proxy", RadioButton2.checked() ? L"1" : RadioButton3.checked() ? L"0" : L"default");
    // Host and port are stored whichever button is chosen, so they are still in the fields when
    // someone later returns to a proxy of their own.
    main_.UpdateSetting(L"general", L"proxyhost", proxyhost.text());
    main_.UpdateSetting(L"general", L"proxyport", proxyport.text());
    // An index of -1 means nothing is selected; asking the list for that item is avoided and an
    // empty theme is stored.
    const int theme = ComboBox1.item_index();
    main_.UpdateSetting(L"general", L"theme", theme >= 0 ? ComboBox1.item(theme) : std::wstring());
    // SetProxy is given no values, so the call comes after the new choice, host and port have been
    // stored.
    main_.SetProxy();
    // Set before closing, so the opener can tell a saved dialog from one closed with Button2,
    // which sets no result.
    set_modal_result(formkit::mrOk);
    close();
}

// Closes without storing anything, the logon task included; the next FormShow reloads the fields.
void TBasicSettings::Button2Click() { close(); }
