/*
 * Lists the web server's virtual hosts and edits, adds or deletes them. GetList fills the list
 * from the vhost table plus optional default hosts, and a selected row goes through
 * ListView1SelectItem to ShowHost, which allows editing, or ShowDefaultHost, which only displays
 * the general settings. CurrentVhostId ties the fields to a table row, with 0 meaning there is
 * nothing to save. Saving and deleting rewrite the server's files and set Changed, which makes
 * FormClose offer a restart. The queries share main_.ZQuery1, so one must be finished before the
 * next begins.
 */
#include "panel/dialogs/apache/apache_vhost_config.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/apache/apache_fields.h"
#include "panel/dialogs/apache/apache_new.h"
#include "panel/dialogs/apache/apache_vhost_new.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Makes the dialog known by name during static initialisation, the same mechanism through which
// Button1Click finds "ApacheVhostNew".
panel::DialogRegistration registration{L"ApacheVhostConfig", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TApacheVhostConfig>(app, main);
                                       }};

// Names of the two rows that have no table entry behind them. ListView1SelectItem compares with
// the SSL name to tell them apart, but only after the empty id has marked the row as a default
// host, so a real host with the same server name is not mistaken for one.
constexpr wchar_t kDefaultHost[] = L"DefaultHost";
constexpr wchar_t kDefaultSslHost[] = L"DefaultHost SSL";

}  // namespace

// Children receive the address of their parent control, so PageControl1 has to exist before the
// sheets and the sheets before their fields. Members are initialised in the order the class
// declares them, not the order of this list, so the declarations must keep that sequence.
TApacheVhostConfig::TApacheVhostConfig(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Apache vHost-Konfiguration", 700, 400),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 8, 8, 200, 350)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Neuer vHost", 8, 366, 98, 25)),
      Button2(add_control(ControlKind::Button, L"Button2", L"vHost l\u00f6schen", 110, 366, 98, 25)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Speichern", 602, 366, 90, 25)),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 216, 8, 476, 350)),
      TabSheetEmpty(add_control(ControlKind::TabSheet, L"TabSheetEmpty", L"vHost-Verwaltung", 0, 0, 0, 0, &PageControl1)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"Logfiles", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Fehlerseiten", 0, 0, 0, 0, &PageControl1)),
      TabSheet5(add_control(ControlKind::TabSheet, L"TabSheet5", L"Performance", 0, 0, 0, 0, &PageControl1)),
      TabSheet4(add_control(ControlKind::TabSheet, L"TabSheet4", L"Weitere", 0, 0, 0, 0, &PageControl1)),
      TabSheet6(add_control(ControlKind::TabSheet, L"TabSheet6", L"SSL", 0, 0, 0, 0, &PageControl1)),
      Label1(add_control(ControlKind::Label, L"Label1", L"VHost-Verwaltung", 20, 20, 300, 16, &TabSheetEmpty)),
      Label6(add_control(ControlKind::Label, L"Label6", L"Host-IP:", 12, 14, 130, 16, &TabSheet1)),
      HostIP(add_control(ControlKind::Edit, L"HostIP", L"", 150, 10, 120, 21, &TabSheet1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Port:", 12, 42, 130, 16, &TabSheet1)),
      Port(add_control(ControlKind::Edit, L"Port", L"", 150, 38, 60, 21, &TabSheet1)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Servername:", 12, 70, 130, 16, &TabSheet1)),
      servername(add_control(ControlKind::Edit, L"servername", L"", 150, 66, 300, 21, &TabSheet1)),
      Label7(add_control(ControlKind::Label, L"Label7", L"Server-Alias:", 12, 98, 130, 16, &TabSheet1)),
      ServerAlias(add_control(ControlKind::Edit, L"ServerAlias", L"", 150, 94, 300, 21, &TabSheet1)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Dokumentenverzeichnis:", 12, 126, 130, 16, &TabSheet1)),
      docroot(add_control(ControlKind::Edit, L"docroot", L"", 150, 122, 300, 21, &TabSheet1)),
      Label24(add_control(ControlKind::Label, L"Label24", L"AllowOverride:", 12, 154, 130, 16, &TabSheet1)),
      AllowOverride(add_control(ControlKind::Edit, L"AllowOverride", L"", 150, 150, 300, 21, &TabSheet1)),
      Label25(add_control(ControlKind::Label, L"Label25", L"Options:", 12, 182, 130, 16, &TabSheet1)),
      Options(add_control(ControlKind::Edit, L"Options", L"", 150, 178, 300, 21, &TabSheet1)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Hinweis: Der DefaultHost \u00fcbernimmt automatisch die "
                                                        L"Grundeinstellungen",
                         12, 214, 450, 32, &TabSheet1)),
      Label8(add_control(ControlKind::Label, L"Label8", L"Access-Log:", 12, 14, 130, 16, &TabSheet2)),
      AccessLogEdit(add_control(ControlKind::Edit, L"AccessLogEdit", L"", 150, 10, 300, 21, &TabSheet2)),
      Label9(add_control(ControlKind::Label, L"Label9", L"Level:", 12, 42, 130, 16, &TabSheet2)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 150, 38, 140, 120, &TabSheet2)),
      Label10(add_control(ControlKind::Label, L"Label10", L"Error-Log:", 12, 80, 130, 16, &TabSheet2)),
      ErrorLogEdit(add_control(ControlKind::Edit, L"ErrorLogEdit", L"", 150, 76, 300, 21, &TabSheet2)),
      Label11(add_control(ControlKind::Label, L"Label11", L"Level:", 12, 108, 130, 16, &TabSheet2)),
      ComboBox2(add_control(ControlKind::ComboBox, L"ComboBox2", L"", 150, 104, 140, 200, &TabSheet2)),
      Checkbox404(add_control(ControlKind::CheckBox, L"Checkbox404", L"Standard-Fehlerseite benutzen (404)", 12, 12,
                              300, 17, &TabSheet3)),
      FileName404(add_control(ControlKind::Edit, L"FileName404", L"", 12, 32, 440, 21, &TabSheet3)),
      CheckBox401(add_control(ControlKind::CheckBox, L"CheckBox401", L"Standard-Fehlerseite benutzen (401)", 12, 66,
                              300, 17, &TabSheet3)),
      FileName401(add_control(ControlKind::Edit, L"FileName401", L"", 12, 86, 440, 21, &TabSheet3)),
      CheckBox403(add_control(ControlKind::CheckBox, L"CheckBox403", L"Standard-Fehlerseite benutzen (403)", 12, 120,
                              300, 17, &TabSheet3)),
      FileName403(add_control(ControlKind::Edit, L"FileName403", L"", 12, 140, 440, 21, &TabSheet3)),
      CheckBox500(add_control(ControlKind::CheckBox, L"CheckBox500", L"Standard-Fehlerseite benutzen (500)", 12, 174,
                              300, 17, &TabSheet3)),
      FileName500(add_control(ControlKind::Edit, L"FileName500", L"", 12, 194, 440, 21, &TabSheet3)),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"Standardeinstellungen benutzen", 12, 12, 300, 17,
                            &TabSheet5)),
      KeepAliveOn(add_control(ControlKind::CheckBox, L"KeepAliveOn", L"Keep-Alive aktivieren", 12, 40, 300, 17,
                              &TabSheet5)),
      KeepAliveDelay(add_control(ControlKind::Edit, L"KeepAliveDelay", L"", 150, 64, 60, 21, &TabSheet5)),
      // The worker group is hidden in the form; its fields only show values.
      ThreadsPerChild(add_control(ControlKind::Edit, L"ThreadsPerChild", L"", 0, 400, 10, 10)),
      MaxRequestsPerChild(add_control(ControlKind::Edit, L"MaxRequestsPerChild", L"", 0, 400, 10, 10)),
      Label23(add_control(ControlKind::Label, L"Label23", L"Weitere Direktiven:", 12, 10, 300, 16, &TabSheet4)),
      Memo1(add_control(ControlKind::Memo, L"Memo1", L"", 12, 30, 440, 270, &TabSheet4)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"SSL-Zertifikat", 10, 10, 450, 150, &TabSheet6)),
      Edit5(add_control(ControlKind::Edit, L"Edit5", L"", 22, 34, 420, 21, &TabSheet6)),
      Edit6(add_control(ControlKind::Edit, L"Edit6", L"", 22, 62, 420, 21, &TabSheet6)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 22, 90, 420, 21, &TabSheet6)),
      Button4(add_control(ControlKind::Button, L"Button4", L"Self-Signed Zertifikat benutzen", 22, 120, 220, 25,
                          &TabSheet6)),
      GroupBox6(add_control(ControlKind::GroupBox, L"GroupBox6", L"", 10, 170, 450, 90, &TabSheet6)),
      Label27(add_control(ControlKind::Label, L"Label27",
                          L"Dies ist kein SSL-VHost.\nM\u00f6chten Sie SSL nutzen, m\u00fcssen Sie f\u00fcr jeden normalen "
                          L"Host einen\nseperaten SSL-VHost erstellen.",
                          22, 190, 430, 60, &TabSheet6)),
      main_(main) {
    ListView1.add_column(L"VHost", 140);
    ListView1.add_column(L"SSL", 50);
    // A column of width 0 keeps the vhost id out of sight while cell(row, 2) can still read it.
    // Default hosts have an empty text there.
    ListView1.add_column(L"", 0);
    // The level lists have to be filled before a host is shown, because ChooseEntry works on the
    // entries of these boxes.
    panel::AddAccessLogLevels(ComboBox1);
    panel::AddErrorLogLevels(ComboBox2);
    // Hidden in the form until a row says otherwise.
    for (formkit::Control* c : {&ThreadsPerChild, &MaxRequestsPerChild, &Label5, &GroupBox1, &Edit5, &Edit6, &Edit1,
                                &Button4, &GroupBox6, &Label27})
        c->set_visible(false);
    ShowEditingPages(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"apache_vhost_config", *this);
    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };
    ListView1.OnChange = [this] { ListView1SelectItem(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    // Only fills in the two fields; nothing is stored until Button3Click saves the host. The chain
    // field keeps its text.
    Button4.OnClick = [this] {
        Edit5.set_text(L"conf/ssl/localhost.crt");
        Edit6.set_text(L"conf/ssl/localhost.key");
    };
    CheckBox1.OnClick = [this] { CheckBox1Click(); };
}

TApacheVhostConfig::~TApacheVhostConfig() { panel::ForgetTranslatedForm(*this); }

// Every opening starts with no host chosen and the placeholder page in front. Clearing Changed
// limits the restart offer to edits made during this showing.
void TApacheVhostConfig::FormShow() {
    Changed = false;
    CurrentVhostId = 0;
    GetList();
    EnableEditing(false);
    ShowEditingPages(false);
    TranslateForm(L"apache_vhost_config");
}

// Rebuilds the rows without touching CurrentVhostId, so a host being edited remains the target of
// the next save after the list is renewed.
void TApacheVhostConfig::GetList() {
    ListView1.clear_rows();
    // The SSL default row depends on both settings: with show_default_vhosts at 1 and apache_ssl
    // at 0, just the plain default host is listed.
    if (main_.GetSetting(L"general", L"show_default_vhosts") == L"1") {
        ListView1.add_row({kDefaultHost, L"NO", L""});
        if (main_.GetSetting(L"apache_settings", L"apache_ssl") == L"1") ListView1.add_row({kDefaultSslHost, L"YES", L""});
    }
    SqliteQuery& q = main_.ZQuery1;
    q.set_sql(L"SELECT id,ssl,servername FROM vhost");
    for (q.open(); !q.eof(); q.next())
        ListView1.add_row({q.field(L"servername"), q.field(L"ssl") == L"1" ? L"YES" : L"NO", q.field(L"id")});
    // The query object is shared with the rest of the form, so it is released as soon as the rows
    // are copied.
    q.close();
}

// Button3 is in the list, so a default host cannot be saved. The certificate controls are not;
// ShowHost and ShowDefaultHost switch those themselves. The keep-alive fields are enabled here
// without regard to CheckBox1, so a caller has to apply that rule afterwards.
void TApacheVhostConfig::EnableEditing(bool host_row) {
    for (formkit::Control* c :
         {&HostIP, &Port, &servername, &ServerAlias, &docroot, &AllowOverride, &Options, &AccessLogEdit, &ComboBox1,
          &ErrorLogEdit, &ComboBox2, &Checkbox404, &CheckBox401, &CheckBox403, &CheckBox500, &FileName404, &FileName401,
          &FileName403, &FileName500, &CheckBox1, &KeepAliveOn, &KeepAliveDelay, &Memo1, &Button3})
        c->set_enabled(host_row);
}

// Only the placeholder's tab, or only the tabs of the six editing pages.
void TApacheVhostConfig::ShowEditingPages(bool shown) {
    for (formkit::Control* sheet : {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet5, &TabSheet4, &TabSheet6})
        set_tab_visible(*sheet, shown);
    // The placeholder is always the opposite of the editing pages, so there is a visible tab to
    // select next. Choosing another host brings the first page to the front again.
    set_tab_visible(TabSheetEmpty, !shown);
    show_tab_sheet(shown ? TabSheet1 : TabSheetEmpty);
}

void TApacheVhostConfig::ListView1SelectItem() {
    const int row = ListView1.selected_row();
    // A change can also mean that nothing is selected any more; the pages then stay as they are.
    if (row < 0) return;
    ShowEditingPages(true);
    const std::wstring id = ListView1.cell(row, 2);
    // The id decides which way to go: "7" loads row 7 for editing, while an empty one means a
    // default host, and testing it first also keeps std::stoi from throwing on an empty text.
    if (id.empty())
        ShowDefaultHost(ListView1.cell(row, 0) == kDefaultSslHost);
    else
        ShowHost(std::stoi(id));
}

// Loads one table row into the fields and makes it the target of Button3Click. The query stays
// open while the fields are filled, so nothing in between may use ZQuery1 for another statement.
void TApacheVhostConfig::ShowHost(int id) {
    CurrentVhostId = id;
    Label5.set_visible(false);
    // Has to come before the keep-alive lines further down, which disable two of these fields
    // again when the host uses the standard values.
    EnableEditing(true);
    for (formkit::Control* c : {&Edit5, &Edit6, &Edit1, &Button4}) c->set_enabled(true);
    SqliteQuery& q = main_.ZQuery1;
    q.set_sql(L"SELECT * FROM vhost WHERE id = :id");
    q.bind("id", std::to_wstring(id));
    q.open();
    if (q.eof()) {
        q.close();
        return;
    }
    auto f = [&q](const wchar_t* column) { return q.field(column); };
    const bool ssl = f(L"ssl") == L"1";
    // Kept for Button3Click, which decides from it whether the certificate columns are part of the
    // update.
    current_ssl_ = ssl;
    // The certificate group and the hint that this is no SSL host share the same page, so exactly
    // one of the two is shown.
    GroupBox1.set_visible(ssl);
    for (formkit::Control* c : {&Edit5, &Edit6, &Edit1, &Button4}) c->set_visible(ssl);
    GroupBox6.set_visible(!ssl);
    Label27.set_visible(!ssl);
    HostIP.set_text(f(L"hostip"));
    Port.set_text(f(L"port"));
    servername.set_text(f(L"servername"));
    ServerAlias.set_text(f(L"serveralias"));
    docroot.set_text(f(L"docroot"));
    AllowOverride.set_text(f(L"allowoverride"));
    Options.set_text(f(L"options"));
    AccessLogEdit.set_text(f(L"accesslog"));
    ErrorLogEdit.set_text(f(L"errorlog"));
    // The stored level is a text, so it is matched to an entry of the box here and read back with
    // ChosenEntry when saving.
    panel::ChooseEntry(ComboBox1, f(L"access_loglevel"));
    panel::ChooseEntry(ComboBox2, f(L"error_loglevel"));
    // Each error page is one stored value shown through a box and a file name; Button3Click turns
    // the pair back into one value with ErrorPageValue.
    panel::ShowErrorPage(Checkbox404, FileName404, f(L"e404_page"));
    panel::ShowErrorPage(CheckBox401, FileName401, f(L"e401_page"));
    panel::ShowErrorPage(CheckBox403, FileName403, f(L"e403_page"));
    panel::ShowErrorPage(CheckBox500, FileName500, f(L"e500_page"));
    // With perf_default at 1 the keep-alive fields are greyed but still show the row's values, and
    // a save writes those values back along with the flag.
    const bool standard = f(L"perf_default") == L"1";
    CheckBox1.set_checked(standard);
    KeepAliveOn.set_enabled(!standard);
    KeepAliveDelay.set_enabled(!standard);
    ThreadsPerChild.set_text(f(L"ThreadsPerChild"));
    MaxRequestsPerChild.set_text(f(L"MaxRequestsPerChild"));
    KeepAliveDelay.set_text(f(L"KeepAliveDelay"));
    KeepAliveOn.set_checked(f(L"KeepAliveOn") == L"1");
    Memo1.set_text(f(L"weitere"));
    Edit5.set_text(f(L"ssl_certfile"));
    Edit6.set_text(f(L"ssl_keyfile"));
    Edit1.set_text(f(L"ssl_chain"));
    q.close();
}

// Shows the general settings as if they were a host. They belong to no table row, so the id is set
// to 0 and editing is switched off, which blocks a save in two ways.
void TApacheVhostConfig::ShowDefaultHost(bool ssl) {
    CurrentVhostId = 0;
    Label5.set_visible(true);
    EnableEditing(false);
    // For the SSL default host the certificate controls are visible but locked; for the plain one
    // they are hidden further down, so their enabled state does not show.
    for (formkit::Control* c : {&Edit5, &Edit6, &Edit1, &Button4}) c->set_enabled(!ssl);
    auto get = [this](const wchar_t* key) { return main_.GetSetting(L"apache_settings", key); };
    HostIP.set_text(L"*");
    // The two default hosts differ mainly in the port: after the set-up dialog ran, the SSL row
    // shows 443 and the plain row the port typed there.
    Port.set_text(get(ssl ? L"sslport" : L"port"));
    ServerAlias.set_text(L"");
    servername.set_text(get(L"servername"));
    docroot.set_text(get(L"docroot"));
    AllowOverride.set_text(get(L"allowoverride"));
    Options.set_text(get(L"options"));
    AccessLogEdit.set_text(get(L"accesslog"));
    ErrorLogEdit.set_text(get(L"errorlog"));
    panel::ChooseEntry(ComboBox1, get(L"access_loglevel"));
    panel::ChooseEntry(ComboBox2, get(L"error_loglevel"));
    ThreadsPerChild.set_text(get(L"ThreadsPerChild"));
    MaxRequestsPerChild.set_text(get(L"MaxRequestsPerChild"));
    KeepAliveOn.set_checked(get(L"KeepAliveOn") == L"1");
    KeepAliveDelay.set_text(get(L"KeepAliveDelay"));
    Memo1.set_text(get(L"weitere"));
    CheckBox1.set_checked(false);
    GroupBox1.set_visible(ssl);
    for (formkit::Control* c : {&Edit5, &Edit6, &Edit1, &Button4}) c->set_visible(ssl);
    GroupBox6.set_visible(!ssl);
    Label27.set_visible(!ssl);
    // The same certificate and key paths that TApacheNew::StoreSettings writes to the settings,
    // with an empty chain.
    if (ssl) {
        Edit5.set_text(L"conf/ssl/localhost.crt");
        Edit6.set_text(L"conf/ssl/localhost.key");
        Edit1.set_text(L"");
    }
}

// Applies while editing the rule ShowHost applies on loading: standard values and own keep-alive
// values exclude each other.
void TApacheVhostConfig::CheckBox1Click() {
    KeepAliveOn.set_enabled(!CheckBox1.checked());
    KeepAliveDelay.set_enabled(!CheckBox1.checked());
}

void TApacheVhostConfig::Button1Click() {
    // The cast gives null both when no dialog is registered under the name and when it has another
    // type, so either case ends in the message below.
    auto* dialog = dynamic_cast<TApacheVhostNew*>(panel::FindDialog(L"ApacheVhostNew"));
    if (!dialog) {
        main_.DialogNotAvailable(L"ApacheVhostNew");
        return;
    }
    // Called by the other dialog when a host was added, so the list is renewed and the restart
    // offer is noted without waiting for that dialog to return.
    dialog->OnAdded = [this] {
        GetList();
        Changed = true;
    };
    dialog->show_modal();
}

void TApacheVhostConfig::Button2Click() {
    const int row = ListView1.selected_row();
    // Default hosts have no id and thus no row to delete; they get the same request to mark an
    // entry as an empty selection does.
    if (row < 0 || ListView1.cell(row, 2).empty()) {
        app().message_box(main_.GetTranslatedString(L"eintrag_markieren"), caption(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (app().message_box(main_.GetTranslatedString(L"vhost_wirklich_loeschen"), main_.GetTranslatedString(L"besteatigen"),
                          MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    SqliteQuery& q = main_.ZQuery1;
    q.set_sql(L"DELETE FROM vhost WHERE id = :id");
    // The id comes from the marked list row rather than from CurrentVhostId, so what is deleted is
    // what the user sees selected.
    q.bind("id", ListView1.cell(row, 2));
    q.exec_sql();
    app().message_box(main_.GetTranslatedString(L"vhost_geloescht"), main_.GetTranslatedString(L"erfolg"),
                      MB_OK | MB_ICONINFORMATION);
    // Runs after the delete, so that the stored count no longer includes the removed host.
    StoreVhostCount(main_);
    try {
        main_.WriteApacheConfig();
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
    }
    main_.Delay(150);
    GetList();
    if (ListView1.row_count() > 0) ListView1.select_row(0);
    Changed = true;
    // Has to follow select_row: should that call load the first host into the pages, these lines
    // return the form to the placeholder with no host to save.
    CurrentVhostId = 0;
    EnableEditing(false);
    ShowEditingPages(false);
}

// Checks first, then writes table and server files as one unit, so a rejected root or address
// leaves both as they were.
void TApacheVhostConfig::Button3Click() {
    if (CurrentVhostId == 0) return;
    const std::wstring root = StripTrailingBackslash(docroot.text());
    if (!panel::DocumentRootAllowed(*this, main_, root)) return;
    if (!panel::HostAddressUsable(*this, main_, HostIP, Port)) {
        // The address and port fields are on this page, so it is brought forward for the user to
        // correct them.
        show_tab_sheet(TabSheet1);
        return;
    }
    docroot.set_text(root);
    const bool ssl = current_ssl_;
    // Binds the current fields to the named parameters of the statement it is given. Every name
    // here must also appear in the column text below, so a new column has to be added in both
    // places.
    auto save = [&](const std::wstring& sql) {
        SqliteQuery& q = main_.ZQuery1;
        q.set_sql(sql);
        q.bind("id", std::to_wstring(CurrentVhostId));
        q.bind("hostip", HostIP.text());
        q.bind("port", Port.text());
        q.bind("servername", servername.text());
        q.bind("serveralias", ServerAlias.text());
        q.bind("docroot", root);
        q.bind("allowoverride", AllowOverride.text());
        q.bind("options", Options.text());
        q.bind("accesslog", AccessLogEdit.text());
        q.bind("access_loglevel", panel::ChosenEntry(ComboBox1));
        q.bind("errorlog", ErrorLogEdit.text());
        q.bind("error_loglevel", panel::ChosenEntry(ComboBox2));
        q.bind("e404_page", panel::ErrorPageValue(Checkbox404, FileName404));
        q.bind("e401_page", panel::ErrorPageValue(CheckBox401, FileName401));
        q.bind("e403_page", panel::ErrorPageValue(CheckBox403, FileName403));
        q.bind("e500_page", panel::ErrorPageValue(CheckBox500, FileName500));
        q.bind("perf_default", CheckBox1.checked() ? L"1" : L"0");
        q.bind("KeepAliveOn", KeepAliveOn.checked() ? L"1" : L"0");
        q.bind("KeepAliveDelay", KeepAliveDelay.text());
        q.bind("weitere", Memo1.text());
        // The certificate parameters are part of the statement only for an SSL host, so this test
        // has to match the one that appends them.
        if (ssl) {
            q.bind("ssl_certfile", Edit5.text());
            q.bind("ssl_keyfile", Edit6.text());
            q.bind("ssl_chain", Edit1.text());
        }
        q.exec_sql();
    };
    // The ssl flag is not among the columns, so saving cannot turn a plain host into an SSL host.
    // ThreadsPerChild and MaxRequestsPerChild are left out as well, since their fields only
    // display.
    const std::wstring columns =
        L"hostip = :hostip, port = :port, servername = :servername, serveralias = :serveralias, docroot = :docroot, "
        L"allowoverride = :allowoverride, options = :options, accesslog = :accesslog, access_loglevel = "
        L":access_loglevel, errorlog = :errorlog, error_loglevel = :error_loglevel, e404_page = :e404_page, e401_page = "
        L":e401_page, e403_page = :e403_page, e500_page = :e500_page, perf_default = :perf_default, KeepAliveOn = "
        L":KeepAliveOn, KeepAliveDelay = :KeepAliveDelay, weitere = :weitere";
    const std::wstring certificates = L", ssl_certfile = :ssl_certfile, ssl_keyfile = :ssl_keyfile, ssl_chain = :ssl_chain";

    // The row as it was, put back when the web server's files cannot take
    // the edit: the table never holds what the files do not.
    SqliteQuery& q = main_.ZQuery1;
    // In SQLite a savepoint outside a transaction opens one, so the update stays provisional until
    // the release, while WriteApacheConfig runs.
    q.set_sql(L"SAVEPOINT vhost_edit");
    q.exec_sql();
    try {
        save(L"UPDATE vhost SET " + columns + (ssl ? certificates : L"") + L" WHERE id = :id");
        main_.WriteApacheConfig();
    } catch (const std::exception& error) {
        // ROLLBACK TO undoes the update but leaves the savepoint open. The release after it is
        // needed to end it; otherwise later statements would run inside the unfinished
        // transaction. The fields keep the edit, so the user can correct it and save again.
        q.set_sql(L"ROLLBACK TO vhost_edit");
        q.exec_sql();
        q.set_sql(L"RELEASE vhost_edit");
        q.exec_sql();
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    // Makes the update permanent, which happens only after the server's files were written without
    // an exception.
    q.set_sql(L"RELEASE vhost_edit");
    q.exec_sql();
    Changed = true;
    // The server name may have changed, and the list shows it.
    GetList();
}

// Offers one restart for all additions, deletions and saves together, and none if the user only
// looked. The flag is cleared so that closing again does not repeat the offer.
void TApacheVhostConfig::FormClose() {
    if (Changed) panel::OfferWebServerRestart(main_, *this);
    Changed = false;
}
