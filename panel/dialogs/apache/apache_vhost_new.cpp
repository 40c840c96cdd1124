/*
 * Adds one virtual host: the dialog collects address, names, folder and certificate paths, inserts
 * them as a row of table vhost and then has the main form write the Apache configuration. FormShow
 * sets the defaults at each showing, CheckBox1Click switches between plain and SSL hosts, and
 * Button1Click checks, stores and, if writing throws, removes the row again. All SQL runs through
 * the main form's shared ZQuery1, so each step must be done with it before the next one starts.
 * After success the row count is stored and OnAdded tells the opener.
 */
#include "panel/dialogs/apache/apache_vhost_new.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/apache/apache_new.h"
#include "panel/dialogs/apache/apache_fields.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// A namespace-scope object, so the factory is handed over during static initialization and the
// dialog can be created by its name.
panel::DialogRegistration registration{L"ApacheVhostNew", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TApacheVhostNew>(app, main);
                                       }};

// A domain reserved for documentation.
constexpr wchar_t kExampleDomain[] = L"example.org";

}  // namespace

// Counts the rows afresh instead of adding one to the stored number, so the setting is right after
// a deletion too. It replaces the SQL of the shared ZQuery1; a caller must not still be reading a
// result from it.
void StoreVhostCount(TForm1& main) {
    main.ZQuery1.set_sql(L"SELECT COUNT(*) FROM vhost");
    main.ZQuery1.open();
    const std::wstring count = main.ZQuery1.eof() ? L"0" : main.ZQuery1.field(0);
    main.ZQuery1.close();
    main.UpdateSetting(L"apache_settings", L"vhost_count", count);
}

// The control members are references, bound in the order the header declares them, whatever the
// order here. PageControl1 must therefore stay declared before its tab sheets, and each sheet
// before the controls that name it as parent.
TApacheVhostNew::TApacheVhostNew(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Neuen vHost erstellen", 460, 270),
      CheckBox1(add_control(ControlKind::CheckBox, L"CheckBox1", L"SSL-VHost erstellen", 12, 10, 300, 17)),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 34, 444, 190)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Basis", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"SSL", 0, 0, 0, 0, &PageControl1)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Host-IP:", 12, 14, 170, 16, &TabSheet1)),
      hostip(add_control(ControlKind::Edit, L"hostip", L"*", 190, 10, 120, 21, &TabSheet1)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Port:", 12, 42, 170, 16, &TabSheet1)),
      port(add_control(ControlKind::Edit, L"port", L"80", 190, 38, 60, 21, &TabSheet1)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Servername (Domain):", 12, 70, 170, 16, &TabSheet1)),
      servername(add_control(ControlKind::Edit, L"servername", L"", 190, 66, 230, 21, &TabSheet1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Server-Alias:", 12, 98, 170, 16, &TabSheet1)),
      serveralias(add_control(ControlKind::Edit, L"serveralias", L"", 190, 94, 230, 21, &TabSheet1)),
      Label5(add_control(ControlKind::Label, L"Label5", L"Dokumentenverzeichnis:", 12, 126, 170, 16, &TabSheet1)),
      docroot(add_control(ControlKind::Edit, L"docroot", L"", 190, 122, 230, 21, &TabSheet1)),
      Label6(add_control(ControlKind::Label, L"Label6", L"Zertifikat:", 12, 14, 170, 16, &TabSheet2)),
      Edit5(add_control(ControlKind::Edit, L"Edit5", L"", 190, 10, 230, 21, &TabSheet2)),
      Label7(add_control(ControlKind::Label, L"Label7", L"Schl\u00fcssel:", 12, 42, 170, 16, &TabSheet2)),
      Edit6(add_control(ControlKind::Edit, L"Edit6", L"", 190, 38, 230, 21, &TabSheet2)),
      Label8(add_control(ControlKind::Label, L"Label8", L"Chain:", 12, 70, 170, 16, &TabSheet2)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 190, 66, 230, 21, &TabSheet2)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Self-Signed Zertifikat benutzen", 190, 100, 220, 25,
                          &TabSheet2)),
      // Outside the visible area, filled at showing.
      Options(add_control(ControlKind::Edit, L"Options", L"", 0, 300, 10, 10)),
      AllowOverride(add_control(ControlKind::Edit, L"AllowOverride", L"", 0, 300, 10, 10)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Einrichten", 332, 234, 120, 25)),
      main_(main) {
    // The box starts unchecked unless add_control sets it, so the SSL page follows its state
    // instead of a fixed value.
    set_tab_visible(TabSheet2, CheckBox1.checked());
    show_tab_sheet(TabSheet1);
    center_on_screen();
    panel::RegisterTranslatedForm(L"apache_vhost_new", *this);
    OnShow = [this] { FormShow(); };
    CheckBox1.OnClick = [this] { CheckBox1Click(); };
    Button1.OnClick = [this] { Button1Click(); };
    // Fills the two fields an SSL host must have. The paths are relative, which Apache resolves
    // against its ServerRoot; the chain field keeps its text.
    Button2.OnClick = [this] {
        Edit5.set_text(L"conf/ssl/localhost.crt");
        Edit6.set_text(L"conf/ssl/localhost.key");
    };
}

// Undoes the registration made in the constructor, which was given a reference to this form.
TApacheVhostNew::~TApacheVhostNew() { panel::ForgetTranslatedForm(*this); }

// Resets address, names, folder and options at each showing, so text typed earlier in them is
// lost. The SSL box and the three certificate fields are not reset; port and SSL page follow the
// box as it stands.
void TApacheVhostNew::FormShow() {
    std::wstring options =
        main_.GetSetting(L"apache_settings", L"sec_mode") == L"2" ? L"+Indexes +FollowSymLinks" : L"-Indexes +FollowSymLinks";
    if (main_.GetSetting(L"apache_settings", L"cgi_need") == L"1") options += L" ExecCGI";
    // Options and AllowOverride lie outside the visible area and only carry their values from here
    // to the INSERT in Button1Click.
    Options.set_text(options);
    const bool ssl = CheckBox1.checked();
    hostip.set_text(L"*");
    port.set_text(ssl ? L"443" : L"80");
    servername.set_text(kExampleDomain);
    serveralias.set_text(std::wstring(L"www.") + kExampleDomain);
    AllowOverride.set_text(L"AuthConfig FileInfo");
    docroot.set_text(main_.GetSetting(L"apache_settings", L"docroot") + L"\\www." + kExampleDomain);
    set_tab_visible(TabSheet2, ssl);
    show_tab_sheet(TabSheet1);
    TranslateForm(L"apache_vhost_new");
}

// Replaces a port or address already typed: ticking the box gives 443, clearing it gives 80.
void TApacheVhostNew::CheckBox1Click() {
    const bool ssl = CheckBox1.checked();
    port.set_text(ssl ? L"443" : L"80");
    // "*" for an SSL host too: Apache takes no host without an address.
    hostip.set_text(L"*");
    // The certificate page only for an SSL host.
    set_tab_visible(TabSheet2, ssl);
    // Back to the first page, since the certificate page may have been the one in front when it is
    // hidden.
    show_tab_sheet(TabSheet1);
}

// Works in a fixed order: check the input, insert the row, write the files, then update count and
// list. A failed check returns before the table is touched and leaves the dialog open.
void TApacheVhostNew::Button1Click() {
    // The same stripped text is checked here and stored below, so the table holds the very path
    // that was checked.
    const std::wstring root = StripTrailingBackslash(docroot.text());
    if (!panel::DocumentRootAllowed(*this, main_, root)) return;
    if (!panel::HostAddressUsable(*this, main_, hostip, port)) return;
    const bool ssl = CheckBox1.checked();
    // Only certificate and key are required; the chain may stay empty. The SSL page is brought to
    // the front so that the empty field is in view.
    if (ssl && (Edit5.text().empty() || Edit6.text().empty())) {
        app().message_box(main_.GetTranslatedString(L"zert_angeben"), caption(), MB_OK | MB_ICONERROR);
        show_tab_sheet(TabSheet2);
        return;
    }
    SqliteQuery& q = main_.ZQuery1;
    // Typed text goes in as bound parameters, so a quote in it cannot change the statement. A new
    // column needs three matching entries: in the column list, in VALUES and in a bind call.
    q.set_sql(
        L"INSERT INTO vhost (hostip, port, servername, serveralias, docroot, errorlog, error_loglevel, accesslog, "
        L"access_loglevel, e404_page, e401_page, e403_page, e500_page, options, allowoverride, ThreadsPerChild, "
        L"MaxRequestsPerChild, KeepAliveOn, KeepAliveDelay, ssl, perf_default, ssl_certfile, ssl_keyfile, ssl_chain) "
        L"VALUES (:hostip, :port, :servername, :serveralias, :docroot, :errorlog, :error_loglevel, :accesslog, "
        L":access_loglevel, :e404_page, :e401_page, :e403_page, :e500_page, :options, :allowoverride, :ThreadsPerChild, "
        L":MaxRequestsPerChild, :KeepAliveOn, :KeepAliveDelay, :ssl, :perf_default, :ssl_certfile, :ssl_keyfile, "
        L":ssl_chain)");
    q.bind("hostip", hostip.text());
    q.bind("port", port.text());
    q.bind("servername", servername.text());
    q.bind("serveralias", serveralias.text());
    q.bind("docroot", root);
    q.bind("errorlog", L"logs/error.log");
    q.bind("error_loglevel", L"warn");
    q.bind("accesslog", L"logs/access.log");
    q.bind("access_loglevel", L"common");
    for (const char* page : {"e404_page", "e401_page", "e403_page", "e500_page"}) q.bind(page, L"default");
    q.bind("options", Options.text());
    q.bind("allowoverride", AllowOverride.text());
    q.bind("ThreadsPerChild", L"300");
    q.bind("MaxRequestsPerChild", L"0");
    q.bind("KeepAliveOn", L"0");
    q.bind("KeepAliveDelay", L"5");
    q.bind("ssl", ssl ? L"1" : L"0");
    q.bind("perf_default", L"1");
    // Bound for a plain host as well, with whatever the fields hold; the ssl column tells the two
    // kinds apart.
    q.bind("ssl_certfile", Edit5.text());
    q.bind("ssl_keyfile", Edit6.text());
    q.bind("ssl_chain", Edit1.text());
    q.exec_sql();
    // The row is already in the table while the files are written, hence the removal when that
    // throws. last_insert_rowid() means the latest insert on this connection, so nothing called in
    // between may insert another row there.
    try {
        main_.WriteApacheConfig();
    } catch (const std::exception& error) {
        // A host the web server's files cannot take is not kept: the files
        // and the table stay as they were, the dialog open to mend it.
        q.set_sql(L"DELETE FROM vhost WHERE id = last_insert_rowid()");
        q.exec_sql();
        app().message_box(formkit::widen(error.what()), main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    // Reached only once the files are written, so a host taken out again is never counted.
    StoreVhostCount(main_);
    main_.Delay(150);
    // The callback is optional; calling an empty std::function would throw.
    if (OnAdded) OnAdded();
    close();
}
