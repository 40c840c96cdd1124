/*
 * Drives the servers of kServers through the host window and keeps their group labels in step with
 * what runs. Start, Stop and Restart choose between the Windows service and the plain process by
 * ServiceMode, and set ServerActionBusy while they work. Poll compares each label with the real
 * state and corrects it; Arrange sets the labels anew from the settings. Waiting goes through
 * host_.Delay, which keeps handling window messages, so other panel code can run in the middle of
 * a start.
 */
#include "panel/core/servers/server_control.h"

#include <windows.h>

#include <optional>

#include "panel/core/process/process_launch.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/service_status.h"

namespace panel {

bool ServerActionBusy = false;

namespace {

std::wstring short_form(const std::wstring& path) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetShortPathNameW(path.c_str(), buf, MAX_PATH * 2);
    // On failure the result is 0, and with too small a buffer it is the size needed; in both cases
    // the path is used unshortened.
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buf, n) : path;
}

}  // namespace

bool ServerControl::ServiceMode(const ServerInfo& server) {
    // The FTP server has no executable in the table, so its mode setting is not consulted.
    return server.id == ServerId::Ftp || host_.GeneralSetting(server.mode_key) == L"1";
}

std::wstring ServerControl::ImagePath(const ServerInfo& server) {
    return server.image ? host_.Folder() + server.image : std::wstring();
}

bool ServerControl::ProcessExists(const ServerInfo& server) {
    // The null test comes first: without it a server with no image would be searched for under an
    // empty path.
    return server.image && watch_.Runs(ImagePath(server));
}

bool ServerControl::ServiceRuns(const ServerInfo& server) {
    return ServiceGetStatus(nullptr, server.service) == SERVICE_RUNNING;
}

bool ServerControl::Runs(const ServerInfo& server) { return ServiceRuns(server) || ProcessExists(server); }

bool ServerControl::CheckInstalled(const std::wstring& key) {
    for (const ServerInfo& server : kServers) {
        if (key != server.key) continue;
        // A service that the settings expect but that is missing means the
        // server is not (any longer) set up.
        if (ServiceGetStatus(nullptr, server.service) == -1 && host_.GeneralSetting(server.mode_key) == L"1")
            return false;
        return host_.GeneralSetting(server.install_key) == L"1";
    }
    return false;
}

std::wstring ServerControl::DatabaseCommandLine() {
    const ServerInfo& db = Server(ServerId::Database);
    // Only the folder is shortened; it ends in a backslash, so the rest can be appended directly.
    return QuoteArgument(ImagePath(db)) + L" --defaults-file=" +
           QuoteArgument(short_form(host_.Folder()) + L"mysql\\my.ini") + L" --standalone --console";
}

void ServerControl::LaunchProcess(const ServerInfo& server) {
    switch (server.id) {
        case ServerId::Web: StartHiddenProcess(QuoteArgument(ImagePath(server))); break;
        case ServerId::Database: StartHiddenProcess(DatabaseCommandLine()); break;
        // Started hidden, the core runs windowless: it has no window to show.
        case ServerId::Mail: ShellOpen(ImagePath(server), L"-W", SW_HIDE); break;
        case ServerId::Ftp: break;  // a service only
    }
}

void ServerControl::Start(ServerId id) {
    const ServerInfo& server = Server(id);
    ServerActionBusy = true;
    if (id == ServerId::Ftp) {
        host_.Konsole(std::wstring(L"net start ") + server.service);
        host_.Delay(2000);
        // When the service is not up yet the label stays as it was, and a later poll can turn it
        // green.
        if (ServiceRuns(server)) host_.ShowGroupState(id, ServerState::Running);
        ServerActionBusy = false;
        return;
    }
    if (ServiceMode(server))
        host_.Konsole(std::wstring(L"net start ") + server.service);
    else
        LaunchProcess(server);
    host_.ProcessMessages();
    host_.Delay(1500);
    // All rounds always run; once the server is up they no longer wait.
    for (int round = 0; round < server.start_rounds; ++round)
        if (!Runs(server)) host_.Delay(500);
    if (Runs(server)) host_.ShowGroupState(id, ServerState::Running);
    ServerActionBusy = false;
}

void ServerControl::Stop(ServerId id) {
    const ServerInfo& server = Server(id);
    ServerActionBusy = true;
    // The mode is read at this moment: KillTask ends processes by full path, while net stop
    // reaches only the service.
    if (ServiceMode(server))
        host_.Konsole(std::wstring(L"net stop ") + server.service);
    else
        KillTask(ImagePath(server));
    // The label turns red at once; the poll turns it green again should the
    // server not have ended.
    host_.ShowGroupState(id, ServerState::Stopped);
    if (id == ServerId::Web) host_.ProcessMessages();
    ServerActionBusy = false;
}

void ServerControl::Restart(ServerId id) {
    const ServerInfo& server = Server(id);
    Stop(id);
    host_.SetGroupText(id, L"Starte Server...");
    host_.Delay(3000);
    // Waits for the old process or service to go before starting the new one, for the web server
    // up to 16 * 500 ms = 8 s. When the rounds run out, Start follows all the same.
    for (int round = 0; round < server.restart_rounds; ++round) {
        if (Runs(server)) host_.Delay(500);
        if (id == ServerId::Web) host_.ProcessMessages();
    }
    Start(id);
}

void ServerControl::Poll() {
    // Delay handles messages, so a poll may fall inside a start; it would then judge a server that
    // is only half up.
    if (ServerActionBusy) return;
    std::optional<ProcessSnapshot> processes;  // one process list for the whole pass
    for (const ServerInfo& server : kServers) {
        ServerState shown = host_.GroupState(server.id);
        if (shown == ServerState::NotSetUp) continue;  // the poll never touches a blue label
        bool runs;
        if (ServiceMode(server)) {
            runs = ServiceRuns(server);
        } else {
            // The list is made only if the watch asks for it, and then serves the remaining
            // servers of this pass.
            runs = watch_.Runs(ImagePath(server), [&]() -> const ProcessSnapshot& {
                if (!processes) processes.emplace();
                return *processes;
            });
        }
        // The label is touched only when state and display disagree.
        if (shown == ServerState::Running && !runs) host_.ShowGroupState(server.id, ServerState::Stopped);
        if (shown == ServerState::Stopped && runs) host_.ShowGroupState(server.id, ServerState::Running);
    }
}

void ServerControl::Arrange() {
    for (const ServerInfo& server : kServers) {
        if (!CheckInstalled(server.key)) {
            host_.ShowGroupState(server.id, ServerState::NotSetUp);
            continue;
        }
        // Stopped is shown first because Runs may take a while; a running server then turns green.
        host_.ShowGroupState(server.id, ServerState::Stopped);
        if (Runs(server)) host_.ShowGroupState(server.id, ServerState::Running);
    }
}

}  // namespace panel
