// The panel's main window. Its routines live in the folders of what they do
// (start-up, settings, ...); this header is the one class they share.
#pragma once

#include <windows.h>

#include <string>

#include "panel/core/paths/program_folder.h"
#include "panel/core/settings/sqlite_database.h"
#include "panel/formkit/form.h"
#include "panel/formkit/timer.h"

// On in the portable edition only; nothing changes it at run time.
constexpr bool PortableBuild = false;

// The current language code, "de" or "en"; selects the language files.
extern std::wstring LangCode;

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
    formkit::Control& ApacheStartButton;
    formkit::Control& MySQLStartButton;
    formkit::Control& FileZillaStartButton;
    formkit::Control& MailStartButton;
    // Log and link strip
    formkit::Control& Memo1;
    formkit::Control& Panel4;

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
    void ApplicationEvents1Message(MSG& msg, bool& handled);
    void AppRestartTimerTimer();
    void MakeAppsPortable();  // rebases the servers into the portable folder tree
    void Delay(int milliseconds);
};

extern TForm1* Form1;
