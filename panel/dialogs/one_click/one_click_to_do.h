// The one-click installation window: downloads the application archive and
// the database archive, checks both (digest when the catalogue gives one,
// every name inside), unpacks the application into the target folder, sets
// up its database (a SQLite file beside the panel, or a MySQL database of
// its own filled from the dump as the applications' restricted account),
// adapts the application's configuration and shows the finished dialog.
// Any failing step stops the installation and says why; success is shown
// only once every step has succeeded. Not modal; form key
// "one_click_install_fertig_todo".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panel/core/archive/seven_zip_archive.h"
#include "panel/core/download/http_download.h"
#include "panel/core/one_click/one_click_job.h"
#include "panel/formkit/form.h"

class TForm1;
class TOneClickInstallFertig;

class TOneClickToDo : public formkit::Form {
public:
    TOneClickToDo(formkit::Application& app, TForm1& main);
    ~TOneClickToDo() override;

    formkit::Control& GroupBox2;
    formkit::Control& Label1;
    formkit::Control& Label2;
    formkit::Control& Label3;
    formkit::Control& Label4;
    formkit::Control& ProgressBar1;
    formkit::Control& GroupBox1;
    formkit::Control& Label6;
    formkit::Control& Label7;
    panel::HttpDownload httpget1;  // the application archive
    panel::HttpDownload httpget2;  // the database archive

    static constexpr const wchar_t* kUserAgent = L"Mozilla/5.0 (Windows NT) Vantora 1-Click Downloader";

    panel::OneClickJob Job;
    // The finished dialog; the registered one unless a test sets another.
    TOneClickInstallFertig* Fertig = nullptr;
    // Draws the random numbers (database names, the account query's file).
    std::function<int()> Draw;

    enum class Outcome { Pending, Done, Failed };
    Outcome Result = Outcome::Pending;
    std::wstring FailureReason;

    // Shows the window and starts the application download.
    void Start(const panel::OneClickJob& job);
    void JvHttpUrlGrabber1Progress(std::uint64_t received, std::uint64_t total);
    void JvHttpUrlGrabber2Progress(std::uint64_t received, std::uint64_t total);
    void JvHttpUrlGrabber1DoneFile();
    void JvHttpUrlGrabber2DoneFile();
    void FormShow();

    // The temporary folder in its short form, with a trailing backslash.
    std::wstring ShortTemp();

private:
    // The steps; each throws std::runtime_error (UTF-8) naming what failed.
    void Install();
    void CheckArchive(const std::wstring& path, const std::wstring& sha256);
    void UnpackApp();
    void SetupDatabase();
    void SetupMysqlDatabase(const std::wstring& dump);
    void PlaceSqliteDatabase(panel::SevenZipArchive& database, const panel::SevenZipArchive::Progress& progress);
    void WriteAppDbConfig();
    // A fresh administrator password in the application's database or
    // configuration; false (password empty) when the panel does not know
    // where the application keeps its login.
    bool GiveAdminPassword(std::string& password);
    void ShowExtraction(const std::wstring& name, std::uint64_t done, std::uint64_t total);
    void Fail(const std::wstring& reason);
    std::string AccountPassword();
    TForm1& main_;
};
