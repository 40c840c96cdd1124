// Stand-in for the database server's mysqld.exe: "--install NAME" or
// "--install-manual NAME" (with "--defaults-file=...") registers the service,
// "--remove [NAME]" removes it; started by the service manager it runs as the
// service named by its last argument, otherwise ("--standalone --console")
// as a plain process. It listens on "port" of the defaults file (3306).
#include "standins/common/arguments.h"
#include "standins/common/config_value.h"
#include "standins/common/server_kinds.h"
#include "standins/common/service_setup.h"

int wmain() {
    using namespace standin;
    const auto args = Arguments();
    std::wstring defaults = OwnFolder() + L"..\\my.ini";
    for (const std::wstring& a : args)
        if (a.rfind(L"--defaults-file=", 0) == 0) defaults = a.substr(16);
    bool manual = HasFlag(args, L"--install-manual");
    if (manual || HasFlag(args, L"--install")) {
        std::wstring name = ValueAfter(args, manual ? L"--install-manual" : L"--install", L"MySQL");
        return InstallService(name, L"\"" + OwnPath() + L"\" --defaults-file=\"" + defaults + L"\" " + name, !manual);
    }
    if (HasFlag(args, L"--remove")) return RemoveService(ValueAfter(args, L"--remove", L"MySQL"));
    int port = ConfigPort(defaults, "port", 3306);
    ServerWork work = ListeningWork(port, "stand-in database server\n");
    if (!args.empty() && args.back().rfind(L"--", 0) != 0) return RunAsService(args.back(), std::move(work));
    return RunAsProcess(std::move(work));
}
