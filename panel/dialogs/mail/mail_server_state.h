// What the mail-server dialogs ask of and do to the running mail server:
// whether it runs (under its monitor service or as a process), the monitor
// service's start type, and the restart that makes changed files reach the
// running core, which reads its configuration and user database at start.
#pragma once

#include <optional>

class TForm1;

namespace formkit {
class Form;
}

namespace panel {

inline constexpr wchar_t kMailMonitorService[] = L"Tolvane32Monitoring";

bool MailServerRuns(TForm1& main);

// The monitor service's start type (2 automatic, 3 manual), as the service
// control manager has it; nothing when the service is not installed.
std::optional<unsigned long> MailMonitorStartType();
// Changes the start type; false when the service is not installed or the
// change was refused.
bool SetMailMonitorStartType(unsigned long start);
// Makes it a service of its own process (type 16); false as above.
bool SetMailMonitorOwnProcess();

// When the mail server runs, asks whether to restart it now and on Yes arms
// the main window's restart timer. True when the restart was armed.
bool OfferMailServerRestart(TForm1& main, formkit::Form& owner);

}  // namespace panel
