// What the database dialogs ask about the servers: whether the database
// server (the service "MySQL", or our own mysql\bin\mysqld.exe as a
// process) and the web server run, and waiting for a state without a fixed
// delay.
#pragma once

#include <functional>

class TForm1;

namespace panel {

bool MysqlServerRuns(TForm1& main);
bool WebServerRuns(TForm1& main);

// Polls done() every 100 ms while the window keeps answering; true as soon
// as it holds, false when limit_ms passed first.
bool WaitUntil(TForm1& main, int limit_ms, const std::function<bool()>& done);

}  // namespace panel
