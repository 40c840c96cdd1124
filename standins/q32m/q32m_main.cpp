// Stand-in for the mail server's monitor q32m.exe: "-i" installs the service
// "Tolvane32Monitoring", "-u" removes it; the service just stays up until it
// is stopped.
#include "standins/common/arguments.h"
#include "standins/common/server_kinds.h"
#include "standins/common/service_setup.h"

int wmain() {
    using namespace standin;
    const std::wstring name = L"Tolvane32Monitoring";
    const auto args = Arguments();
    if (HasFlag(args, L"-i")) return InstallService(name, L"\"" + OwnPath() + L"\" -service", true);
    if (HasFlag(args, L"-u")) return RemoveService(name);
    if (HasFlag(args, L"-service")) return RunAsService(name, IdleWork());
    return RunAsProcess(IdleWork());
}
