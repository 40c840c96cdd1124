/*
 * Edits php.ini through the parsed settings in ini_ and a working copy beside the real file.
 * FormShow loads php.ini and fills the pages from ini_. Changes to a single setting or extension
 * go into ini_ and the working copy at once, while the fields of the basic, mail, security and
 * error pages are gathered only by Button1Click, which then writes php.ini itself. Cancelling
 * therefore leaves php.ini alone, except that Button2Click replaces it as soon as another file is
 * loaded. Handlers refill the affected fields and lists from ini_ after a change, so that a later
 * save starts from the current values.
 */
#include "panel/dialogs/php/apache_php_config.h"

#include <windows.h>
#include <commdlg.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/image_path.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/apache/apache_fields.h"
#include "panel/dialogs/php/time_zones.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"ApachePHPConfig", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TApachePHPConfig>(app, main);
                                       }};

// The position gives the menu item its name: [PHP] becomes PHP1 and [Date] PHP2, so an entry
// inserted in the middle renames those after it. Each entry needs both brackets, because the
// constructor erases them at the position find returns, and erasing at npos throws.
constexpr const wchar_t* kSections[] = {
    L"[PHP]", L"[Date]", L"[filter]", L"[iconv]", L"[intl]", L"[eAccelerator]", L"[sqlite]", L"[Pcre]", L"[Pdo]",
    L"[Phar]", L"[Pdo_mysql]", L"[Syslog]", L"[mail function]", L"[SQL]", L"[ODBC]", L"[Interbase]", L"[MySQLi]",
    L"[OCI8]", L"[PostgresSQL]", L"[Sybase-CT]", L"[bcmath]", L"[browscap]", L"[Session]", L"[MSSQL]", L"[Assertion]",
    L"[COM]", L"[mbstring]", L"[gd]", L"[exif]", L"[Tidy]", L"[soap]", L"[sysvshm]", L"[ldap]", L"[mcrypt]", L"[dba]"};

// These are suggestions, not a closed set: ComboBox2 is a drop-down with an edit field, so it also
// shows and accepts other expressions, and Button1Click saves its text as it stands.
constexpr const wchar_t* kErrorReporting[] = {
    L"E_ALL & ~E_NOTICE", L"E_ALL & ~E_NOTICE | E_STRICT", L"E_COMPILE_ERROR|E_RECOVERABLE_ERROR|E_ERROR|E_CORE_ERROR",
    L"E_ALL | E_STRICT", L"E_ALL", L"E_ERROR", L"E_RECOVERABLE_ERROR", L"E_WARNING", L"E_PARSE", L"E_NOTICE",
    L"E_STRICT", L"E_CORE_ERROR", L"E_CORE_WARNING", L"E_COMPILE_ERROR", L"E_COMPILE_WARNING", L"E_USER_ERROR",
    L"E_USER_WARNING", L"E_USER_NOTICE", L"E_DEPRECATED", L"E_USER_DEPRECATED"};

// ini_ works with bytes, the controls and the settings table with wide text. Both helpers must use
// the same code page, because Button1Click compares converted field text with the stored bytes to
// find out what changed.
std::string ansi(const std::wstring& text) { return panel::ToCodePage(text, CP_ACP); }
std::wstring wide(const std::string& text) { return panel::FromCodePage(text, CP_ACP); }

// PHP's own reading of a switch.
bool switched_on(const std::string& value) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have. "On" and "TRUE" count as on; everything else, including the
    // empty text of a missing key, counts as off.
    std::string v;
    for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v == "on" || v == "1" || v == "true" || v == "yes";
}

// Returns the chosen path, or nullopt when the user cancels. A dialog that fails to open gives
// nullopt too, so callers treat both as no choice.
std::optional<std::wstring> system_file_dialog(HWND owner, bool save, const std::wstring& folder,
                                               const std::wstring& name, const std::wstring& title,
                                               const std::wstring& filter) {
    // The buffer starts out all zeros and copy writes no terminator of its own; leaving the last
    // character untouched keeps even an overlong name terminated.
    std::vector<wchar_t> buffer(32768, L'\0');
    name.copy(buffer.data(), buffer.size() - 1);
    // "Text|pattern" as the language file has it, as the system wants it.
    std::wstring pattern = filter + L"||";
    // The system wants pairs separated by null characters and a double null at the end.
    // "INI|*.ini" first becomes "INI|*.ini||", then each bar turns into a null, so the two added
    // bars close the list.
    for (wchar_t& c : pattern)
        if (c == L'|') c = L'\0';
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = pattern.c_str();
    ofn.lpstrFile = buffer.data();
    // The size is counted in characters, not bytes.
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    // Saving asks before it overwrites an existing file; opening accepts only a file that exists.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return std::nullopt;
    return std::wstring(buffer.data());
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here. A
// page control, tab sheet or group box must therefore stay declared ahead of the controls that
// take its address as their parent.
TApachePHPConfig::TApachePHPConfig(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"PHP Einstellungen", 560, 440),
      Label1(add_control(ControlKind::Label, L"Label1", L"Konfiguration: ", 12, 14, 300, 16)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Neue php.ini laden ...", 380, 8, 170, 25)),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 40, 544, 356)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet7(add_control(ControlKind::TabSheet, L"TabSheet7", L"Mail", 0, 0, 0, 0, &PageControl1)),
      TabSheet6(add_control(ControlKind::TabSheet, L"TabSheet6", L"Sicherheit", 0, 0, 0, 0, &PageControl1)),
      TabSheet4(add_control(ControlKind::TabSheet, L"TabSheet4", L"Error Handling", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"Extensions", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Weitere Einstellungen", 0, 0, 0, 0, &PageControl1)),
      short_open_tags(add_control(ControlKind::CheckBox, L"short_open_tags",
                                  L"\"Short Open Tags\" erlauben (<? statt <?php)", 12, 14, 400, 17, &TabSheet1)),
      Label13(add_control(ControlKind::Label, L"Label13", L"Maximale Upload-Gr\u00f6sse:", 12, 46, 170, 16, &TabSheet1)),
      upload_max_filesize(add_control(ControlKind::Edit, L"upload_max_filesize", L"", 190, 42, 120, 21, &TabSheet1)),
      Label14(add_control(ControlKind::Label, L"Label14", L"Maximale Scriptlaufzeit:", 12, 74, 170, 16, &TabSheet1)),
      max_execution_time(add_control(ControlKind::Edit, L"max_execution_time", L"", 190, 70, 120, 21, &TabSheet1)),
      Label15(add_control(ControlKind::Label, L"Label15", L"Speicherlimit", 12, 102, 170, 16, &TabSheet1)),
      memory_limit(add_control(ControlKind::Edit, L"memory_limit", L"", 190, 98, 120, 21, &TabSheet1)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Datum/Zeitzone", 12, 130, 170, 16, &TabSheet1)),
      date_timezone(add_control(ControlKind::ComboBox, L"date_timezone", L"", 190, 126, 220, 240, &TabSheet1,
                                CBS_DROPDOWN)),
      Label17(add_control(ControlKind::Label, L"Label17", L"SMTP-Host", 12, 18, 170, 16, &TabSheet7)),
      smtp_host(add_control(ControlKind::Edit, L"smtp_host", L"", 190, 14, 220, 21, &TabSheet7)),
      Label18(add_control(ControlKind::Label, L"Label18", L"SMTP-Port", 12, 46, 170, 16, &TabSheet7)),
      smtp_port(add_control(ControlKind::Edit, L"smtp_port", L"", 190, 42, 80, 21, &TabSheet7)),
      Label19(add_control(ControlKind::Label, L"Label19", L"Mail FROM:", 12, 74, 170, 16, &TabSheet7)),
      mail_from(add_control(ControlKind::Edit, L"mail_from", L"", 190, 70, 220, 21, &TabSheet7)),
      Label6(add_control(ControlKind::Label, L"Label6", L"disable_functions", 12, 18, 510, 16, &TabSheet6)),
      disable_functions(add_control(ControlKind::Edit, L"disable_functions", L"", 12, 38, 510, 21, &TabSheet6)),
      Label16(add_control(ControlKind::Label, L"Label16", L"disable_classes", 12, 70, 510, 16, &TabSheet6)),
      disable_classes(add_control(ControlKind::Edit, L"disable_classes", L"", 12, 90, 510, 21, &TabSheet6)),
      Label7(add_control(ControlKind::Label, L"Label7", L"open_basedir", 12, 122, 510, 16, &TabSheet6)),
      open_basedir(add_control(ControlKind::Edit, L"open_basedir", L"", 12, 142, 510, 21, &TabSheet6)),
      Label21(add_control(ControlKind::Label, L"Label21", L"Fehler anzeigen:", 12, 18, 170, 16, &TabSheet4)),
      ComboBox3(add_control(ControlKind::ComboBox, L"ComboBox3", L"", 190, 14, 100, 80, &TabSheet4)),
      Label20(add_control(ControlKind::Label, L"Label20", L"Error-Reporting-Modus:", 12, 46, 170, 16, &TabSheet4)),
      ComboBox2(add_control(ControlKind::ComboBox, L"ComboBox2", L"", 190, 42, 330, 240, &TabSheet4, CBS_DROPDOWN)),
      Label22(add_control(ControlKind::Label, L"Label22", L"Startup-Fehler anzeigen:", 12, 74, 170, 16, &TabSheet4)),
      ComboBox4(add_control(ControlKind::ComboBox, L"ComboBox4", L"", 190, 70, 100, 80, &TabSheet4)),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 8, 8, 300, 310, &TabSheet2)),
      GroupBox3(add_control(ControlKind::GroupBox, L"GroupBox3", L"Extension", 320, 8, 210, 90, &TabSheet2)),
      Label11(add_control(ControlKind::Label, L"Label11", L"", 332, 32, 190, 16, &TabSheet2)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3", L"Deaktivieren", 332, 60, 190, 17, &TabSheet2)),
      SektionButton(add_control(ControlKind::Button, L"SektionButton", L"Sektion ausw\u00e4hlen", 8, 8, 150, 25,
                                &TabSheet3)),
      Label10(add_control(ControlKind::Label, L"Label10", L"Filter:", 170, 13, 40, 16, &TabSheet3)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 212, 9, 110, 21, &TabSheet3)),
      ListView2(add_control(ControlKind::ListView, L"ListView2", L"", 8, 40, 314, 280, &TabSheet3)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"[PHP]", 330, 8, 200, 312, &TabSheet3)),
      Label8(add_control(ControlKind::Label, L"Label8", L"", 340, 32, 180, 16, &TabSheet3)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 340, 54, 180, 120, &TabSheet3, CBS_DROPDOWN)),
      CheckBox2(add_control(ControlKind::CheckBox, L"CheckBox2", L"Auskommentieren", 340, 84, 180, 17, &TabSheet3)),
      Memo3(add_control(ControlKind::Memo, L"Memo3", L"", 340, 110, 180, 200, &TabSheet3, ES_READONLY)),
      // The accelerator's page is hidden in the form: its fields are kept
      // out of sight and still read and written.
      eAccelerator_cachedir(add_control(ControlKind::Edit, L"eAccelerator_cachedir", L"", 0, 0, 10, 10)),
      eAccelerator_ram(add_control(ControlKind::Edit, L"eAccelerator_ram", L"", 0, 0, 10, 10)),
      Button1(add_control(ControlKind::Button, L"Button1", L"\u00c4ndern", 384, 404, 80, 25)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Abbrechen", 472, 404, 80, 25)),
      main_(main) {
    eAccelerator_cachedir.set_visible(false);
    eAccelerator_ram.set_visible(false);
    // The choices are filled once here and not in FormShow, which runs at every showing and would
    // add them again.
    for (const wchar_t* zone : panel::TimeZoneNames()) date_timezone.add_item(zone);
    for (const wchar_t* mode : kErrorReporting) ComboBox2.add_item(mode);
    for (formkit::Control* box : {&ComboBox3, &ComboBox4}) {
        box->add_item(L"On");
        box->add_item(L"Off");
    }
    // The click handlers read cells by position: column 0 is the name in both lists, and column 1
    // here is the active mark. A new column in front would break them.
    ListView1.add_column(L"Extension", 200);
    ListView1.add_column(L"Aktiv", 60);
    ListView2.add_column(L"Einstellung", 170);
    ListView2.add_column(L"Wert", 130);
    // The detail controls stay hidden until a row is selected, as they have nothing to describe
    // before that.
    Label8.set_visible(false);
    Memo3.set_visible(false);
    Label11.set_visible(false);
    for (int i = 0; i < static_cast<int>(std::size(kSections)); ++i) {
        // The captions lose their brackets: each entry names its section.
        std::wstring section = kSections[i];
        section.erase(section.find(L'['), 1);
        section.erase(section.find(L']'), 1);
        // The index counts from 0 and the names from 1: at index 12 "[mail function]" has become
        // "mail function" and its item is named PHP13. The section is also the name under which
        // ini_ and the settings table are searched, so it is kept apart from the item's caption.
        formkit::MenuItem& item = PopupMenu1.add(L"PHP" + std::to_wstring(i + 1), section);
        // The section is captured by value, because the local string ends with this pass of the
        // loop while the handler lives on.
        item.OnClick = [this, section] { PHP1Click(section); };
    }
    show_tab_sheet(TabSheet1);
    center_on_screen();
    // Button2Click asks for files only through this function object, so another chooser can be put
    // in its place. The title and filter are looked up at each call and so follow the language in
    // force at that moment.
    ChooseFile = [this](bool save, const std::wstring& folder, const std::wstring& name) {
        return system_file_dialog(handle(), save, folder, name,
                                  main_.GetTranslatedString(save ? L"alte_ini_speichern_als" : L"vorlage_php_ini"),
                                  main_.GetTranslatedString(L"php_ini_filter"));
    };

    panel::RegisterTranslatedForm(L"apache_php_config", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { close(); };
    SektionButton.OnClick = [this] {
        RECT r{};
        // The rectangle is in screen coordinates, which puts the menu directly under the button's
        // lower left corner.
        GetWindowRect(SektionButton.handle(), &r);
        PopupMenu1.popup(r.left, r.bottom);
    };
    Edit1.OnChange = [this] { Edit1Change(); };
    ListView2.OnChange = [this] { ListView2Click(); };
    ComboBox1.OnExit = [this] { ComboBox1Exit(); };
    CheckBox2.OnClick = [this] { CheckBox2Click(); };
    ListView1.OnChange = [this] { ListView1Click(); };
    CheckBox3.OnClick = [this] { CheckBox3Click(); };
}

// The working copy lives no longer than the form. If there is none, the deletion simply fails and
// the result is ignored.
TApachePHPConfig::~TApachePHPConfig() {
    panel::ForgetTranslatedForm(*this);
    DeleteFileW(WorkingCopyPath().c_str());
}

// ProgramFolder must end in a backslash, since the relative path is appended without one.
std::wstring TApachePHPConfig::IniPath() const { return main_.ProgramFolder + L"php\\php.ini"; }
std::wstring TApachePHPConfig::WorkingCopyPath() const { return main_.ProgramFolder + L"php\\php_copy.ini"; }

// A missing key and a key with an empty value both come back as empty text. Code that must tell
// them apart, such as ListKeys and ListView2Click, asks ini_ directly.
std::string TApachePHPConfig::Get(const std::string& section, const std::string& key) const {
    return ini_.Get(section, key).value_or("");
}

void TApachePHPConfig::ReportError(const std::exception& error) {
    app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
}

void TApachePHPConfig::FormShow() {
    // With no key and no extension chosen, the handlers of ComboBox1, CheckBox2 and CheckBox3
    // return at once, so nothing left over from an earlier showing can be changed by accident.
    chosen_key_.clear();
    chosen_extension_.clear();
    Label8.set_visible(false);
    Memo3.set_visible(false);
    Label11.set_visible(false);
    // Emptied before loading: if Load throws, the fields must not show settings from the last
    // showing. This also drops changes that were never saved to php.ini.
    ini_ = {};
    try {
        // A php.ini that cannot be read leaves every field empty; nothing
        // is written until the administrator saves.
        DeleteFileW(WorkingCopyPath().c_str());
        // A missing php.ini is not reported as an error; ini_ stays empty and no working copy is
        // made.
        if (GetFileAttributesW(IniPath().c_str()) != INVALID_FILE_ATTRIBUTES) {
            ini_ = panel::PhpIni::Load(IniPath());
            ini_.Save(WorkingCopyPath());
        }
    } catch (const std::exception& error) {
        ReportError(error);
    }
    LoadBasicValues();
    ListSectionSettings(L"PHP");
    LoadExtensions();
    show_tab_sheet(TabSheet1);
    TranslateForm(L"apache_php_config");
}

// Fills the fields from ini_ and not from disk, so changes not yet in php.ini show up too. Keys
// are looked up under their full names, such as date.timezone in section Date. Any field added
// here needs its counterpart in Button1Click, or its edits are lost.
void TApachePHPConfig::LoadBasicValues() {
    short_open_tags.set_checked(switched_on(Get("PHP", "short_open_tag")));
    upload_max_filesize.set_text(wide(Get("PHP", "upload_max_filesize")));
    max_execution_time.set_text(wide(Get("PHP", "max_execution_time")));
    memory_limit.set_text(wide(Get("PHP", "memory_limit")));
    date_timezone.set_text(wide(Get("Date", "date.timezone")));
    smtp_host.set_text(wide(Get("mail function", "SMTP")));
    smtp_port.set_text(wide(Get("mail function", "smtp_port")));
    mail_from.set_text(wide(Get("mail function", "sendmail_from")));
    disable_functions.set_text(wide(Get("PHP", "disable_functions")));
    disable_classes.set_text(wide(Get("PHP", "disable_classes")));
    open_basedir.set_text(wide(Get("PHP", "open_basedir")));
    // A value that is not in the list leaves nothing chosen, which put_switch in Button1Click
    // takes as no change.
    panel::ChooseEntry(ComboBox3, wide(Get("PHP", "display_errors")));
    ComboBox2.set_text(wide(Get("PHP", "error_reporting")));
    panel::ChooseEntry(ComboBox4, wide(Get("PHP", "display_startup_errors")));
    eAccelerator_cachedir.set_text(wide(Get("eAccelerator", "eaccelerator.cache_dir")));
    eAccelerator_ram.set_text(wide(Get("eAccelerator", "eaccelerator.shm_size")));
}

// Writes ini_ and reads it straight back, so that ini_ holds what the parser finds in the saved
// text and not just what was set in memory. php.ini itself is not touched.
void TApachePHPConfig::SaveWorkingCopy() {
    ini_.Save(WorkingCopyPath());
    ini_ = panel::PhpIni::Load(WorkingCopyPath());
}

void TApachePHPConfig::Button1Click() {
    // Only what the administrator changed is written: a key that the file
    // lacks is not added empty, and a value the fields cannot show (a
    // display_errors of "stderr") stays as it is.
    panel::PhpIni edited = ini_;
    // Compares with ini_ and not with the edited copy, so each field is judged against the state
    // before this save. With 128M stored, a field still showing 128M writes nothing, 256M is set,
    // and a cleared field sets an empty value.
    auto put = [&](const char* section, const char* key, const std::wstring& text) {
        const std::string value = ansi(text);
        if (value != Get(section, key)) edited.Set(section, key, value);
    };
    auto put_switch = [&](const char* section, const char* key, const formkit::Control& box) {
        const std::wstring chosen = panel::ChosenEntry(box);
        if (!chosen.empty() && chosen != wide(Get(section, key))) edited.Set(section, key, ansi(chosen));
    };
    try {
        // Compared as a switch and not as text: a stored "1" with the box ticked already means on
        // and keeps its spelling, while clearing the box writes "Off".
        if (short_open_tags.checked() != switched_on(Get("PHP", "short_open_tag")))
            edited.Set("PHP", "short_open_tag", short_open_tags.checked() ? "On" : "Off");
        put("PHP", "upload_max_filesize", upload_max_filesize.text());
        put("PHP", "max_execution_time", max_execution_time.text());
        put("PHP", "memory_limit", memory_limit.text());
        put("Date", "date.timezone", date_timezone.text());
        put("mail function", "SMTP", smtp_host.text());
        put("mail function", "smtp_port", smtp_port.text());
        put("mail function", "sendmail_from", mail_from.text());
        put("PHP", "disable_functions", disable_functions.text());
        put("PHP", "disable_classes", disable_classes.text());
        put("PHP", "open_basedir", open_basedir.text());
        put_switch("PHP", "display_errors", ComboBox3);
        put("PHP", "error_reporting", ComboBox2.text());
        put_switch("PHP", "display_startup_errors", ComboBox4);
        put("eAccelerator", "eaccelerator.cache_dir", eAccelerator_cachedir.text());
        put("eAccelerator", "eaccelerator.shm_size", eAccelerator_ram.text());
        // The working copy is written first, so an exception here leaves php.ini untouched.
        // php.ini then receives the working copy's contents, read back from disk.
        edited.Save(WorkingCopyPath());
        // Taken over only once the working copy is saved. If writing php.ini then fails, pressing
        // the button again finds no changed field but still writes the whole working copy.
        ini_ = edited;
        panel::write_config_file(IniPath(), panel::read_config_file(WorkingCopyPath()));
    } catch (const std::exception& error) {
        // php.ini keeps what it held; the dialog stays open to mend the value.
        ReportError(error);
        return;
    }
    main_.Delay(50);
    close();
}

void TApachePHPConfig::Button2Click() {
    const std::wstring folder = main_.ProgramFolder + L"php\\";
    const std::optional<std::wstring> chosen = ChooseFile(false, folder, L"");
    // Choosing the active php.ini itself counts as no choice, since it would only replace the file
    // with its own contents.
    if (!chosen || panel::SameImagePath(*chosen, IniPath())) return;
    try {
        // Read before the question and before any write, so an unreadable choice changes nothing.
        // As the text is now in memory, the backup may even overwrite the chosen file without
        // altering what gets loaded.
        const std::string replacement = panel::read_config_file(*chosen);
        if (app().message_box(L"Ihre alte php.ini geht durch das Laden der neuen Einstellungen verloren. Vorher ein "
                              L"Backup anlegen?",
                              L"Backup", MB_YESNO | MB_ICONWARNING) == IDYES) {
            const std::optional<std::wstring> backup = ChooseFile(true, folder, L"php.ini.bak");
            // No place for the backup: the old php.ini is not given up.
            if (!backup) return;
            // Comes before php.ini is replaced: if the backup cannot be written, the exception
            // skips the replacement.
            panel::write_config_file(*backup, panel::read_config_file(IniPath()));
        }
        panel::write_config_file(IniPath(), replacement);
        // The fields and the working copy follow the new file at once, so
        // a later "Ändern" cannot put the old settings back.
        ini_ = panel::PhpIni::FromText(replacement);
        SaveWorkingCopy();
    } catch (const std::exception& error) {
        ReportError(error);
        return;
    }
    // The chosen key and extension came from the old file's lists, so the user has to select a row
    // again before anything can be edited.
    chosen_key_.clear();
    chosen_extension_.clear();
    Label8.set_visible(false);
    Memo3.set_visible(false);
    Label11.set_visible(false);
    LoadBasicValues();
    // The section and the filter text stay as they were; only the values come from the new file.
    ListKeys(CurrentSection, Edit1.text());
    LoadExtensions();
}

// Serves every section in the menu. CurrentSection must be set along with the list, because the
// edit handlers look up the chosen key in that section.
void TApachePHPConfig::PHP1Click(const std::wstring& section) {
    GroupBox2.set_text(L"[" + section + L"]");
    CurrentSection = section;
    ListSectionSettings(section);
}

// Shows the whole section, whatever text stands in the filter field.
void TApachePHPConfig::ListSectionSettings(const std::wstring& section) { ListKeys(section, L""); }

void TApachePHPConfig::Edit1Change() { ListKeys(CurrentSection, Edit1.text()); }

void TApachePHPConfig::ListKeys(const std::wstring& section, const std::wstring& filter) {
    ListView2.clear_rows();
    SqliteQuery& q = main_.ZQuery1;
    // The filter parameter appears only in the second statement, so it is bound only when there is
    // a filter.
    q.set_sql(filter.empty() ? L"SELECT setting FROM php_settings WHERE section = :section"
                             : L"SELECT setting FROM php_settings WHERE section = :section AND setting LIKE :filter");
    q.bind("section", section);
    // The text may stand anywhere in the name: "limit" becomes "%limit%" and finds memory_limit.
    if (!filter.empty()) q.bind("filter", L"%" + filter + L"%");
    // All names are fetched and the query closed before the first row is added. The query object
    // belongs to the main window and ListView2Click uses it too, so it must not stay open while
    // the list changes.
    std::vector<std::wstring> keys;
    for (q.open(); !q.eof(); q.next()) keys.push_back(q.field(0));
    q.close();
    const std::string s = ansi(section);
    for (const std::wstring& key : keys) {
        const std::optional<std::string> value = ini_.Get(s, ansi(key));
        // A key without an active value gets a row with its name alone; a key set to nothing gets
        // an empty second cell.
        ListView2.add_row(value ? std::vector<std::wstring>{key, wide(*value)} : std::vector<std::wstring>{key});
    }
}

void TApachePHPConfig::ListView2Click() {
    const int row = ListView2.selected_row();
    // No row is selected, for instance after the list was cleared. The key chosen last stays in
    // force, so its detail controls keep working after a refill.
    if (row < 0) return;
    chosen_key_ = ListView2.cell(row, 0);
    Label8.set_visible(true);
    Memo3.set_visible(true);
    Label8.set_text(chosen_key_);
    const std::optional<std::string> value = ini_.Get(ansi(CurrentSection), ansi(chosen_key_));
    SqliteQuery& q = main_.ZQuery1;
    // Looked up by name alone, without the section; the first match supplies the text, and a key
    // without one empties the memo.
    q.set_sql(L"SELECT description FROM php_settings WHERE setting = :setting");
    q.bind("setting", chosen_key_);
    q.open();
    Memo3.set_text(q.eof() ? L"" : q.field(0));
    q.close();
    ComboBox1.clear_items();
    if (value) {
        CheckBox2.set_checked(false);
        ComboBox1.set_enabled(true);
        // Only these exact spellings bring up the two choices. A value such as "1" or "on" gets an
        // empty list but still appears as text.
        if (*value == "On" || *value == "Off") {
            ComboBox1.add_item(L"On");
            ComboBox1.add_item(L"Off");
        }
        ComboBox1.set_text(wide(*value));
    } else {
        CheckBox2.set_checked(true);
        // Disabling the box also makes ComboBox1Exit return early, so a commented-out key is not
        // given an empty value when the focus moves on.
        ComboBox1.set_enabled(false);
        ComboBox1.set_text(L"");
    }
}

// Applies the typed value when the focus leaves the field, so there is no separate confirmation.
void TApachePHPConfig::ComboBox1Exit() {
    if (chosen_key_.empty() || !ComboBox1.enabled()) return;
    // An unchanged value ends here, so merely passing through the field writes nothing. A key
    // without an active value equals no text at all, not even an empty one, and therefore goes on
    // to be set.
    if (ini_.Get(ansi(CurrentSection), ansi(chosen_key_)) == ansi(ComboBox1.text())) return;
    try {
        ini_.Set(ansi(CurrentSection), ansi(chosen_key_), ansi(ComboBox1.text()));
        SaveWorkingCopy();
    } catch (const std::exception& error) {
        ReportError(error);
        // Goes back to the last saved state, so that the value that caused the error does not
        // linger in ini_ and get written by a later save.
        ini_ = panel::PhpIni::Load(WorkingCopyPath());
        return;
    }
    // The same key may also have a field on another page. If memory_limit became 256M here while
    // its field still said 128M, Button1Click would see a difference and put 128M back.
    LoadBasicValues();
    ListKeys(CurrentSection, Edit1.text());
}

void TApachePHPConfig::CheckBox2Click() {
    if (chosen_key_.empty()) return;
    try {
        // A ticked box means commented out, so the state is passed on without inversion.
        ini_.SetCommented(ansi(CurrentSection), ansi(chosen_key_), CheckBox2.checked());
        SaveWorkingCopy();
    } catch (const std::exception& error) {
        ReportError(error);
        return;
    }
    // ini_ has just been read back from the working copy, so this is the value now in force: none
    // once the key is commented out, and the file's own value once it is active again.
    const std::optional<std::string> value = ini_.Get(ansi(CurrentSection), ansi(chosen_key_));
    ComboBox1.set_text(value ? wide(*value) : L"");
    // An active key, or one the file lacks, takes a value typed now.
    ComboBox1.set_enabled(!CheckBox2.checked());
    LoadBasicValues();
    ListKeys(CurrentSection, Edit1.text());
}

void TApachePHPConfig::LoadExtensions() {
    ListView1.clear_rows();
    // The marks are more than display: ListView1Click compares the cell with "X" to recover the
    // state, so both places must use the same text.
    for (const panel::PhpIni::Extension& extension : ini_.Extensions())
        ListView1.add_row({wide(extension.name), extension.active ? L"X" : L"-"});
}

void TApachePHPConfig::ListView1Click() {
    const int row = ListView1.selected_row();
    if (row < 0) return;
    chosen_extension_ = ListView1.cell(row, 0);
    Label11.set_visible(true);
    Label11.set_text(chosen_extension_);
    // The box says "Deaktivieren", so it is ticked for an extension that is not active.
    CheckBox3.set_checked(ListView1.cell(row, 1) != L"X");
}

void TApachePHPConfig::CheckBox3Click() {
    if (chosen_extension_.empty()) return;
    try {
        // Inverted for the same reason: a ticked box switches the extension off.
        ini_.SetExtensionActive(ansi(chosen_extension_), !CheckBox3.checked());
        SaveWorkingCopy();
    } catch (const std::exception& error) {
        ReportError(error);
        return;
    }
    // Refilling updates the mark in the list. chosen_extension_ is kept, so another click on the
    // box still applies to the same extension without selecting its row again.
    LoadExtensions();
}
