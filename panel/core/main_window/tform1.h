// The panel's main window. Its routines live in the folders of what they do
// (start-up, settings, ...); this header is the one class they share.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "panel/core/paths/program_folder.h"
#include "panel/core/settings/sqlite_database.h"
#include "panel/core/tools/tool_run.h"
#include "panel/formkit/form.h"
#include "panel/formkit/popup_menu.h"
#include "panel/formkit/timer.h"
#include "panel/formkit/tray_icon.h"

// On in the portable edition only; nothing changes it at run time.
constexpr bool PortableBuild = false;

// The current language code, "de" or "en"; selects the language files.
extern std::wstring LangCode;

class TForm1Parts;
namespace panel {
struct ProxyChoice;
struct TestPage;
enum class ServerId;
}

class TForm1 : public formkit::Form {
public:
    // folder: where settings.s3db lives (with trailing backslash); the
    // executable's folder unless a test gives another.
    explicit TForm1(formkit::Application& app, std::wstring folder = program_folder());
    ~TForm1() override;

    // Header
    formkit::Control& Panel1;
    formkit::Control& JvArrowButton1;
    formkit::Control& JvArrowButton2;
    formkit::Control& JvArrowButton3;
    // Server groups: web, database, FTP, mail
    formkit::Control& GroupBox1;
    formkit::Control& GroupBox4;
    formkit::Control& GroupBox3;
    formkit::Control& GroupBox2;
    formkit::Control& Label1;
    formkit::Control& Label4;
    formkit::Control& Label3;
    formkit::Control& Label2;
    formkit::Control& ApacheCreateButton;
    formkit::Control& MySQLCreateButton;
    formkit::Control& FilezillaCreateButton;
    formkit::Control& MailCreateButton;
    formkit::Control& ApacheConfigButton;
    formkit::Control& MySQLConfigButton;
    formkit::Control& FileZillaConfigButton;
    formkit::Control& MailConfigButton;
    formkit::Control& ApacheStartButton;
    formkit::Control& MySQLStartButton;
    formkit::Control& FileZillaStartButton;
    formkit::Control& MailStartButton;
    // The drop-down part of each start button: opens the group's remove menu.
    formkit::Control& ApacheStartDrop;
    formkit::Control& MySQLStartDrop;
    formkit::Control& FileZillaStartDrop;
    formkit::Control& MailStartDrop;
    formkit::Control& ApacheStopButton;
    formkit::Control& MySQLStopButton;
    formkit::Control& FileZillaStopButton;
    formkit::Control& MailStopButton;
    // Log and link strip
    formkit::Control& Memo1;
    formkit::Control& Panel4;

    // Menus of the header, the groups and the tray icon.
    formkit::PopupMenu OptionsPopupMenu1{*this, L"OptionsPopupMenu1"};
    formkit::PopupMenu ToolsPopupMenu{*this, L"ToolsPopupMenu"};
    formkit::PopupMenu HelpPopup{*this, L"HelpPopup"};
    formkit::PopupMenu ApacheConfigPopup{*this, L"ApacheConfigPopup"};
    formkit::PopupMenu MySQLConfigPopup{*this, L"MySQLConfigPopup"};
    formkit::PopupMenu FileZillaConfigPopup{*this, L"FileZillaConfigPopup"};
    formkit::PopupMenu TolvaneConfigPopup{*this, L"TolvaneConfigPopup"};
    formkit::PopupMenu ApacheEntfMenu{*this, L"ApacheEntfMenu"};
    formkit::PopupMenu MySQLEntfMenu{*this, L"MySQLEntfMenu"};
    formkit::PopupMenu FileZillaEntfMenu{*this, L"FileZillaEntfMenu"};
    formkit::PopupMenu MailEntfMenu{*this, L"MailEntfMenu"};
    formkit::PopupMenu TrayPopup{*this, L"TrayPopup"};
    formkit::TrayIcon TrayIcon1{*this};

    formkit::Timer AppRestartTimer;

    SqliteConnection ZConnection1;
    SqliteQuery ZQuery1;

    bool IsPortable = false;
    const std::wstring ProgramFolder;

    // Settings of the four key/value tables; see settings_access.h.
    std::wstring GetSetting(const std::wstring& table, const std::wstring& setting);
    void UpdateSetting(const std::wstring& table, const std::wstring& setting, const std::wstring& value);

    void FormCreate();
    void FormShow();

    // Main window and tray (panel/core/main_window/).
    void AppMinimize();
    void TrayIcon1Click();
    void TrayIcon1DblClick();
    void ffnen1Click();
    void Beenden1Click();
    void ShowAddonButtons();
    // Opens a header or configuration button's menu at its lower left corner.
    void PopupBelow(formkit::Control& button, formkit::PopupMenu& menu);
    // The language menu: translate at once, then store the choice.
    void English1Click();
    void GermanDeutsch1Click();
    // Translation (panel/core/translation/).
    std::wstring GetTranslatedString(const std::wstring& id);
    std::wstring GetTranslatedHint(const std::wstring& id);
    void ApplicationEvents1Message(MSG& msg, bool& handled);
    void AppRestartTimerTimer();
    void MakeAppsPortable();  // rebases the servers into the portable folder tree
    void Delay(int milliseconds);

    // Server control and status poll (panel/core/servers/).
    formkit::Timer CheckAllForRunningTimer{*this, 5000, true};
    formkit::Timer ApacheRestartTimer{*this, 500, false};
    formkit::Timer MySQLRestartTimer{*this, 500, false};
    formkit::Timer FileZillaRestartTimer{*this, 500, false};
    formkit::Timer TolvaneRestartTimer{*this, 500, false};
    void DoApacheStart();
    void DoMySQLStart();
    void DoTolvaneStart();
    void DoFileZillaStart();
    void DoApacheStop();
    void DoMySQLStop();
    void DoTolvaneStop();
    void DoFileZillaStop();
    void DoApacheRestart();
    void DoMySQLRestart();
    void DoTolvaneRestart();
    void DoFileZillaRestart();
    bool ServiceRunning(const wchar_t* machine, const std::wstring& service);
    bool IsServiceInstalled(const wchar_t* machine, const std::wstring& service);
    bool CheckInstalled(const std::wstring& server);
    void MainFormButtonArrange();
    void CheckAllForRunningTimerTimer();
    void ApacheRestartTimerTimer();
    void MySQLRestartTimerTimer();
    void FileZillaRestartTimerTimer();
    void TolvaneRestartTimerTimer();
    // One server by its id, for the routines that pick it from a table.
    bool ServerRuns(panel::ServerId server);
    void StartServer(panel::ServerId server);
    void StopServer(panel::ServerId server);

    // The start-up update check (panel/core/updates/): fires once.
    formkit::Timer UpdateTimer{*this, 3000, true};
    void UpdateTimerTimer();

    // Console runner and process control (panel/core/console/, panel/core/process/).
    void Konsole(const std::string& command_line);
    void cmdNewLine(const std::string& line);
    bool IsProcessRunning(const std::wstring& file, bool whole_path);

    // Outside command-line tools (panel/core/tools/). Runs one to its end
    // while the window keeps answering; the tool's output goes to the log,
    // and a failed run adds a line saying how it ended (ToolFailureText).
    panel::ToolResult RunOutsideTool(const panel::ToolCommand& command);
    // mysql\bin\<name>.exe beside the panel.
    std::wstring MysqlTool(const std::wstring& name) const;
    // Runs a MySQL tool logged in as user with password: both go into an
    // option file (MysqlOptionFile) named by the first argument, which is
    // deleted again whatever happens.
    panel::ToolResult RunMysqlTool(panel::ToolCommand command, const std::string& user, const std::string& password);
    // The same as the panel's superuser with its stored password.
    panel::ToolResult RunMysqlAsPanel(panel::ToolCommand command);

    // Stored-password cipher and utilities (panel/core/crypto/, panel/core/utilities/).
    std::string EncryptString(const std::string& plain);
    std::string DecryptString(const std::string& stored);
    std::wstring RandPW(int length, bool with_specials);
    bool IsPortOpened(const std::string& host, int port);
    // False (with the reason in the log) when the firewall cannot be reached;
    // the caller goes on either way.
    bool addApplicationToFirewall(const std::wstring& entry_name, const std::wstring& executable);
    void SetProxy();
    // What SetProxy chose; every downloader of the panel takes its proxy from here.
    panel::ProxyChoice DownloaderProxy() const;
    bool IsNumeric(const std::wstring& text);
    std::wstring GetTempDirectory();
    unsigned GetCPUCount();
    std::wstring GetCPUName();

    // Configuration writers (panel/core/config_writers/). They never restart
    // a server; errors (a refused value, a file that cannot be written) are
    // thrown to the caller.
    void WriteApacheConfig();
    void WriteTolvaneConfig();
    void OptimizeMySQL(const std::wstring& profile);

    // Main-window commands (panel/core/commands/).
    // Asks, stops and unregisters the server; true only once its service
    // (or process) is really gone, the group shows "not set up" and the
    // set-up key is "0". A removal that fails says so and changes nothing.
    bool RemoveServer(panel::ServerId server);
    // How long a removal waits for the service or process to be gone.
    int RemovalWaitMs = 15000;
    void ChangeServiceAccount(panel::ServerId server);
    // The service whose account the service-account dialog changes.
    std::wstring ServiceToChange;
    void WriteTestPage(const panel::TestPage& page);
    void OpenAddress(const std::wstring& address);
    void RunTool(const std::wstring& program, const std::wstring& argument = L"");
    void DialogNotAvailable(const wchar_t* dialog);
    // Shows the registered dialog of that name (panel::RegisterDialog),
    // modally unless it was registered as modeless; DialogNotAvailable
    // when this build has none.
    void OpenDialog(const wchar_t* dialog);

private:
    friend class TForm1Parts;
    // The runners, relay and server control behind the members above; made
    // by their own units (shared_ptr: this header needs no complete types).
    std::shared_ptr<TForm1Parts> parts_;
    HBITMAP drop_arrow_ = nullptr;
    HBITMAP DropArrow();
    void BuildMenus();
    void BindEvents();
    void BindCommands();
    void SwitchLanguage(const wchar_t* code);
    // Status labels as wide as their longest translated text.
    void FitStatusLabels();
    struct PartsBinding {
        explicit PartsBinding(TForm1& form);
    } parts_binding_{*this};
};

extern TForm1* Form1;

// Ends every process whose executable is image_path (a full path; a program
// of the same file name elsewhere is left alone). Non-zero when the last
// termination succeeded.
int KillTask(const std::wstring& image_path);
// The Windows system folder, without trailing backslash.
std::wstring GetSystemDir();
