/*
 * Shows the installed versions beside those of the update list and starts the update of the
 * selected program. FetchUpdates starts the download, httpget1DoneFile fills the rows and entries_
 * from the finished file, and Button1Click checks the selected row before it hands the details to
 * UpdatesInstall. Row n of the list view and entries_[n] describe the same program, so the two
 * must change together.
 */
#include "panel/core/updates/updates_config.h"

#include <commctrl.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_table.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/updates/update_targets.h"
#include "panel/core/updates/updates_install.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

// Null until a form is assigned; the update timer tests for that before use.
TUpdatesConfig* UpdatesConfig = nullptr;

namespace {

// Sub-items of a row after its caption.
enum Column { kProgram, kInstalled, kNewest, kUrl, kExtra };

}  // namespace

TUpdatesConfig::TUpdatesConfig(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Updates", 460, 300),
      Label2(add_control(ControlKind::Label, L"Label2", L"Installierte Software:", 8, 8, 440, 16)),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 8, 28, 444, 226)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Update installieren", 312, 264, 140, 27)),
      main_(main) {
    ListView1.add_column(L"Software", 160);
    ListView1.add_column(L"Ihre Version", 130);
    ListView1.add_column(L"Aktuelle Version", 130);
    // Zero width hides these two columns, but they still count: the column order must match Column
    // and the values given to add_row.
    ListView1.add_column(L"URL", 0);
    ListView1.add_column(L"extra", 0);
    SendMessageW(ListView1.handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    center_on_screen();

    panel::RegisterTranslatedForm(L"updates_config", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    ListView1.OnDrawRow = [this](int row, COLORREF& color, bool& bold) { ListView1CustomDrawItem(row, color, bold); };
    httpget1.OnDoneFile = [this] { httpget1DoneFile(); };
    // A list that cannot be fetched leaves the list as it was and says nothing.
}

// The registry's plain pointer would otherwise dangle at the next TranslateForm call.
TUpdatesConfig::~TUpdatesConfig() { panel::ForgetTranslatedForm(*this); }

void TUpdatesConfig::FetchUpdates() {
    const std::wstring server = main_.GetSetting(L"general", L"download_server");
    if (server.empty()) return;  // no download server configured: nothing to ask
    httpget1.Url = panel::UpdateListAddress(server);
    // The name is appended directly, so the temp directory has to end in a backslash.
    httpget1.FileName = main_.GetTempDirectory() + L"updates.xml";
    httpget1.Proxy = main_.DownloaderProxy();
    httpget1.Start();
}

void TUpdatesConfig::httpget1DoneFile() {
    ListView1.clear_rows();
    entries_.clear();
    for (panel::UpdateEntry& entry : panel::ReadUpdateList(httpget1.FileName)) {
        // Skipped before both additions, so rows and entries_ keep the same numbering.
        if (entry.program == L"FileZilla" && PortableBuild) continue;
        // Must precede the move below, which takes the strings out of entry.
        ListView1.add_row({entry.program, GetVersion(entry.program), entry.version, entry.url, entry.extra});
        entries_.push_back(std::move(entry));
    }
    if (OnListReady) {
        // Moved out and cleared before the call, so the handler runs for one list only, and one it
        // sets for a later list is not wiped afterwards.
        auto ready = std::move(OnListReady);
        OnListReady = nullptr;
        ready();
    }
}

// The panel knows its own version; others are read from the versions table. A program without a
// row there gives an empty text, which Outdated takes as not installed.
std::wstring TUpdatesConfig::GetVersion(const std::wstring& program) {
    if (program == panel::kPanelProgram) return panel::kPanelVersion;
    // The name comes from the downloaded list: it is bound, never pasted
    // into the query.
    main_.ZQuery1.set_sql(L"SELECT version FROM versions WHERE program = :program");
    main_.ZQuery1.bind("program", program);
    main_.ZQuery1.open();
    std::wstring version = main_.ZQuery1.eof() ? std::wstring() : main_.ZQuery1.field(0);
    main_.ZQuery1.close();
    return version;
}

// A program that was never set up has no installed version: nothing of it
// is out of date.
bool TUpdatesConfig::Outdated(int row) const {
    // Versions are compared as text for equality, with no sense of older or newer: "0.9" against
    // "0.90" counts as outdated. A row out of range is not.
    return row >= 0 && row < ListView1.row_count() && !ListView1.cell(row, kInstalled).empty() &&
           ListView1.cell(row, kInstalled) != ListView1.cell(row, kNewest);
}

// Gives the lowest outdated row, or -1 when there is none, also for an empty list.
int TUpdatesConfig::FirstOutdated() const {
    for (int row = 0; row < ListView1.row_count(); ++row)
        if (Outdated(row)) return row;
    return -1;
}

void TUpdatesConfig::ListView1CustomDrawItem(int row, COLORREF& color, bool& bold) {
    if (!Outdated(row)) return;
    color = RGB(255, 0, 0);
    bold = true;
}

void TUpdatesConfig::FormShow() {
    FetchUpdates();
    TranslateForm(L"updates_config");
}

void TUpdatesConfig::Button1Click() {
    const int row = ListView1.selected_row();
    if (row < 0) {
        app().message_box(main_.GetTranslatedString(L"liste_mark"), caption(), MB_OK);
        return;
    }
    const std::wstring program = ListView1.cell(row, kProgram);
    // Row 0 is taken to be the panel's own entry, so the list has to name the panel first. While
    // that row is outdated, other programs are turned away.
    if (program != panel::kPanelProgram && Outdated(0)) {
        app().message_box(main_.GetTranslatedString(L"sec_akt_zuerst"), caption(), MB_OK);
        return;
    }
    // Also catches a program that was never set up, since its installed version is empty.
    if (!Outdated(row)) {
        app().message_box(main_.GetTranslatedString(L"bereits_aktuell"), caption(), MB_OK);
        return;
    }
    const panel::UpdateTarget* target = panel::FindUpdateTarget(program);
    if (!target) {
        app().message_box(L"\"" + program + L"\" kann nicht automatisch aktualisiert werden.", caption(),
                          MB_OK | MB_ICONWARNING);
        return;
    }
    const panel::UpdateEntry& entry = entries_[static_cast<size_t>(row)];
    // An archive the list gives no digest for cannot be checked: the
    // administrator decides before anything is stopped.
    if (entry.sha256.empty() &&
        app().message_box(L"Die Update-Liste nennt keine Pr\u00fcfsumme (SHA-256) f\u00fcr dieses Archiv; es kann nicht "
                          L"gepr\u00fcft werden. Trotzdem installieren?",
                          caption(), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;

    bool was_running = false;
    if (target->server) {
        const panel::ServerId server = *target->server;
        // Asked before the stops, which would change the answer. The panel's own entry has no
        // server, so was_running stays false and nothing is stopped.
        was_running = main_.ServerRuns(server);
        if (was_running && app().message_box(target->question, caption(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
        for (int i = 0; i < (was_running ? target->stops_when_running : target->stops_when_stopped); ++i)
            main_.StopServer(server);
    }

    // Everything the install window needs is set before StartDownload.
    UpdatesInstall->WasRunning = was_running;
    UpdatesInstall->Label2.set_text(program);
    UpdatesInstall->ProgressBar1.set_progress_position(0);
    UpdatesInstall->App = program;
    // Only PHP passes its extra text on; for other programs it is cleared, so none remains from an
    // earlier PHP update.
    UpdatesInstall->extra = program == L"PHP" ? entry.extra : std::wstring();
    UpdatesInstall->Sha256 = entry.sha256;
    UpdatesInstall->Version = entry.version;
    UpdatesInstall->httpget1.Url = entry.url;
    UpdatesInstall->StartDownload();
    UpdatesInstall->show_modal();
}
