// The main window's commands that do not start or stop a server: dialogs,
// links, test pages, editors, tools, service-account entries and removal.
#include <windows.h>

#include "panel/core/about/about_box.h"
#include "panel/core/commands/test_pages.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/servers/server_table.h"
#include "panel/core/updates/updates_config.h"
#include "panel/formkit/application.h"

using panel::ServerId;

namespace {

constexpr wchar_t kForumSite[] = L"https://www.vantora.example.org/forum/";
constexpr wchar_t kSponsorSite[] = L"https://sponsor.vantora.example.org/";

}  // namespace

// A dialog of another part of the panel that this build does not have yet.
void TForm1::DialogNotAvailable(const wchar_t* dialog) {
    // Only "en" gets the English sentence; every other language code gets the German one. The
    // title alone comes from the translations.
    const bool english = LangCode == L"en";
    app().message_box(std::wstring(english ? L"This dialog (" : L"Dieser Dialog (") + dialog +
                          (english ? L") is not available in this version." : L") ist in dieser Version noch nicht enthalten."),
                      GetTranslatedString(L"hinweis"), MB_OK | MB_ICONINFORMATION);
}

// The shell picks the program by what it is given, so the same call serves web addresses and, for
// the document root, a folder.
void TForm1::OpenAddress(const std::wstring& address) { panel::ShellOpen(address, L"", SW_SHOWNORMAL); }

// Programs of the tools and editors start in a normal window, without
// waiting; the path is quoted, so a folder with blanks stays one argument.
void TForm1::RunTool(const std::wstring& program, const std::wstring& argument) {
    // An empty argument is left out altogether, so the program does not receive an empty quoted
    // one.
    std::wstring command = panel::QuoteArgument(program);
    if (!argument.empty()) command += L" " + panel::QuoteArgument(argument);
    panel::StartProcess(command, SW_SHOWNORMAL);
}

// Writes the page before opening it, since the browser asks the web server for the file right
// away. An existing file of that name in the document root is the one addressed.
void TForm1::WriteTestPage(const panel::TestPage& page) {
    std::wstring docroot = GetSetting(L"apache_settings", L"docroot");
    // The emptiness test comes first because back() on an empty string is undefined.
    // C:\Vantora\htdocs gets its backslash so that the file name can follow directly; a path that
    // has one stays as it is.
    if (!docroot.empty() && docroot.back() != L'\\') docroot += L'\\';
    panel::write_config_file(docroot + page.file, page.text);
    std::wstring port = GetSetting(L"apache_settings", L"port");
    OpenAddress(L"http://localhost" + (port.empty() || port == L"80" ? std::wstring() : L":" + port) + L"/" + page.file);
}

// Goes on only when the server's mode setting is "1", meaning it runs as a service; otherwise
// there is no service account to change and a warning is shown.
void TForm1::ChangeServiceAccount(ServerId id) {
    const panel::ServerInfo& server = panel::Server(id);
    if (GetSetting(L"general", server.mode_key) != L"1") {
        app().message_box(GetTranslatedString(L"nur_wenn_service"), GetTranslatedString(L"hinweis"),
                          MB_OK | MB_ICONWARNING);
        return;
    }
    // OpenDialog takes nothing but a name, so the service is handed over in this member, and it
    // must be set before the dialog opens.
    ServiceToChange = server.service;
    OpenDialog(L"ChangeServiceUser");
}

// Ties menu items and buttons to their actions by name. The handlers capture this and read
// settings and folders when clicked, so later changes to them count without binding again.
void TForm1::BindCommands() {
    struct DialogEntry {
        formkit::PopupMenu* menu;  // null: a button
        const wchar_t* name;
        const wchar_t* dialog;
    };
    // The last column must match the name a dialog registers under in dialog_registry.h. It is
    // looked up on the click, so a name nobody registered does not fail here but ends in
    // DialogNotAvailable.
    const DialogEntry dialogs[] = {
        {nullptr, L"ApacheCreateButton", L"ApacheNew"},
        {nullptr, L"MySQLCreateButton", L"mysqlnew"},
        {nullptr, L"FilezillaCreateButton", L"FileZillaNew"},
        {nullptr, L"MailCreateButton", L"TolvaneMailserverNew"},
        {&ApacheConfigPopup, L"Grundeinstellungen1", L"ApacheGrund"},
        {&ApacheConfigPopup, L"Erstellen1", L"htaccessNew"},
        {&ApacheConfigPopup, L"Entfernen4", L"htaccessDel"},
        {&ApacheConfigPopup, L"VHostsDomains1", L"ApacheVhostConfig"},
        {&ApacheConfigPopup, L"Logfiles1", L"ApacheLogfiles"},
        {&ApacheConfigPopup, L"Einstellungen2", L"ApachePHPConfig"},
        {&ApacheConfigPopup, L"N1ClickInstallation1", L"OneClickInstall"},
        {&ApacheConfigPopup, L"FakeDomains1", L"HostsEdit"},
        {&MySQLConfigPopup, L"Grundeinstellungen2", L"MySQLGrund"},
        {&MySQLConfigPopup, L"EinzelneDatei1", L"MySQLDatabaseImport"},
        {&MySQLConfigPopup, L"MultiImport1", L"MySQLDatabaseMultiImport"},
        {&MySQLConfigPopup, L"Datenbankenexportieren1", L"MySQLDatabaseExport"},
        {&FileZillaConfigPopup, L"Grundeinstellungen3", L"FileZillaGrund"},
        {&FileZillaConfigPopup, L"Benutzer1", L"FileillaUserrights"},
        {&FileZillaConfigPopup, L"Gruppen1", L"FilezillaGroupRights"},
        {&TolvaneConfigPopup, L"Einstellungen1", L"TolvaneMailServerConfig"},
        {&OptionsPopupMenu1, L"Addons1", L"AddonsConfig"},
    };
    for (const DialogEntry& entry : dialogs) {
        // Copied out of the row so the handler holds the pointer itself. The table is gone when
        // this method returns, while the string literal it points to lasts as long as the program.
        const wchar_t* dialog = entry.dialog;
        auto open = [this, dialog] { OpenDialog(dialog); };
        if (entry.menu)
            entry.menu->item(entry.name).OnClick = open;
        else
            control(entry.name).OnClick = open;
    }

    // This dialog is reached through its own global pointer and not through the registry. The
    // pointer is tested at the click, so the dialog may be made after the binding; until then the
    // item does nothing.
    OptionsPopupMenu1.item(L"Updates1").OnClick = [] {
        if (UpdatesConfig) UpdatesConfig->show_modal();
    };

    // Reads the port anew on each call. The handlers below capture this helper by copy, as the
    // local one ends with the method.
    auto port = [this] { return GetSetting(L"apache_settings", L"port"); };
    ApacheConfigPopup.item(L"localhostffnen1").OnClick = [this, port] { OpenAddress(L"http://127.0.0.1:" + port()); };
    MySQLConfigPopup.item(L"PHPMyAdmin1").OnClick = [this, port] {
        OpenAddress(L"http://127.0.0.1:" + port() + L"/phpmyadmin");
    };
    // The document root is a folder, which the shell opens in a window of its own.
    ApacheConfigPopup.item(L"htdocsffnen1").OnClick = [this] {
        OpenAddress(GetSetting(L"apache_settings", L"docroot"));
    };
    // ProgramFolder is joined without a separator, here and below, so it has to end in a
    // backslash.
    ApacheConfigPopup.item(L"myini1").OnClick = [this] { RunTool(L"notepad.exe", ProgramFolder + L"php\\php.ini"); };
    MySQLConfigPopup.item(L"myinibearbeiten1").OnClick = [this] {
        RunTool(L"notepad.exe", ProgramFolder + L"mysql\\my.ini");
    };
    ApacheConfigPopup.item(L"Konsole1").OnClick = [this] { RunTool(ProgramFolder + L"Python\\python.exe"); };
    ToolsPopupMenu.item(L"SQLiteDatabaseBrowser1").OnClick = [this] {
        RunTool(ProgramFolder + L"addons\\DataBaseBrowser\\DataBaseBrowser.exe");
    };
    MySQLConfigPopup.item(L"MySQLWorkbench1").OnClick = [this] {
        RunTool(ProgramFolder + L"addons\\MySQLWorkBench\\MySQLWorkbench.exe");
    };
    FileZillaConfigPopup.item(L"FileZillaInterface1").OnClick = [this] {
        RunTool(ProgramFolder + L"FileZilla\\FileZilla Server Interface.exe");
    };
    TolvaneConfigPopup.item(L"TolvaneInterface1").OnClick = [this] { RunTool(ProgramFolder + L"Tolvane\\tolvane.exe"); };
    HelpPopup.item(L"Webseite1").OnClick = [this] { OpenAddress(kProductSite); };
    HelpPopup.item(L"Forum1").OnClick = [this] { OpenAddress(kForumSite); };
    // A panel on the window serves as the link here, not a menu item.
    Panel4.OnClick = [this] { OpenAddress(kSponsorSite); };

    ApacheConfigPopup.item(L"phpinfo1").OnClick = [this] { WriteTestPage(panel::PhpInfoPage()); };
    // The script's first line needs the folder in its 8.3 form, which is worked out at the click,
    // just before the page is written.
    ApacheConfigPopup.item(L"HalloWeltTest1").OnClick = [this] {
        WriteTestPage(panel::PythonHelloPage(panel::short_path_form(ProgramFolder)));
    };
    ApacheConfigPopup.item(L"HalloWeltTest2").OnClick = [this] {
        WriteTestPage(panel::PerlHelloPage(panel::short_path_form(ProgramFolder)));
    };

    // The numbers at the end of the item names follow no order of the servers, so each line has to
    // pair the right menu, item and ServerId; a mix-up would compile and change the account of
    // another server.
    ApacheConfigPopup.item(L"Benutzerkontondern1").OnClick = [this] { ChangeServiceAccount(ServerId::Web); };
    MySQLConfigPopup.item(L"ServiceBenutzerkontondern1").OnClick = [this] { ChangeServiceAccount(ServerId::Database); };
    FileZillaConfigPopup.item(L"ServiceBenutzerkontondern2").OnClick = [this] { ChangeServiceAccount(ServerId::Ftp); };
    TolvaneConfigPopup.item(L"ServiceBenutzerkontondern3").OnClick = [this] { ChangeServiceAccount(ServerId::Mail); };

    // The same care is needed for removal: Entfernen2 is the web server and Entfernen1 the
    // database, while Entfernen4 in the table above opens a dialog and removes no server.
    ApacheEntfMenu.item(L"Entfernen2").OnClick = [this] { RemoveServer(ServerId::Web); };
    MySQLEntfMenu.item(L"Entfernen1").OnClick = [this] { RemoveServer(ServerId::Database); };
    FileZillaEntfMenu.item(L"Entfernen3").OnClick = [this] { RemoveServer(ServerId::Ftp); };
    MailEntfMenu.item(L"Entfernen5").OnClick = [this] { RemoveServer(ServerId::Mail); };
}
