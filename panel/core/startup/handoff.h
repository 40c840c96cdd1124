// The hand-off between panels: a starting panel tells a running one whether
// to close ("restart") or nothing, before it builds any form of its own.
#pragma once

#include <windows.h>

#include <string>

namespace formkit {
class Application;
}

// Posted to the application window of a running panel.
constexpr UINT kHandoffMessage = 5735;
// wParam of kHandoffMessage asking the running panel to close ('c').
constexpr WPARAM kHandoffClose = 99;
// The title every running panel's application window bears.
constexpr const wchar_t* kApplicationTitle = L"Vantora";

// The first command-line parameter with every "/" removed, kept once a
// running panel was found.
extern std::wstring HandoffParameter;

// Looks for a running panel and posts the hand-off message to it. While it
// searches, this program's own application window carries a temporary title
// so that it cannot find itself.
void run_handoff(formkit::Application& app, const std::wstring& first_parameter);

// The program's first command-line parameter, or empty.
std::wstring first_command_line_parameter();
