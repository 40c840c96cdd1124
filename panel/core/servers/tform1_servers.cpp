// The main window's server routines: thin members over the server control.
#include "panel/core/main_window/tform1_parts.h"
#include "panel/core/servers/service_status.h"

using panel::ServerId;

// The start, stop and restart members differ only in the ServerId they pass: Apache is Web, MySQL
// is Database, Tolvane is Mail and FileZilla is Ftp.
void TForm1::DoApacheStart() { parts_->control.Start(ServerId::Web); }
void TForm1::DoMySQLStart() { parts_->control.Start(ServerId::Database); }
void TForm1::DoTolvaneStart() { parts_->control.Start(ServerId::Mail); }
void TForm1::DoFileZillaStart() { parts_->control.Start(ServerId::Ftp); }
void TForm1::DoApacheStop() { parts_->control.Stop(ServerId::Web); }
void TForm1::DoMySQLStop() { parts_->control.Stop(ServerId::Database); }
void TForm1::DoTolvaneStop() { parts_->control.Stop(ServerId::Mail); }
void TForm1::DoFileZillaStop() { parts_->control.Stop(ServerId::Ftp); }
bool TForm1::ServerRuns(ServerId server) { return parts_->control.Runs(panel::Server(server)); }
void TForm1::StartServer(ServerId server) { parts_->control.Start(server); }
void TForm1::StopServer(ServerId server) { parts_->control.Stop(server); }
void TForm1::DoApacheRestart() { parts_->control.Restart(ServerId::Web); }
void TForm1::DoMySQLRestart() { parts_->control.Restart(ServerId::Database); }
void TForm1::DoTolvaneRestart() { parts_->control.Restart(ServerId::Mail); }
void TForm1::DoFileZillaRestart() { parts_->control.Restart(ServerId::Ftp); }

// True only for status 4. A service that is still starting (2) or stopping (3) counts as not
// running.
bool TForm1::ServiceRunning(const wchar_t* machine, const std::wstring& service) {
    return panel::ServiceGetStatus(machine, service) == SERVICE_RUNNING;
}

// A stopped service (1) counts as installed. False can also mean that the service manager could
// not be opened or the query failed, since both give -1 too.
bool TForm1::IsServiceInstalled(const wchar_t* machine, const std::wstring& service) {
    return panel::ServiceGetStatus(machine, service) != -1;
}

bool TForm1::CheckInstalled(const std::wstring& server) { return parts_->control.CheckInstalled(server); }

void TForm1::MainFormButtonArrange() {
    FitStatusLabels();
    parts_->control.Arrange();
}

void TForm1::CheckAllForRunningTimerTimer() { parts_->control.Poll(); }

// A dialog that saved settings arms the timer; the restart runs on its next
// tick, after the dialog's handler has returned.
void TForm1::ApacheRestartTimerTimer() {
    // Switched off before the restart, so one arming gives one restart and no further tick can
    // begin another while this one works.
    ApacheRestartTimer.set_enabled(false);
    DoApacheRestart();
}
void TForm1::MySQLRestartTimerTimer() {
    // Off first, as for Apache: the timer would otherwise repeat the restart at its next interval.
    MySQLRestartTimer.set_enabled(false);
    DoMySQLRestart();
}
void TForm1::FileZillaRestartTimerTimer() {
    // Disarmed before the work, so that the restart happens once for each arming.
    FileZillaRestartTimer.set_enabled(false);
    DoFileZillaRestart();
}
void TForm1::TolvaneRestartTimerTimer() {
    // The same order as in the other restart timers: disarm, then restart.
    TolvaneRestartTimer.set_enabled(false);
    DoTolvaneRestart();
}
