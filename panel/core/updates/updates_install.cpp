/*
 * Downloads one program's update archive, installs it over the program's folder and reports how
 * that went. App, Version, Sha256, extra and WasRunning have to be set before StartDownload, since
 * the later steps read them from the fields. From there the download's events drive the work:
 * progress goes to the bar and Label4, completion leads to ExtractApp and an error to Fail. Both
 * ways out set Result, show a message, enable the OK button and, if WasRunning is set, start the
 * server again.
 */
#include "panel/core/updates/updates_install.h"

#include <windows.h>

#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/download/progress_display.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/paths/program_folder.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/updates/php_ini_instruction.h"
#include "panel/core/updates/staged_install.h"
#include "panel/core/updates/update_targets.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

TUpdatesInstall* UpdatesInstall = nullptr;

// A KB counts 1000 bytes here and integer division drops the rest, so 999 of 1,999 bytes give "0/1
// KB".
std::wstring DownloadProgressText(std::uint64_t received, std::uint64_t total) {
    return std::to_wstring(received / 1000) + L"/" + std::to_wstring(total / 1000) + L" KB";
}

TUpdatesInstall::TUpdatesInstall(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Updates", 420, 150),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Fortschritt", 8, 4, 404, 106)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Download von: ", 20, 24, 110, 16)),
      Label2(add_control(ControlKind::Label, L"Label2", L"", 134, 24, 270, 16)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Status", 20, 48, 110, 16)),
      Label4(add_control(ControlKind::Label, L"Label4", L"", 134, 48, 270, 16)),
      ProgressBar1(add_control(ControlKind::ProgressBar, L"ProgressBar1", L"", 20, 76, 380, 20)),
      Button1(add_control(ControlKind::Button, L"Button1", L"OK", 332, 118, 80, 25)),
      main_(main) {
    // OK stays disabled until a run has an outcome; ExtractApp and Fail enable it.
    Button1.set_enabled(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"updates_install", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    httpget1.OnDoneFile = [this] { httpget1DoneFile(); };
    httpget1.OnProgress = [this](std::uint64_t received, std::uint64_t total) { httpget1Progress(received, total); };
    httpget1.OnError = [this](const std::wstring& error) { httpget1Error(error); };
}

// Takes back the registration made in the constructor, so the translation code does not keep a
// form that is gone.
TUpdatesInstall::~TUpdatesInstall() { panel::ForgetTranslatedForm(*this); }

// The download writes to this path and ExtractApp reads from it, so both must get it from here.
// The file name is fixed: a later update uses the same path again.
std::wstring TUpdatesInstall::ArchivePath() { return panel::ShortTempFolder(main_.GetTempDirectory()) + L"tempupdate.7z"; }

void TUpdatesInstall::StartDownload() {
    // Clears what an earlier run left behind, as the same window can serve several updates one
    // after another.
    Result = Outcome::Pending;
    FailureReason.clear();
    Button1.set_enabled(false);
    Label1.set_text(L"Download von: ");
    Label4.set_text(L"");
    httpget1.FileName = ArchivePath();
    httpget1.Proxy = main_.DownloaderProxy();
    // Tells the download whether a digest exists to check the archive against; the digest itself
    // goes to InstallArchive later.
    httpget1.Vouched = !Sha256.empty();
    httpget1.Start();
}

void TUpdatesInstall::httpget1DoneFile() { ExtractApp(); }

void TUpdatesInstall::httpget1Progress(std::uint64_t received, std::uint64_t total) {
    panel::ShowTransfer(ProgressBar1, Label4, received, total);
}

void TUpdatesInstall::httpget1Error(const std::wstring& error) { Fail(L"Download: " + error); }

void TUpdatesInstall::ExtractApp() {
    const std::wstring folder = main_.ProgramFolder;
    try {
        // CreateDirectoryW also fails when the folder is already there, which is no obstacle; any
        // other error ends the update before files are replaced.
        if (!CreateDirectoryW((folder + L"addons").c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw panel::UpdateError("cannot create " + formkit::narrow(folder) + "addons");
        Label1.set_text(L"Entpacke:");
        Label2.set_text(App);
        // The target supplies the folder to install into and the server, if any, whose files are
        // involved. A program without a target ends in Fail through the throw.
        const panel::UpdateTarget* target = panel::FindUpdateTarget(App);
        if (!target) throw panel::UpdateError(formkit::narrow(App) + " cannot be updated by the panel");

        // The stop routines return before the server has ended; its files
        // stay in use until it has.
        if (target->server) {
            // The unsigned subtraction stays right when the tick count wraps after about 49.7
            // days: from 0xFFFFFF00 to 0x00000100 it gives 0x200, that is 512 ms. With the default
            // of 30000 ms and a pause of 250 ms the loop asks about 120 times before it gives up.
            const DWORD start = GetTickCount();
            while (main_.ServerRuns(*target->server)) {
                if (GetTickCount() - start > static_cast<DWORD>(ServerEndWaitMs))
                    throw panel::UpdateError("the server is still running; its files cannot be replaced");
                main_.Delay(250);
            }
        }

        panel::StagedInstall install;
        install.archive = ArchivePath();
        install.expected_sha256 = Sha256;
        install.target = folder + target->folder;
        install.work_folder = folder;
        // Windows does not let a running executable be overwritten but does let it be renamed, so
        // for the panel itself the installer also gets the program's own path and a name to move
        // it to.
        if (App == panel::kPanelProgram) {
            install.running_program = program_path();
            install.program_aside = folder + L"vantora_old.exe";
        }
        install.progress = [this](const std::wstring& name, std::uint64_t done, std::uint64_t total) {
            panel::ShowUnpacking(ProgressBar1, Label4, name, done, total);
        };
        panel::InstallArchive(install);
    } catch (const std::exception& error) {
        // Whatever the steps above throw arrives here as one failure. The return keeps the version
        // from being recorded, so table versions still names the old one.
        Fail(formkit::widen(error.what()));
        return;
    }

    // What is installed now, so the next check finds it current. The
    // panel's own version is the one compiled into it.
    if (App != panel::kPanelProgram && !Version.empty()) {
        // Deleting first leaves a single row for the program, whether it had none, one or several
        // before.
        main_.ZQuery1.set_sql(L"DELETE FROM versions WHERE program = :program");
        main_.ZQuery1.bind("program", App);
        main_.ZQuery1.exec_sql();
        main_.ZQuery1.set_sql(L"INSERT INTO versions (program, version) VALUES (:program, :version)");
        main_.ZQuery1.bind("program", App);
        main_.ZQuery1.bind("version", Version);
        main_.ZQuery1.exec_sql();
    }

    std::wstring note;
    if (App == L"PHP") {
        const std::wstring ini = folder + L"php\\php.ini";
        // The new PHP files are in place by now, so trouble with php.ini does not turn the update
        // into a failure; it is only added to the closing message.
        try {
            std::string text = panel::read_config_file(ini);
            // The file is written back only when the instruction reports a change to the text.
            if (panel::ApplyPhpIniInstruction(text, extra)) panel::write_config_file(ini, text);
        } catch (const std::exception& error) {
            // Only these two instructions ask for a change; with any other value an unreadable
            // php.ini goes unmentioned.
            if (extra == L"eacc_on" || extra == L"eacc_off")
                note = L"\r\n\r\nphp.ini wurde nicht ge\u00e4ndert: " + formkit::widen(error.what());
        }
    }

    Result = Outcome::Done;
    Label4.set_text(L"");
    app().message_box(L"Das Update wurde durchgef\u00fchrt." + note, L"Fertig", MB_OK | MB_ICONINFORMATION);
    Button1.set_enabled(true);
    // The restart is armed only after the message has been answered, so the panel does not close
    // beneath it.
    if (App == panel::kPanelProgram) {
        main_.AppRestartTimer.set_enabled(true);
        DeleteFileW((folder + L"vantora_old.exe").c_str());  // in use until this panel has ended
        close();
    }
    if (WasRunning) StartServerAgain();
}

// Nothing was changed: the server the update stopped runs again, as before.
void TUpdatesInstall::Fail(const std::wstring& reason) {
    // Result and FailureReason are set before the message box, so they already hold the outcome
    // while it is open. The server starts again only after it has been answered.
    Result = Outcome::Failed;
    FailureReason = reason;
    Label4.set_text(L"Fehler");
    app().message_box(L"Das Update wurde nicht durchgef\u00fchrt, es wurde nichts ge\u00e4ndert:\r\n" + reason,
                      L"Fehler", MB_OK | MB_ICONERROR);
    Button1.set_enabled(true);
    if (WasRunning) StartServerAgain();
}

// Looks the target up afresh because a failed download gets here without ExtractApp having run. A
// program with no target or no server is passed over.
void TUpdatesInstall::StartServerAgain() {
    const panel::UpdateTarget* target = panel::FindUpdateTarget(App);
    if (target && target->server) main_.StartServer(*target->server);
}

void TUpdatesInstall::Button1Click() { close(); }

void TUpdatesInstall::FormShow() { TranslateForm(L"updates_install"); }
