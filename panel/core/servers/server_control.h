// Starting, stopping and restarting the four servers as services or as
// hidden processes, deciding whether each is set up and runs, and the status
// poll that follows servers started or stopped behind the panel's back.
//
// A server's process is always its executable under the panel's folder; a
// program of the same name elsewhere is not ours and is never ended.
#pragma once

#include <string>

#include "panel/core/servers/process_watch.h"
#include "panel/core/servers/server_host.h"

namespace panel {

// True while a start or stop routine runs; the status poll does nothing
// meanwhile. One flag for all servers, cleared by whichever routine ends first.
extern bool ServerActionBusy;

class ServerControl {
public:
    explicit ServerControl(ServerHost& host) : host_(host) {}

    bool ServiceMode(const ServerInfo& server);
    std::wstring ImagePath(const ServerInfo& server);
    bool ProcessExists(const ServerInfo& server);
    bool ServiceRuns(const ServerInfo& server);
    // Its service runs or (not for the FTP server) its process exists.
    bool Runs(const ServerInfo& server);

    // "apache", "mysql", "filezilla" or "tolvane"; any other key is false.
    bool CheckInstalled(const std::wstring& key);

    void Start(ServerId id);
    void Stop(ServerId id);
    void Restart(ServerId id);

    // One pass of the 5-second status poll.
    void Poll();
    // Sets every group from scratch (after translating the main window).
    void Arrange();

    // The command line of the database server in process mode.
    std::wstring DatabaseCommandLine();

private:
    void LaunchProcess(const ServerInfo& server);

    ServerHost& host_;
    ProcessWatch watch_;

public:
    const ProcessWatch& watch() const { return watch_; }
};

}  // namespace panel
