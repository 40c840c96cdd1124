// Removing a server from the remove menu of its start button: stop it,
// unregister its service, and only once the service (or the process) is
// really gone show the group as not set up and report success.
#include <windows.h>

#include "panel/core/main_window/tform1_parts.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/servers/server_table.h"
#include "panel/formkit/application.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/service_status.h"

using panel::ServerId;

namespace {

// Both the pause between two checks and the step added to the waited time, so changing it alters
// how often RemoveServer looks, not roughly how long it waits.
constexpr int kGonePollMs = 250;

struct Removal {
    const wchar_t* question_id;
    const wchar_t* stop_service;
    const wchar_t* uninstall_image;  // relative to the panel's folder
    const wchar_t* uninstall_switches;
    // Used only for a server run as a plain process; the FTP entry holds 0 because RemoveServer
    // takes the service path for it in every case.
    int process_wait_ms;
    bool service_wait_blocks;  // sleep without handling messages between stop and uninstall
    const wchar_t* success_id;
};

const Removal& RemovalOf(ServerId id) {
    // Static, so the returned reference outlives the call. The switches begin with a blank because
    // they are appended directly to the quoted image path.
    static const Removal web{L"apache_entf_ask", L"net stop ApacheServer", L"Apache2\\bin\\httpd.exe",
                             L" -k uninstall -n ApacheServer", 2000, false, L"apache_ent_erfolg"};
    static const Removal database{L"mysql_entf_ask", L"net stop MySQL", L"mysql\\bin\\mysqld.exe", L" --remove", 1500,
                                  true, L"mysql_ent_erfolg"};
    static const Removal ftp{L"filezilla_entf_ask", L"net stop FileZillaServer", L"filezilla\\FileZilla server.exe",
                             L" /uninstall", 0, true, L"filezilla_ent_erfolg"};
    static const Removal mail{L"tolvane_entf_ask", L"net stop Tolvane32Monitoring", L"q32m.exe", L" -u", 2000, false,
                              L"tolvane_ent_erfolg"};
    switch (id) {
    case ServerId::Web: return web;
    case ServerId::Database: return database;
    case ServerId::Ftp: return ftp;
    // Any id without a case of its own ends up here, and RemoveServer would then stop and
    // uninstall the mail service for it.
    default: return mail;
    }
}

}  // namespace

// False means either that the question was declined or that the server was still there after the
// wait; in the second case the error has already been shown.
bool TForm1::RemoveServer(ServerId id) {
    const panel::ServerInfo& server = panel::Server(id);
    const Removal& removal = RemovalOf(id);

    if (app().message_box(GetTranslatedString(removal.question_id), L"Vantora", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;

    const bool service_mode = id == ServerId::Ftp || GetSetting(L"general", server.mode_key) == L"1";
    const std::wstring image = server.image ? ProgramFolder + server.image : std::wstring();
    if (!service_mode) {
        KillTask(image);
        Delay(removal.process_wait_ms);
    } else {
        parts_->RunKonsole(removal.stop_service);
        if (removal.service_wait_blocks)
            Sleep(2000);
        else
            Delay(2000);
        parts_->RunKonsole(panel::QuoteArgument(ProgramFolder + removal.uninstall_image) + removal.uninstall_switches);
    }

    // The commands above report nothing back; what counts is whether the
    // service (or the process) is gone.
    auto gone = [&] {
        // Any status other than -1 counts as still there, so the wait goes on until the lookup
        // returns exactly that.
        return service_mode ? panel::ServiceGetStatus(nullptr, server.service) == -1
                            : panel::FindProcessesByImage(image, true).empty();
    };
    // The test comes before each pause, so a server already gone costs no delay. If RemovalWaitMs
    // were 1000, there would be at most four pauses of 250 ms, and the check below catches one
    // that goes during the last.
    for (int waited = 0; !gone() && waited < RemovalWaitMs; waited += kGonePollMs) Delay(kGonePollMs);
    if (!gone()) {
        std::wstring what = service_mode ? GetTranslatedString(L"dienst_noch_da") : GetTranslatedString(L"prozess_laeuft_noch");
        if (const std::size_t at = what.find(L"%1"); at != std::wstring::npos) what.replace(at, 2, server.service);
        app().message_box(what + L"\r\n" + GetTranslatedString(L"nicht_entfernt"), GetTranslatedString(L"fehler"),
                          MB_OK | MB_ICONERROR);
        return false;
    }

    parts_->ShowGroupState(id, panel::ServerState::NotSetUp);
    UpdateSetting(L"general", server.install_key, L"0");
    app().message_box(GetTranslatedString(removal.success_id), GetTranslatedString(L"hinweis"), MB_OK | MB_ICONINFORMATION);
    return true;
}
