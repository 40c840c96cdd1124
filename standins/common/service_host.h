// Runs a stand-in's work either as a Windows service (through the service
// control dispatcher, stopped by the service manager) or as a plain process
// (ended by being terminated).
#pragma once

#include <functional>
#include <string>

namespace standin {

struct ServerWork {
    // Takes the server's resources; false with a reason when it cannot run.
    std::function<bool(std::string& error)> open;
    // Serves until stop is called from another thread.
    std::function<void()> serve;
    std::function<void()> stop;
};

// As a service named name: returns the process exit code.
int RunAsService(const std::wstring& name, ServerWork work);

// As a process: returns the process exit code (1 when open fails).
int RunAsProcess(ServerWork work);

}  // namespace standin
