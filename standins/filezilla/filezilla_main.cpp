// Stand-in for the FTP server's "FileZilla server.exe": "/install" (for a
// start on demand, "/install auto" with Windows) and "/uninstall" register
// and remove the service "FileZillaServer"; started
// without switches it runs as that service (the FTP server runs only as a
// service). It listens on the port of the "Serverports" item of
// "FileZilla Server.xml" beside it (21 without one).
#include <string>

#include "standins/common/arguments.h"
#include "standins/common/config_value.h"
#include "standins/common/server_kinds.h"
#include "standins/common/service_setup.h"

namespace {

int xml_port(const std::wstring& file) {
    // One line of the settings file reads <Item name="Serverports" type="string">21</Item>;
    // the key test of ConfigValue sees its first word "<Item".
    std::string line = standin::ConfigValue(file, "<Item name=\"Serverports\"");
    std::size_t gt = line.find('>');
    int port = gt == std::string::npos ? 0 : std::atoi(line.c_str() + gt + 1);
    return port > 0 && port < 65536 ? port : 21;
}

}  // namespace

int wmain() {
    using namespace standin;
    const std::wstring name = L"FileZillaServer";
    const auto args = Arguments();
    if (HasFlag(args, L"/install"))
        return InstallService(name, L"\"" + OwnPath() + L"\"", HasFlag(args, L"auto"));
    if (HasFlag(args, L"/uninstall")) return RemoveService(name);
    return RunAsService(name, ListeningWork(xml_port(OwnFolder() + L"FileZilla Server.xml"), "220 stand-in FTP server\r\n"));
}
