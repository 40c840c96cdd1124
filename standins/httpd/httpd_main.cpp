// Stand-in for the web server's httpd.exe: "-k install -n NAME" and
// "-k uninstall -n NAME" register and remove the service, "-k runservice"
// is how the service manager starts it, and without switches it runs as a
// plain process. It listens on the port of "Listen" in ..\conf\httpd.conf
// (80 without one); a port already taken makes it end with exit code 1.
#include "standins/common/arguments.h"
#include "standins/common/config_value.h"
#include "standins/common/server_kinds.h"
#include "standins/common/service_setup.h"

int wmain() {
    using namespace standin;
    const auto args = Arguments();
    const std::wstring action = ValueAfter(args, L"-k", L"");
    const std::wstring name = ValueAfter(args, L"-n", L"Apache2.4");
    if (action == L"install")
        return InstallService(name, L"\"" + OwnPath() + L"\" -k runservice -n \"" + name + L"\"", true);
    if (action == L"uninstall") return RemoveService(name);
    int port = ConfigPort(OwnFolder() + L"..\\conf\\httpd.conf", "Listen", 80);
    ServerWork work = ListeningWork(port, "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    if (action == L"runservice") return RunAsService(name, std::move(work));
    return RunAsProcess(std::move(work));
}
