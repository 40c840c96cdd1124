/*
 * Edits the web server's base settings in a tabbed dialog. FormShow loads the stored settings into
 * the controls at each showing, and nothing is stored until Button1Click. That method first lets
 * PortsUsable refuse bad or occupied ports, then stores the values inside a database savepoint and
 * has the configuration files rewritten from them. If the rewriting fails, the savepoint is rolled
 * back and the dialog stays open; otherwise the savepoint is released, a restart is offered and
 * the dialog closes. The service's start type is kept by Windows rather than in the settings, so
 * it has its own read and write methods.
 */
#include "panel/dialogs/apache/apache_grund.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/service_start_type.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/utilities/port_holder.h"
#include "panel/dialogs/apache/apache_fields.h"
#include "panel/dialogs/apache/port_field.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// The lambda builds a new dialog whenever it is called; the registration itself only happens once,
// during static initialisation.
panel::DialogRegistration registration{L"ApacheGrund", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TApacheGrund>(app, main);
                                       }};

// Service name used for both reading and writing the start type; the two must address the same
// service.
constexpr wchar_t kService[] = L"ApacheServer";

}  // namespace

// C++ initialises members in the order the header declares them, not in the order of this list.
// PageControl1 must therefore be declared before the tab sheets, and each tab sheet before the
// controls placed on it, or a parent would be used before its reference is bound.
TApacheGrund::TApacheGrund(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Apache Grundeinstellungen", 520, 400),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 8, 504, 344)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"Logfiles", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Fehlerseiten", 0, 0, 0, 0, &PageControl1)),
      TabSheet4(add_control(ControlKind::TabSheet, L"TabSheet4", L"Performance", 0, 0, 0, 0, &PageControl1)),
      TabSheet6(add_control(ControlKind::TabSheet, L"TabSheet6", L"Weitere", 0, 0, 0, 0, &PageControl1)),
      TabSheet5(add_control(ControlKind::TabSheet, L"TabSheet5", L"SSL", 0, 0, 0, 0, &PageControl1)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Dokumentenverzeichnis:", 12, 16, 150, 16, &TabSheet1)),
      docroot(add_control(ControlKind::Edit, L"docroot", L"C:\\http", 170, 12, 310, 21, &TabSheet1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 12, 44, 150, 16, &TabSheet1)),
      port(add_control(ControlKind::Edit, L"port", L"80", 170, 40, 70, 21, &TabSheet1)),
      Label13(add_control(ControlKind::Label, L"Label13", L"Servername:", 12, 72, 150, 16, &TabSheet1)),
      servername(add_control(ControlKind::Edit, L"servername", L"localhost", 170, 68, 200, 21, &TabSheet1)),
      Label15(add_control(ControlKind::Label, L"Label15", L"AllowOverride:", 12, 100, 150, 16, &TabSheet1)),
      AllowOverride(add_control(ControlKind::Edit, L"AllowOverride", L"", 170, 96, 200, 21, &TabSheet1)),
      Label9(add_control(ControlKind::Label, L"Label9", L"Options:", 12, 128, 150, 16, &TabSheet1)),
      Options(add_control(ControlKind::Edit, L"Options", L"", 170, 124, 200, 21, &TabSheet1)),
      InstallAsServiceCheckBox(add_control(ControlKind::CheckBox, L"InstallAsServiceCheckBox",
                                           L"Webserver als Dienst installieren", 12, 164, 460, 17, &TabSheet1)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Webserver beim Systemstart automatisch aktivieren",
                            30, 188, 440, 17, &TabSheet1)),
      CheckBox3(add_control(ControlKind::CheckBox, L"CheckBox3",
                            L"Webserver nur auf eigenem PC verf\u00fcgbar machen (127.0.0.1)", 12, 212, 460, 17,
                            &TabSheet1)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Access-Log", 10, 10, 480, 80, &TabSheet2)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Datei:", 22, 34, 60, 16, &TabSheet2)),
      AccessLogEdit(add_control(ControlKind::Edit, L"AccessLogEdit", L"logs/access.log", 90, 30, 240, 21, &TabSheet2)),
      Label7(add_control(ControlKind::Label, L"Label7", L"Level:", 22, 62, 60, 16, &TabSheet2)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 90, 58, 140, 120, &TabSheet2)),
      GroupBox3(add_control(ControlKind::GroupBox, L"GroupBox3", L"Error-Log", 10, 100, 480, 80, &TabSheet2)),
      Label6(add_control(ControlKind::Label, L"Label6", L"Datei:", 22, 124, 60, 16, &TabSheet2)),
      ErrorLogEdit(add_control(ControlKind::Edit, L"ErrorLogEdit", L"logs/error.log", 90, 120, 240, 21, &TabSheet2)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Level:", 22, 152, 60, 16, &TabSheet2)),
      ComboBox2(add_control(ControlKind::ComboBox, L"ComboBox2", L"", 90, 148, 140, 200, &TabSheet2)),
      Label8(add_control(ControlKind::Label, L"Label8", L"Fehler 404:", 12, 16, 190, 16, &TabSheet3)),
      Checkbox404(add_control(ControlKind::CheckBox, L"Checkbox404", L"Standard-Fehlerseite benutzen", 210, 14, 270, 17,
                              &TabSheet3)),
      FileName404(add_control(ControlKind::Edit, L"FileName404", L"", 210, 36, 270, 21, &TabSheet3)),
      Label10(add_control(ControlKind::Label, L"Label10", L"Fehler 401:", 12, 76, 190, 16, &TabSheet3)),
      CheckBox401(add_control(ControlKind::CheckBox, L"CheckBox401", L"Standard-Fehlerseite benutzen", 210, 74, 270, 17,
                              &TabSheet3)),
      FileName401(add_control(ControlKind::Edit, L"FileName401", L"", 210, 96, 270, 21, &TabSheet3)),
      Label12(add_control(ControlKind::Label, L"Label12", L"Fehler 403:", 12, 136, 190, 16, &TabSheet3)),
      CheckBox403(add_control(ControlKind::CheckBox, L"CheckBox403", L"Standard-Fehlerseite benutzen", 210, 134, 270, 17,
                              &TabSheet3)),
      FileName403(add_control(ControlKind::Edit, L"FileName403", L"", 210, 156, 270, 21, &TabSheet3)),
      Label14(add_control(ControlKind::Label, L"Label14", L"Fehler 500:", 12, 196, 190, 16, &TabSheet3)),
      CheckBox500(add_control(ControlKind::CheckBox, L"CheckBox500", L"Standard-Fehlerseite benutzen", 210, 194, 270, 17,
                              &TabSheet3)),
      FileName500(add_control(ControlKind::Edit, L"FileName500", L"", 210, 216, 270, 21, &TabSheet3)),
      Label17(add_control(ControlKind::Label, L"Label17", L"ThreadsPerChild:", 12, 16, 150, 16, &TabSheet4)),
      ThreadsPerChild(add_control(ControlKind::Edit, L"ThreadsPerChild", L"", 170, 12, 80, 21, &TabSheet4)),
      Label18(add_control(ControlKind::Label, L"Label18", L"MaxRequestsPerChild:", 12, 44, 150, 16, &TabSheet4)),
      MaxRequestsPerChild(add_control(ControlKind::Edit, L"MaxRequestsPerChild", L"", 170, 40, 80, 21, &TabSheet4)),
      KeepAliveOn(add_control(ControlKind::CheckBox, L"KeepAliveOn", L"Keep-Alive aktivieren", 12, 80, 250, 17,
                              &TabSheet4)),
      Label19(add_control(ControlKind::Label, L"Label19", L"Timeout", 12, 108, 150, 16, &TabSheet4)),
      KeepAliveDelay(add_control(ControlKind::Edit, L"KeepAliveDelay", L"", 170, 104, 80, 21, &TabSheet4)),
      Label23(add_control(ControlKind::Label, L"Label23", L"Weitere Direktiven:", 12, 10, 300, 16, &TabSheet6)),
      weitere(add_control(ControlKind::Memo, L"weitere", L"", 12, 30, 476, 130, &TabSheet6)),
      Label22(add_control(ControlKind::Label, L"Label22", L"Weitere Direktiven (SSL):", 12, 168, 300, 16, &TabSheet6)),
      weitere_ssl(add_control(ControlKind::Memo, L"weitere_ssl", L"", 12, 188, 476, 120, &TabSheet6)),
      sslcheckbox(add_control(ControlKind::CheckBox, L"sslcheckbox", L"https/SSL aktivieren", 12, 14, 300, 17,
                              &TabSheet5)),
      Label21(add_control(ControlKind::Label, L"Label21", L"Port:", 12, 46, 170, 16, &TabSheet5)),
      sslport(add_control(ControlKind::Edit, L"sslport", L"80", 190, 42, 70, 21, &TabSheet5)),
      Label16(add_control(ControlKind::Label, L"Label16", L"Zertifikat:", 12, 74, 170, 16, &TabSheet5)),
      ssl_cert(add_control(ControlKind::Edit, L"ssl_cert", L"", 190, 70, 290, 21, &TabSheet5)),
      Label20(add_control(ControlKind::Label, L"Label20", L"Schl\u00fcssel:", 12, 102, 170, 16, &TabSheet5)),
      ssl_key(add_control(ControlKind::Edit, L"ssl_key", L"", 190, 98, 290, 21, &TabSheet5)),
      Label26(add_control(ControlKind::Label, L"Label26", L"Chain:", 12, 130, 170, 16, &TabSheet5)),
      ssl_chain(add_control(ControlKind::Edit, L"ssl_chain", L"", 190, 126, 290, 21, &TabSheet5)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Self-Signed Zertifikat benutzen", 190, 160, 220, 25,
                          &TabSheet5)),
      Button1(add_control(ControlKind::Button, L"Button1", L"\u00c4ndern", 344, 364, 80, 25)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Abbrechen", 432, 364, 80, 25)),
      main_(main) {
    // The lists must be filled before the first showing, because FormShow can select only a line
    // that is already there.
    panel::AddAccessLogLevels(ComboBox1);
    panel::AddErrorLogLevels(ComboBox2);
    // Only displays whether the server is set up as a service: FormShow ticks it from the setting,
    // and Button1Click does not store it.
    InstallAsServiceCheckBox.set_enabled(false);
    // Ties each "use the standard page" box to its file field, so that one loop can wire all four
    // pairs.
    const std::pair<formkit::Control*, formkit::Control*> pages[] = {
        {&Checkbox404, &FileName404}, {&CheckBox401, &FileName401}, {&CheckBox403, &FileName403}, {&CheckBox500, &FileName500}};
    for (auto [box, file] : pages) {
        // Starts in the state that a stored "default" gives: box ticked, field locked.
        box->set_checked(true);
        file->set_enabled(false);
        // Copies the two pointers, not references to the loop variables, because the handler
        // outlives this constructor. The pointers stay valid since the controls belong to the
        // form. FormShow calls the same handler to set the fields after loading.
        box->OnClick = [box, file] { file->set_enabled(!box->checked()); };
    }
    show_tab_sheet(TabSheet1);
    center_on_screen();
    panel::RegisterTranslatedForm(L"apache_grund", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    // Closes without storing; the next showing loads the stored values again.
    Button3.OnClick = [this] { close(); };
}

TApacheGrund::~TApacheGrund() { panel::ForgetTranslatedForm(*this); }

// Overwrites every editable control except the autostart box from the settings, so edits abandoned
// in an earlier showing do not come back.
void TApacheGrund::FormShow() {
    auto get = [this](const wchar_t* key) { return main_.GetSetting(L"apache_settings", key); };
    docroot.set_text(get(L"docroot"));
    port.set_text(get(L"port"));
    servername.set_text(get(L"servername"));
    AllowOverride.set_text(get(L"allowoverride"));
    Options.set_text(get(L"options"));
    // The autostart box follows the mode at every showing: a server set up
    // as a service meanwhile gets it back.
    const bool service = main_.GetSetting(L"general", L"apache_service") == L"1";
    InstallAsServiceCheckBox.set_checked(service);
    // Must come before ReadApacheStartMode, which does nothing while this box is disabled.
    CheckBox1.set_enabled(service);
    CheckBox3.set_checked(main_.GetSetting(L"general", L"apache_localhost") == L"1");
    ReadApacheStartMode();
    AccessLogEdit.set_text(get(L"accesslog"));
    ErrorLogEdit.set_text(get(L"errorlog"));
    // A stored level that is not in the list leaves the box without a selection, and saving would
    // then store an empty level.
    panel::ChooseEntry(ComboBox1, get(L"access_loglevel"));
    panel::ChooseEntry(ComboBox2, get(L"error_loglevel"));
    panel::ShowErrorPage(Checkbox404, FileName404, get(L"404_page"));
    panel::ShowErrorPage(CheckBox401, FileName401, get(L"401_page"));
    panel::ShowErrorPage(CheckBox403, FileName403, get(L"403_page"));
    panel::ShowErrorPage(CheckBox500, FileName500, get(L"500_page"));
    // Runs the click handlers by hand so that each file field matches the box just loaded: a
    // stored "default" ticks the box and locks the field, while a stored path unticks it and opens
    // the field.
    for (formkit::Control* box : {&Checkbox404, &CheckBox401, &CheckBox403, &CheckBox500})
        if (box->OnClick) box->OnClick();
    ThreadsPerChild.set_text(get(L"ThreadsPerChild"));
    MaxRequestsPerChild.set_text(get(L"MaxRequestsPerChild"));
    KeepAliveDelay.set_text(get(L"KeepAliveDelay"));
    KeepAliveOn.set_checked(get(L"KeepAliveOn") == L"1");
    // The extra SSL directives are shown according to the stored setting. Ticking sslcheckbox does
    // not change that while the dialog is open; the next showing does.
    const bool ssl = get(L"apache_ssl") == L"1";
    Label22.set_visible(ssl);
    weitere_ssl.set_visible(ssl);
    weitere.set_text(get(L"weitere"));
    weitere_ssl.set_text(get(L"weitere_ssl"));
    sslcheckbox.set_checked(ssl);
    sslport.set_text(get(L"sslport"));
    ssl_cert.set_text(get(L"ssl_certfile"));
    ssl_key.set_text(get(L"ssl_keyfile"));
    ssl_chain.set_text(get(L"ssl_chain"));
    // Returns to the first tab, since the user or a refused port may have left another one in
    // front.
    show_tab_sheet(TabSheet1);
    TranslateForm(L"apache_grund");
}

// Ticks or clears the autostart box from the service's real start type. An empty optional equals
// neither constant, so when the type cannot be read, or is something else such as disabled, the
// box keeps its state.
void TApacheGrund::ReadApacheStartMode() {
    if (!CheckBox1.enabled()) return;
    const std::optional<DWORD> start = panel::ReadServiceStart(kService);
    if (start == panel::kServiceManualStart) CheckBox1.set_checked(false);
    if (start == panel::kServiceAutoStart) CheckBox1.set_checked(true);
}

// Writes automatic or manual start, and only in service mode, which the enabled box stands for.
// Errors are left to the caller, and Button1Click reports them.
void TApacheGrund::WriteApacheStartMode() {
    if (!CheckBox1.enabled()) return;
    panel::WriteServiceStart(kService, CheckBox1.checked() ? panel::kServiceAutoStart : panel::kServiceManualStart);
}

// Only fills in the two paths; they are stored with everything else by Button1Click. The chain
// field is left as it is.
void TApacheGrund::Button2Click() {
    ssl_cert.set_text(L"conf/ssl/localhost.crt");
    ssl_key.set_text(L"conf/ssl/localhost.key");
}

// Checks in two steps: first that the ports are valid numbers, then that newly chosen ones are not
// in use. On a refusal it brings the tab with the faulty field to the front.
bool TApacheGrund::PortsUsable() {
    const std::optional<int> http = panel::PortNumber(port.text());
    const std::optional<int> https = panel::PortNumber(sslport.text());
    // The SSL port counts only while SSL is ticked. Past this check http holds a value, and https
    // holds one whenever SSL is ticked, which is what makes the dereferences below valid.
    if (!http || (sslcheckbox.checked() && !https)) {
        app().message_box(main_.GetTranslatedString(L"port_zahl"), caption(), MB_OK | MB_ICONERROR);
        // If http is valid, the SSL port must be the one refused, so its tab is shown; otherwise
        // the first tab is.
        show_tab_sheet(http ? TabSheet5 : TabSheet1);
        return false;
    }
    // A port the web server does not have yet must be free; its own ports
    // answer while it runs.
    std::vector<std::pair<int, const wchar_t*>> moved;
    // Compares the text with the stored setting: with "80" stored, typing "8080" adds 8080 to the
    // list, while leaving "80" adds nothing, even though the running web server answers there.
    if (port.text() != main_.GetSetting(L"apache_settings", L"port")) moved.push_back({*http, L"port"});
    if (sslcheckbox.checked() && sslport.text() != main_.GetSetting(L"apache_settings", L"sslport"))
        moved.push_back({*https, L"sslport"});
    // Stops at the first occupied port, so the user sees one message at a time, with the HTTP port
    // checked before the SSL port.
    for (auto [number, name] : moved) {
        // An answer on the loopback address means that some program already listens on this port.
        if (!main_.IsPortOpened("127.0.0.1", number)) continue;
        // The holder's name may be empty; the message then leaves out the brackets.
        const std::wstring holder = panel::PortHolderName(number);
        app().message_box(L"Auf Port " + std::to_wstring(number) + L" l\u00e4uft bereits ein Server" +
                              (holder.empty() ? std::wstring() : L" (" + holder + L")") +
                              L".\nBitte w\u00e4hlen Sie einen anderen Port.",
                          main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        // Wrapped in std::wstring to compare the characters; comparing the two pointers would only
        // compare addresses.
        show_tab_sheet(std::wstring(name) == L"port" ? TabSheet1 : TabSheet5);
        return false;
    }
    return true;
}

// Order matters here: check the ports, open the savepoint, store the values, write the files, then
// release or roll back. Each way out after the SAVEPOINT statement has to end it.
void TApacheGrund::Button1Click() {
    if (!PortsUsable()) return;
    // The settings as they were come back when the web server's files cannot
    // take them: a refused value is never stored, so later writes (a new
    // virtual host) do not fail on it.
    SqliteQuery& q = main_.ZQuery1;
    // In SQLite a savepoint outside a transaction opens one. It covers the writes made on the same
    // connection, so the settings below have to go through the connection that ZQuery1 uses.
    q.set_sql(L"SAVEPOINT apache_base_settings");
    q.exec_sql();
    auto put = [this](const wchar_t* key, const std::wstring& value) {
        main_.UpdateSetting(L"apache_settings", key, value);
    };
    put(L"port", port.text());
    put(L"docroot", docroot.text());
    put(L"servername", servername.text());
    put(L"allowoverride", AllowOverride.text());
    put(L"options", Options.text());
    // Kept under "general", unlike the values around it, and FormShow reads it from there; it
    // still falls under the savepoint.
    main_.UpdateSetting(L"general", L"apache_localhost", CheckBox3.checked() ? L"1" : L"0");
    // A refused start type is reported but does not stop the saving of the other settings. It
    // lives in the Windows service configuration, so the savepoint does not cover it.
    try {
        WriteApacheStartMode();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
    }
    put(L"errorlog", ErrorLogEdit.text());
    put(L"error_loglevel", panel::ChosenEntry(ComboBox2));
    put(L"accesslog", AccessLogEdit.text());
    put(L"access_loglevel", panel::ChosenEntry(ComboBox1));
    // A ticked box stores "default" whatever its field holds, which is the value ShowErrorPage
    // recognises at the next showing.
    put(L"404_page", panel::ErrorPageValue(Checkbox404, FileName404));
    put(L"401_page", panel::ErrorPageValue(CheckBox401, FileName401));
    put(L"403_page", panel::ErrorPageValue(CheckBox403, FileName403));
    put(L"500_page", panel::ErrorPageValue(CheckBox500, FileName500));
    put(L"ThreadsPerChild", ThreadsPerChild.text());
    put(L"MaxRequestsPerChild", MaxRequestsPerChild.text());
    put(L"KeepAliveOn", KeepAliveOn.checked() ? L"1" : L"0");
    put(L"KeepAliveDelay", KeepAliveDelay.text());
    put(L"weitere", weitere.text());
    put(L"weitere_ssl", weitere_ssl.text());
    // The port and certificate fields are stored even when SSL is switched off, so switching it on
    // again later finds them.
    put(L"apache_ssl", sslcheckbox.checked() ? L"1" : L"0");
    put(L"sslport", sslport.text());
    put(L"ssl_certfile", ssl_cert.text());
    put(L"ssl_keyfile", ssl_key.text());
    put(L"ssl_chain", ssl_chain.text());
    try {
        // Receives no values from the dialog, so everything must have been stored before this
        // call.
        main_.WriteApacheConfig();
    } catch (const std::exception& error) {
        // The files and the settings keep what they held; the dialog stays
        // open to mend it.
        q.set_sql(L"ROLLBACK TO apache_base_settings");
        // ROLLBACK TO undoes the writes but leaves the savepoint open; only the RELEASE that
        // follows removes it. Without that, the transaction would stay open and later writes would
        // become part of it.
        q.exec_sql();
        q.set_sql(L"RELEASE apache_base_settings");
        q.exec_sql();
        // Shown only after the savepoint is gone, so no transaction stays open while the box waits
        // for an answer.
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    // Keeps the new values, and commits them if this savepoint was the one that opened the
    // transaction.
    q.set_sql(L"RELEASE apache_base_settings");
    q.exec_sql();
    main_.Delay(150);
    // Asked only after files and settings are both in place, so a restarted server reads the new
    // configuration. Answering No still keeps what was saved, and the dialog closes either way.
    panel::OfferWebServerRestart(main_, *this);
    close();
}
