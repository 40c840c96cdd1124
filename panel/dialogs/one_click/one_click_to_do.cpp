/*
 * Runs a one-click installation as a chain of callbacks. Start fills in both downloads and starts
 * the first; its completion starts the second, and the completion of that one runs Install, which
 * checks both archives before it unpacks anything or touches the database. A download error or an
 * exception from a step ends in Fail, which records the outcome, tells the user and closes the
 * window. Job, Result and FailureReason hold the state of the current run, and Start resets them.
 */
#include "panel/dialogs/one_click/one_click_to_do.h"

#include <windows.h>

#include <memory>
#include <random>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/download/progress_display.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"OneClickToDo",
                                       [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TOneClickToDo>(app, main);
                                       },
                                       panel::DialogMode::Modeless};

}  // namespace

TOneClickToDo::TOneClickToDo(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"1-Click Installation", 420, 200),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Fortschritt", 8, 4, 404, 106)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Download von: ", 12, 20, 110, 16, &GroupBox2)),
      Label2(add_control(ControlKind::Label, L"Label2", L"", 126, 20, 270, 16, &GroupBox2)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Status", 12, 44, 110, 16, &GroupBox2)),
      Label4(add_control(ControlKind::Label, L"Label4", L"", 126, 44, 270, 16, &GroupBox2)),
      ProgressBar1(add_control(ControlKind::ProgressBar, L"ProgressBar1", L"", 12, 72, 380, 20, &GroupBox2)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"", 8, 116, 404, 76)),
      Label6(add_control(ControlKind::Label, L"Label6", L"Ihre Login-Daten nach der Installation:", 12, 20, 380, 16,
                         &GroupBox1)),
      Label7(add_control(ControlKind::Label, L"Label7", L"", 12, 44, 380, 16, &GroupBox1)),
      main_(main) {
    httpget1.UserAgent = kUserAgent;
    httpget2.UserAgent = kUserAgent;
    // The engine sits behind a shared pointer, so copies of Draw continue one sequence instead of
    // each repeating the same numbers. Both bounds are inclusive: results run from 0 to 9998.
    Draw = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
        return std::uniform_int_distribution<int>(0, 9998)(*engine);
    };
    center_on_screen();
    panel::RegisterTranslatedForm(L"one_click_install_fertig_todo", *this);
    OnShow = [this] { FormShow(); };
    httpget1.OnProgress = [this](std::uint64_t r, std::uint64_t t) { JvHttpUrlGrabber1Progress(r, t); };
    httpget2.OnProgress = [this](std::uint64_t r, std::uint64_t t) { JvHttpUrlGrabber2Progress(r, t); };
    httpget1.OnDoneFile = [this] { JvHttpUrlGrabber1DoneFile(); };
    httpget2.OnDoneFile = [this] { JvHttpUrlGrabber2DoneFile(); };
    // The URL is read when the error arrives, not when the handler is set, so the message names
    // the archive of the current job.
    httpget1.OnError = [this](const std::wstring& error) { Fail(L"Download " + httpget1.Url + L": " + error); };
    httpget2.OnError = [this](const std::wstring& error) { Fail(L"Download " + httpget2.Url + L": " + error); };
}

TOneClickToDo::~TOneClickToDo() { panel::ForgetTranslatedForm(*this); }

std::wstring TOneClickToDo::ShortTemp() { return panel::ShortTempFolder(main_.GetTempDirectory()); }

void TOneClickToDo::Start(const panel::OneClickJob& job) {
    Job = job;
    Result = Outcome::Pending;
    FailureReason.clear();
    show();
    Label1.set_text(L"Download von:");
    Label2.set_text(Job.AppName);
    Label4.set_text(L"");
    ProgressBar1.set_progress_position(0);
    // The login is shown once, in the finished dialog.
    Label7.set_text(L"");
    const std::wstring temp = ShortTemp();
    httpget1.Url = Job.app_archive;
    // ShortTemp ends in a backslash, so the name is simply appended. The name is the same for
    // every run, and Install takes the path from FileName again.
    httpget1.FileName = temp + L"oneclick.7z";
    httpget1.Proxy = main_.DownloaderProxy();
    // Vouched is true only when the job brings a digest for this archive, the same digest that
    // Install later hands to CheckArchive.
    httpget1.Vouched = !Job.app_sha256.empty();
    httpget2.Url = Job.db_archive;
    httpget2.FileName = temp + L"oneclick_db.7z";
    httpget2.Proxy = main_.DownloaderProxy();
    httpget2.Vouched = !Job.db_sha256.empty();
    httpget1.Start();
}

void TOneClickToDo::JvHttpUrlGrabber1Progress(std::uint64_t received, std::uint64_t total) {
    panel::ShowTransfer(ProgressBar1, Label4, received, total);
}

void TOneClickToDo::JvHttpUrlGrabber2Progress(std::uint64_t received, std::uint64_t total) {
    // Passes on partial progress only: 500 of 1000 moves the bar, while 1000 of 1000, or a total
    // of 0, is dropped and leaves the display as it was.
    if (received < total) JvHttpUrlGrabber1Progress(received, total);
}

void TOneClickToDo::JvHttpUrlGrabber1DoneFile() {
    Label2.set_text(Label2.text() + L" DB");
    httpget2.Start();
}

void TOneClickToDo::JvHttpUrlGrabber2DoneFile() { Install(); }

void TOneClickToDo::ShowExtraction(const std::wstring& name, std::uint64_t done, std::uint64_t total) {
    panel::ShowUnpacking(ProgressBar1, Label4, name, done, total);
}

void TOneClickToDo::Install() {
    try {
        // Both archives are checked before the first step that changes the target, so a bad
        // database archive stops the run before the application is unpacked.
        CheckArchive(httpget1.FileName, Job.app_sha256);
        CheckArchive(httpget2.FileName, Job.db_sha256);
        UnpackApp();
        SetupDatabase();
    } catch (const std::exception& error) {
        Fail(formkit::widen(error.what()));
    }
}

void TOneClickToDo::Fail(const std::wstring& reason) {
    // The outcome is stored before the message box opens, so it already reads Failed while the
    // user has the box in front of them.
    Result = Outcome::Failed;
    FailureReason = reason;
    Label4.set_text(L"Fehler");
    app().message_box(L"Die 1-Click-Installation ist fehlgeschlagen:\r\n" + reason, L"Fehler", MB_OK | MB_ICONERROR);
    close();
}

void TOneClickToDo::FormShow() { TranslateForm(L"one_click_install_fertig_todo"); }
