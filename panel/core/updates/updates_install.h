// The update installer window: downloads one program's update archive,
// installs it over the program's folder all or nothing (staged_install.h),
// applies the PHP instruction, reports the outcome and starts the server
// again that the update window stopped; for the panel itself it arms the
// main window's restart timer, so the new executable takes over. Form key
// "updates_install".
#pragma once

#include <cstdint>
#include <string>

#include "panel/core/download/http_download.h"
#include "panel/formkit/form.h"

class TForm1;

class TUpdatesInstall : public formkit::Form {
public:
    TUpdatesInstall(formkit::Application& app, TForm1& main);
    ~TUpdatesInstall() override;

    formkit::Control& GroupBox2;
    formkit::Control& Label1;
    formkit::Control& Label2;
    formkit::Control& Label3;
    formkit::Control& Label4;
    formkit::Control& ProgressBar1;
    formkit::Control& Button1;
    panel::HttpDownload httpget1;

    std::wstring App;     // the program name of the update
    std::wstring extra;   // the PHP instruction ("eacc_on", "eacc_off" or anything else)
    std::wstring Sha256;  // the archive's digest from the update list; empty: not checked
    std::wstring Version;  // the version the update installs; recorded in table versions
    bool WasRunning = false;

    // How long the installer waits for the stopped server to end before it
    // gives up (its files may be in use until then).
    int ServerEndWaitMs = 30000;

    // The outcome of the last run, as the window showed it.
    enum class Outcome { Pending, Done, Failed };
    Outcome Result = Outcome::Pending;
    std::wstring FailureReason;

    // The archive's path: the temporary folder + "tempupdate.7z".
    std::wstring ArchivePath();
    void StartDownload();
    void httpget1DoneFile();
    void httpget1Progress(std::uint64_t received, std::uint64_t total);
    void httpget1Error(const std::wstring& error);
    void ExtractApp();
    void Button1Click();
    void FormShow();

private:
    void Fail(const std::wstring& reason);
    void StartServerAgain();
    TForm1& main_;
};

// "2/10 KB" for 2,500 of 10,000 bytes: whole thousands, rounded down.
std::wstring DownloadProgressText(std::uint64_t received, std::uint64_t total);

extern TUpdatesInstall* UpdatesInstall;
