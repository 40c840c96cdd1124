/*
 * Takes one add-on from download to finished installation behind a progress window. StartDownload
 * looks App up in the catalogue and starts httpget1, whose done event runs ExtractApp to unpack
 * the archive, record the add-on and have the web server's configuration rewritten. App has to be
 * set before StartDownload and stay unchanged until the end, because both stages look the add-on
 * up by it. Result stays Pending until an end path sets it and enables Button1 again; failures of
 * the download or the unpacking end in Fail.
 */
#include "panel/dialogs/addons/addons_installation.h"

#include <windows.h>

#include <memory>

#include "panel/core/addons/addon_catalogue.h"
#include "panel/core/addons/need_cgi.h"
#include "panel/core/commands/dialog_registry.h"
#include "panel/core/download/progress_display.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/updates/staged_install.h"
#include "panel/dialogs/addons/addons_config.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Constructed during static initialisation, before the application object is at hand, so the
// lambda receives the application and main window later and builds the dialog only when it is
// called.
panel::DialogRegistration registration{L"AddonsInstallation", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TAddonsInstallation>(app, main);
                                       }};

}  // namespace

TAddonsInstallation::TAddonsInstallation(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Addon Installation", 420, 150),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Fortschritt", 8, 4, 404, 106)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Download von: ", 12, 20, 110, 16, &GroupBox2)),
      Label2(add_control(ControlKind::Label, L"Label2", L"", 126, 20, 270, 16, &GroupBox2)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Status", 12, 44, 110, 16, &GroupBox2)),
      Label4(add_control(ControlKind::Label, L"Label4", L"", 126, 44, 270, 16, &GroupBox2)),
      ProgressBar1(add_control(ControlKind::ProgressBar, L"ProgressBar1", L"", 12, 72, 380, 20, &GroupBox2)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Schliessen", 312, 118, 100, 25)),
      main_(main) {
    // The NOMOVE and NOSIZE flags make Windows ignore the four zeros, so only the stacking order
    // changes, and NOACTIVATE keeps the focus where it is.
    SetWindowPos(handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Stays disabled until an outcome is known; each end path enables it again.
    Button1.set_enabled(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"addons_installation", *this);
    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormCloseQuery(); };
    Button1.OnClick = [this] { Button1Click(); };
    httpget1.OnProgress = [this](std::uint64_t r, std::uint64_t t) { httpget1Progress(r, t); };
    httpget1.OnDoneFile = [this] { httpget1DoneFile(); };
    // Puts the address in front of the error, so the message tells which download failed.
    httpget1.OnError = [this](const std::wstring& error) { Fail(L"Download " + httpget1.Url + L": " + error); };
}

TAddonsInstallation::~TAddonsInstallation() { panel::ForgetTranslatedForm(*this); }

std::wstring TAddonsInstallation::ArchivePath() {
    // StartDownload writes to this path and ExtractApp reads from it, so both must keep getting it
    // from here.
    return panel::ShortTempFolder(main_.GetTempDirectory()) + L"tempaddon.7z";
}

void TAddonsInstallation::StartDownload() {
    // Clears what an earlier run left behind, so a second start does not show the old outcome,
    // reason or progress.
    Result = Outcome::Pending;
    FailureReason.clear();
    Button1.set_enabled(false);
    Label1.set_text(L"Download von: ");
    Label2.set_text(App);
    Label4.set_text(L"");
    ProgressBar1.set_progress_position(0);
    const panel::Addon* addon = panel::FindAddon(App);
    const std::wstring server = main_.GetSetting(L"general", L"download_server");
    // Two causes share this branch: a known add-on means the server setting is empty, a null one
    // means the catalogue has no entry for App. Leaving here keeps the null pointer from being
    // dereferenced below.
    if (!addon || server.empty()) {
        Fail(addon ? L"Es ist kein Download-Server eingestellt." : App + L" ist kein Addon.");
        return;
    }
    httpget1.Url = panel::AddonArchiveAddress(server, *addon);
    httpget1.FileName = ArchivePath();
    httpget1.Proxy = main_.DownloaderProxy();
    httpget1.Start();
}

void TAddonsInstallation::httpget1Progress(std::uint64_t received, std::uint64_t total) {
    panel::ShowTransfer(ProgressBar1, Label4, received, total);
}

void TAddonsInstallation::httpget1DoneFile() { ExtractApp(); }

void TAddonsInstallation::ExtractApp() {
    const std::wstring folder = main_.ProgramFolder;
    const panel::Addon* addon = panel::FindAddon(App);
    try {
        if (!addon) throw std::runtime_error(formkit::narrow(App) + " is not an add-on");
        // An existing folder counts as success, as it does from the second add-on on. The name is
        // appended without a separator, so ProgramFolder must end in one, and CreateDirectoryW
        // makes only the last level of a path.
        if (!CreateDirectoryW((folder + L"addons").c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + formkit::narrow(folder) + "addons");
        Label1.set_text(main_.GetTranslatedString(L"entpacke"));
        Label2.set_text(App);
        panel::StagedInstall install;
        install.archive = ArchivePath();
        install.target = folder + addon->folder;
        install.work_folder = folder;
        install.progress = [this](const std::wstring& name, std::uint64_t done, std::uint64_t total) {
            panel::ShowUnpacking(ProgressBar1, Label4, name, done, total);
        };
        panel::InstallArchive(install);

        // Reached only when InstallArchive did not throw, so a failed unpacking never marks the
        // add-on as installed.
        main_.UpdateSetting(L"addons", addon->key, L"1");
        if (addon->interpreter) {
            main_.UpdateSetting(L"apache_settings", L"cgi_need", L"1");
            panel::UpdateNeedCGI(main_);
        }
        main_.ShowAddonButtons();
    } catch (const std::exception& error) {
        main_.ShowAddonButtons();
        Fail(formkit::widen(error.what()));
        return;
    }
    // The add-on is in place now and stays: a web-server file that cannot be
    // written is said as what it is, not as an add-on that is missing.
    try {
        main_.WriteApacheConfig();
    } catch (const std::exception& error) {
        // The outcome and the button are set before the modal message, so the dialog is already in
        // its final state while the box is open.
        Result = Outcome::Partial;
        FailureReason = formkit::widen(error.what());
        Label4.set_text(L"");
        Button1.set_enabled(true);
        app().message_box(main_.GetTranslatedString(L"addon_inst_erfolg") + L"\r\n\r\n" +
                              main_.GetTranslatedString(L"addon_apache_fehler") + L"\r\n" + FailureReason,
                          main_.GetTranslatedString(L"hinweis"), MB_OK | MB_ICONWARNING);
        return;
    }
    Result = Outcome::Done;
    Label4.set_text(L"");
    Button1.set_enabled(true);
    app().message_box(main_.GetTranslatedString(L"addon_inst_erfolg"), main_.GetTranslatedString(L"hinweis"),
                      MB_OK | MB_ICONINFORMATION);
}

// Common end for a refused start, a failed download and a failed unpacking. State and reason are
// stored first, then shown.
void TAddonsInstallation::Fail(const std::wstring& reason) {
    Result = Outcome::Failed;
    FailureReason = reason;
    Label4.set_text(L"Fehler");
    Button1.set_enabled(true);
    app().message_box(L"Das Addon wurde nicht installiert:\r\n" + reason, L"Fehler", MB_OK | MB_ICONERROR);
}

// Bound to OnClose and returns nothing, so it cannot keep the window open. The add-on is found by
// the name shown in Label2.
void TAddonsInstallation::FormCloseQuery() {
    const panel::Addon* addon = panel::FindAddon(Label2.text());
    // The web server may run as a service or as a plain process; either one makes the restart
    // question worthwhile.
    const bool web_runs = main_.ServiceRunning(nullptr, L"ApacheServer") || main_.IsProcessRunning(L"httpd.exe", false);
    // The message box stands last in the chain, so the question appears only for an interpreter
    // while the web server runs.
    if (addon && addon->interpreter && web_runs &&
        app().message_box(main_.GetTranslatedString(L"apache_restart_yn"), main_.GetTranslatedString(L"bestaetigen"),
                          MB_YESNO | MB_ICONWARNING) == IDYES)
        main_.ApacheRestartTimer.set_enabled(true);
    // Manager is null when no manager opened the dialog; then there is no list to refresh.
    if (Manager) Manager->Timer1.set_enabled(true);
    httpget1.Cancel();
}

void TAddonsInstallation::Button1Click() { close(); }

void TAddonsInstallation::FormShow() { TranslateForm(L"addons_installation"); }
