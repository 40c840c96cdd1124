// One stand-in program for the outside command-line tools the panel runs,
// built under each tool's name: mysql, mysqladmin, mysqldump (beside the
// stand-in mysqld in mysql\bin), htpasswd (Apache2\bin), net, sc and grant.
// Each records its call (call_record.h) and answers as the real tool would
// for what the panel asks of it.
#include <windows.h>

#include <cctype>
#include <string>

#include "standins/tools/call_record.h"
#include "standins/tools/tools.h"

int wmain() {
    std::wstring self = standin::ToolFolder();
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string name = standin::Utf8(std::wstring(path).substr(self.size()));
    if (name.size() > 4) name.resize(name.size() - 4);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    standin::CallRecord call(name);
    if (auto answer = call.answer()) {
        // The test's answer replaces the tool's own behaviour.
        call.input();
        if (answer->first == "hang") {
            call.finish(0);
            Sleep(INFINITE);
        }
        int code = std::atoi(answer->first.c_str());
        if (code == 0)
            call.out(answer->second);
        else
            call.err(answer->second);
        return call.finish(code);
    }
    if (name == "mysql") return standin::RunMysql(call);
    if (name == "mysqldump") return standin::RunMysqldump(call);
    if (name == "mysqladmin") return standin::RunMysqladmin(call);
    if (name == "htpasswd") return standin::RunHtpasswd(call);
    if (name == "net") return standin::RunNet(call);
    if (name == "sc") return standin::RunSc(call);
    if (name == "grant") return standin::RunGrant(call);
    call.err("unknown stand-in tool " + name + "\n");
    return call.finish(9009);
}
