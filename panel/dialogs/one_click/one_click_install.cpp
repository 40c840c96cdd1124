/*
 * Turns a picked application into an installation job. Showing the form resets it and starts the
 * catalogue download; when the file arrives, its entries replace the built-in names in the list.
 * Picking a name copies the matching entry into selected_, draws a database name and fills in
 * folder and address. The button works only while has_selection_ is set: it checks the input, asks
 * about missing digests, and passes a self-contained job to the installation window before
 * closing.
 */
#include "panel/dialogs/one_click/one_click_install.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/console/memo_lines.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/one_click/one_click_to_do.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"OneClickInstall", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TOneClickInstall>(app, main);
                                       }};

constexpr wchar_t kMysqlNotRunning[] =
    L"Der MySQL-Server l\u00e4uft nicht oder ist nicht installiert.\r\nBitte erledigen Sie dies und starten Sie die "
    L"Installation dann erneut.";

// Accepts "C:\www" or "C:/www" by the drive test and "\\server\share" by the share test;
// "www\shop" and "C:www" fail both. The size test comes first so that folder[1] and folder[2]
// exist.
bool absolute_folder(const std::wstring& folder) {
    const bool drive = folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool share = folder.rfind(L"\\\\", 0) == 0;
    return drive || share;
}

}  // namespace

// The first problem found is the one returned. Tabs and line breaks fall under the test for
// characters below the space.
std::wstring InstallTextProblem(const std::wstring& folder, const std::wstring& address) {
    if (!absolute_folder(folder)) return L"Der Zielordner muss ein vollst\u00e4ndiger Pfad sein.";
    // Both end up inside quoted PHP strings: a quote or "$" would change the
    // code there, a line break would split the line.
    for (const std::wstring* text : {&folder, &address})
        for (wchar_t c : *text)
            if (c == L'\'' || c == L'"' || c == L'$' || c == L'`' || c < L' ')
                return L"Zielordner und Domain d\u00fcrfen keine Anf\u00fchrungszeichen, kein \"$\" und keine "
                       L"Steuerzeichen enthalten.";
    // A plain substring search, so a folder name such as "a..b" is refused as well as a step
    // upwards. The address is not subject to this rule.
    if (folder.find(L"..") != std::wstring::npos) return L"Der Zielordner darf kein \"..\" enthalten.";
    return {};
}

TOneClickInstall::TOneClickInstall(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"1-Click Installation", 420, 250),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"Software", 8, 4, 404, 116)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Software ausw\u00e4hlen:", 12, 24, 150, 16, &GroupBox1)),
      ComboBox1(add_control(ControlKind::ComboBox, L"ComboBox1", L"", 166, 20, 226, 200, &GroupBox1)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Installieren nach:", 12, 54, 150, 16, &GroupBox1)),
      JvDirectoryEdit1(add_control(ControlKind::Edit, L"JvDirectoryEdit1", L"", 166, 50, 226, 21, &GroupBox1)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Domain:", 12, 84, 150, 16, &GroupBox1)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 166, 80, 226, 21, &GroupBox1)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Datenbank", 8, 126, 404, 80)),
      SQLite_Install(add_control(ControlKind::RadioButton, L"SQLite_Install", L"SQLite", 12, 24, 200, 17, &GroupBox2)),
      MySQL_Install(add_control(ControlKind::RadioButton, L"MySQL_Install", L"MySQL", 12, 48, 200, 17, &GroupBox2)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Installieren", 292, 216, 120, 25)),
      main_(main),
      random_(std::random_device{}()) {
    // These names only fill the list until the catalogue arrives. They have no entry behind them,
    // so picking one leaves the fields and the button disabled.
    for (const std::wstring& name : panel::BuiltInApplications()) ComboBox1.add_item(name);
    SQLite_Install.set_checked(true);
    Button1.set_enabled(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"one_click_install", *this);
    OnShow = [this] { FormShow(); };
    ComboBox1.OnChange = [this] { ComboBox1Change(); };
    // The two radio buttons are kept opposite by hand: whichever is clicked, the other takes the
    // reverse state, so one of them is checked after a click.
    SQLite_Install.OnClick = [this] { MySQL_Install.set_checked(!SQLite_Install.checked()); };
    MySQL_Install.OnClick = [this] { SQLite_Install.set_checked(!MySQL_Install.checked()); };
    Button1.OnClick = [this] { Button1Click(); };
    httpget1.OnDoneFile = [this] { httpget1DoneFile(); };
    // A catalogue that cannot be fetched leaves the list as it was.
    httpget1.OnError = [this](const std::wstring& error) {
        panel::AppendMemoLine(main_.Memo1, L"1-Click: oneclick.xml: " + error);
    };
}

TOneClickInstall::~TOneClickInstall() { panel::ForgetTranslatedForm(*this); }

// ComboBox1 is left out on purpose of the list: it has to stay usable, since picking a name there
// is what enables the rest.
void TOneClickInstall::SetFieldsEnabled(bool enabled) {
    for (formkit::Control* control : {&JvDirectoryEdit1, &Edit1, &SQLite_Install, &MySQL_Install, &Button1})
        control->set_enabled(enabled);
}

// Runs at each showing, so nothing of the previous choice survives: with has_selection_ false,
// Selected() gives null and the button does nothing, even though selected_ still holds old data.
// Without a download server in the settings no download starts and the list stays as it is.
void TOneClickInstall::FormShow() {
    SetFieldsEnabled(false);
    JvDirectoryEdit1.set_text(L"");
    Edit1.set_text(L"");
    has_selection_ = false;
    ComboBox1.set_item_index(-1);
    TranslateForm(L"one_click_install");
    const std::wstring server = main_.GetSetting(L"general", L"download_server");
    if (!server.empty()) {
        httpget1.Url = panel::CatalogueAddress(server);
        httpget1.FileName = main_.GetTempDirectory() + L"oneclick.xml";
        httpget1.Proxy = main_.DownloaderProxy();
        httpget1.Start();
    }
    TranslateForm(L"one_click_install");
}

void TOneClickInstall::httpget1DoneFile() {
    // Read into a local first, so an unreadable file leaves the catalogue and list from before in
    // place.
    panel::Catalogue catalogue = panel::ReadCatalogue(httpget1.FileName);
    if (!catalogue.loaded) {
        panel::AppendMemoLine(main_.Memo1, L"1-Click: oneclick.xml is not a readable catalogue");
        return;
    }
    for (const std::wstring& refused : catalogue.refused)
        panel::AppendMemoLine(main_.Memo1, L"1-Click: entry left out: " + refused);
    catalogue_ = std::move(catalogue);
    ComboBox1.clear_items();
    for (const panel::CatalogueEntry& entry : catalogue_.entries) ComboBox1.add_item(entry.app);
    // Clearing the list drops the visible choice, so the stored one has to go too; otherwise the
    // button could install an application that is no longer selected.
    has_selection_ = false;
    SetFieldsEnabled(false);
}

// Looks the entry up by name, not by list index, because the list may still hold the built-in
// names while catalogue_ is empty. If a name occurs twice, the first entry wins.
void TOneClickInstall::ComboBox1Change() {
    const int index = ComboBox1.item_index();
    const std::wstring name = index >= 0 ? ComboBox1.item(index) : std::wstring();
    const panel::CatalogueEntry* found = nullptr;
    for (const panel::CatalogueEntry& entry : catalogue_.entries)
        if (entry.app == name) {
            found = &entry;
            break;
        }
    // A name without a catalogue entry (a built-in one before the catalogue
    // came) has nothing to install: the previous choice must not stand in.
    if (!found) {
        has_selection_ = false;
        SetFieldsEnabled(false);
        JvDirectoryEdit1.set_text(L"");
        Edit1.set_text(L"");
        return;
    }
    selected_.entry = *found;
    // The suffix runs from 0 to 9998 and is drawn anew at each change: "shop" may become
    // "shop_4711". dbname_orig keeps "shop", because the dump inside the database archive is
    // looked up under that name.
    selected_.dbname = found->dbname + L"_" + std::to_wstring(std::uniform_int_distribution<int>(0, 9998)(random_));
    selected_.dbname_orig = found->dbname;
    has_selection_ = true;

    const std::wstring docroot = main_.GetSetting(L"apache_settings", L"docroot");
    std::wstring folder = docroot;
    // "C:\www" and "shop" give "C:\www\shop". An empty document root gets no backslash, so
    // default_path then stands alone in the field.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    JvDirectoryEdit1.set_text(folder + found->default_path);
    // Has to come before the SQLite test below, because it enables both radio buttons and would
    // undo the disabling there.
    SetFieldsEnabled(true);
    // Only the exact text "1" offers SQLite; an empty or different value leaves MySQL as the
    // single choice.
    if (found->sqlite != L"1") {
        SQLite_Install.set_enabled(false);
        SQLite_Install.set_checked(false);
        MySQL_Install.set_checked(true);
    } else {
        SQLite_Install.set_checked(true);
        MySQL_Install.set_checked(false);
    }
    Edit1.set_text(L"http://localhost/" + panel::GetNettoPath(docroot, JvDirectoryEdit1.text()));
}

// Each failed check returns with the dialog still open, so the input can be corrected and the
// button pressed again. Nothing is handed over until the last check has passed.
void TOneClickInstall::Button1Click() {
    if (!has_selection_) return;
    const std::wstring folder = JvDirectoryEdit1.text();
    // rfind with position 0 compares only the beginning: with the document root "C:\www\", the
    // folder "C:\www\shop" goes on and "D:\shop" is stopped. An installed panel skips this rule.
    if (main_.IsPortable && folder.rfind(main_.GetSetting(L"apache_settings", L"docroot"), 0) != 0) {
        app().message_box(main_.GetTranslatedString(L"problem_dokumentenv") + L"\n\n" +
                              main_.GetTranslatedString(L"problem_dokumentenv_1"),
                          main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return;
    }
    const bool mysql_runs = main_.ServiceRunning(nullptr, L"MySQL") || main_.IsProcessRunning(L"mysqld.exe", false);
    if (!mysql_runs && MySQL_Install.checked()) {
        app().message_box(kMysqlNotRunning, L"Fehler", MB_OK | MB_ICONERROR);
        return;
    }
    const std::wstring problem = InstallTextProblem(folder, Edit1.text());
    if (!problem.empty()) {
        app().message_box(problem, L"Fehler", MB_OK | MB_ICONERROR);
        return;
    }
    // An archive the catalogue gives no digest for cannot be checked, and it
    // holds code the web server will run: the administrator decides first.
    const bool sqlite = SQLite_Install.checked();
    // One missing digest is enough to ask, be it the application's or that of the database archive
    // for the chosen kind. Any answer but OK ends here.
    if ((selected_.entry.sha256.empty() || panel::DatabaseArchiveDigest(selected_.entry, sqlite).empty()) &&
        app().message_box(L"Der Katalog nennt keine Pr\u00fcfsumme (SHA-256) f\u00fcr die Archive dieser Anwendung; "
                          L"sie k\u00f6nnen nicht gepr\u00fcft werden. Trotzdem installieren?",
                          main_.GetTranslatedString(L"bestaetigen"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    // The cast gives null for a missing dialog as well as for one of another type, so both end in
    // the same message.
    TOneClickToDo* todo = ToDo ? ToDo : dynamic_cast<TOneClickToDo*>(panel::FindDialog(L"OneClickToDo"));
    if (!todo) {
        main_.DialogNotAvailable(L"OneClickToDo");
        return;
    }
    const int index = ComboBox1.item_index();
    // Filled from the controls as they stand now, so edits to folder and address count, while
    // names, archives and digests come from the selected entry.
    panel::OneClickJob job;
    job.TargetDir = folder;
    job.AppName = index >= 0 ? ComboBox1.item(index) : std::wstring();
    job.Default_Path = selected_.entry.default_path;
    job.dbname = selected_.dbname;
    job.dbname_orig = selected_.dbname_orig;
    job.domain = Edit1.text();
    job.sqlite_install = sqlite;
    job.app_archive = panel::ApplicationArchiveAddress(selected_.entry);
    job.db_archive = panel::DatabaseArchiveAddress(selected_.entry, job.sqlite_install);
    job.app_sha256 = selected_.entry.sha256;
    job.db_sha256 = panel::DatabaseArchiveDigest(selected_.entry, job.sqlite_install);
    todo->Start(job);
    close();
}
