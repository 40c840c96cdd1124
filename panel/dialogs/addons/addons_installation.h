// The add-on progress dialog: downloads one add-on's archive, unpacks it
// all or nothing into its folder beside the panel (every name inside
// checked first), records it, turns on CGI for an interpreter and writes
// the web server's configuration anew. It says whether every step
// succeeded. Shown modally by the add-on manager; form key
// "addons_installation".
#pragma once

#include <cstdint>
#include <string>

#include "panel/core/download/http_download.h"
#include "panel/formkit/form.h"

class TForm1;
class TAddonsConfig;

class TAddonsInstallation : public formkit::Form {
public:
    TAddonsInstallation(formkit::Application& app, TForm1& main);
    ~TAddonsInstallation() override;

    formkit::Control& GroupBox2;
    formkit::Control& Label1;
    formkit::Control& Label2;
    formkit::Control& Label3;
    formkit::Control& Label4;
    formkit::Control& ProgressBar1;
    formkit::Control& Button1;
    panel::HttpDownload httpget1;

    std::wstring App;  // the add-on's name
    // The manager whose lists are refreshed after closing.
    TAddonsConfig* Manager = nullptr;

    // Partial: the add-on is in place and listed, but the web server's
    // files could not be written for it.
    enum class Outcome { Pending, Done, Partial, Failed };
    Outcome Result = Outcome::Pending;
    std::wstring FailureReason;

    std::wstring ArchivePath();
    void StartDownload();
    void httpget1Progress(std::uint64_t received, std::uint64_t total);
    void httpget1DoneFile();
    void ExtractApp();
    void FormShow();
    void FormCloseQuery();
    void Button1Click();

private:
    void Fail(const std::wstring& reason);
    TForm1& main_;
};
