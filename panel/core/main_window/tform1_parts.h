// What stands behind the main window's console runner, server control and
// proxy members: one object per window, made while the window is built.
#pragma once

#include <memory>
#include <string>

#include "panel/core/console/console_log.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_control.h"
#include "panel/core/servers/server_host.h"
#include "panel/core/utilities/proxy_choice.h"

class TForm1Parts : public panel::ServerHost {
public:
    explicit TForm1Parts(TForm1& form) : form_(form), control(*this) {}

    // Adds the empty line that opens a command's output, then runs it.
    void RunKonsole(const std::wstring& command_line);

    std::wstring GeneralSetting(const std::wstring& key) override;
    void Konsole(const std::wstring& command_line) override { RunKonsole(command_line); }
    void Delay(int milliseconds) override;
    void ProcessMessages() override;
    std::wstring Folder() override { return form_.ProgramFolder; }
    panel::ServerState GroupState(panel::ServerId server) override;
    void ShowGroupState(panel::ServerId server, panel::ServerState state) override;
    void SetGroupText(panel::ServerId server, const std::wstring& text) override;

    panel::ConsoleLog& Console();

private:
    TForm1& form_;
    std::unique_ptr<panel::ConsoleLog> console_;

public:
    panel::ServerControl control;
    panel::ProxyChoice proxy;
};
