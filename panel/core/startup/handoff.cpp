/*
 * Finds a running panel by window class and title and posts it one message, whose wParam says
 * whether to close.
 */
#include "panel/core/startup/handoff.h"

#include <shellapi.h>

#include <algorithm>

#include "panel/formkit/application.h"

std::wstring HandoffParameter;

void run_handoff(formkit::Application& app, const std::wstring& first_parameter) {
    app.set_title(L"QuorrelclientTest");
    HWND running = FindWindowW(formkit::Application::kWindowClass, kApplicationTitle);
    if (!running) return;
    std::wstring parameter = first_parameter;
    // "/restart" becomes "restart" and posts kHandoffClose; other parameters post 0.
    std::erase(parameter, L'/');
    HandoffParameter = parameter;
    PostMessageW(running, kHandoffMessage, parameter == L"restart" ? kHandoffClose : 0, 0);
    app.process_messages();
}

std::wstring first_command_line_parameter() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return {};
    // args[0] is the program itself.
    std::wstring first = count > 1 ? args[1] : L"";
    LocalFree(args);
    return first;
}
