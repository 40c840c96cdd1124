// What the server control needs of the main window: its settings, its
// console runner and waits, its folder, and the four server groups.
#pragma once

#include <string>

#include "panel/core/servers/server_state.h"
#include "panel/core/servers/server_table.h"

namespace panel {

class ServerHost {
public:
    virtual ~ServerHost() = default;

    // A value of table general; empty when missing.
    virtual std::wstring GeneralSetting(const std::wstring& key) = 0;
    // Runs a command in the background, its output going to the log.
    virtual void Konsole(const std::wstring& command_line) = 0;
    // Waits while window messages keep being handled.
    virtual void Delay(int milliseconds) = 0;
    virtual void ProcessMessages() = 0;
    // The panel's folder, with its trailing backslash.
    virtual std::wstring Folder() = 0;

    // The group's state as its status label's colour shows it.
    virtual ServerState GroupState(ServerId server) = 0;
    // Label colour and text, and which buttons show, for the state.
    virtual void ShowGroupState(ServerId server, ServerState state) = 0;
    virtual void SetGroupText(ServerId server, const std::wstring& text) = 0;
};

}  // namespace panel
