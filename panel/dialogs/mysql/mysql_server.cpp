/*
 * Looks for each server first as a Windows service, then as a process started from the panel's own
 * program folder, and waits by polling a caller's condition.
 */
#include "panel/dialogs/mysql/mysql_server.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"

namespace panel {

bool MysqlServerRuns(TForm1& main) {
    return main.ServiceRunning(nullptr, L"MySQL") ||
           main.IsProcessRunning(main.ProgramFolder + L"mysql\\bin\\mysqld.exe", true);
}

bool WebServerRuns(TForm1& main) {
    return main.ServiceRunning(nullptr, L"ApacheServer") ||
           main.IsProcessRunning(main.ProgramFolder + L"Apache2\\bin\\httpd.exe", true);
}

bool WaitUntil(TForm1& main, int limit_ms, const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit_ms);
    while (!done()) {
        // The limit is tested after done(), so even a limit of 0 asks once.
        if (GetTickCount64() >= end) return false;
        main.Delay(100);
    }
    return true;
}

}  // namespace panel
