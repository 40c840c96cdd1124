#include "tests/panel/support/standin_tree.h"

#include <winsock2.h>
#include <windows.h>

#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

namespace paneltest {
namespace {

std::string standin_dir() { return bin_folder() + "standins\\"; }

// The local static makes WSAStartup run once per process, however often the port functions are
// called.
void start_winsock() {
    static bool started = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    (void)started;
}

}  // namespace

int FreePort() {
    start_winsock();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, which lets the system pick a free one; getsockname then reads
    // back which it was.
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    return ntohs(addr.sin_port);
}

bool PortAnswers(int port) {
    start_winsock();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closesocket(s);
    return ok;
}

// The condition is tested before the clock, so done() runs at least once even with 0 milliseconds.
// The wait can exceed the limit by one sleep plus the time done() takes.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
    return true;
}

bool CopyStandin(const std::string& file_name, const std::string& target) {
    return CopyFileA((standin_dir() + file_name).c_str(), target.c_str(), FALSE) != 0;
}

// The folder name must not be empty, since its last character is read.
StandinTree::StandinTree(const std::string& folder)
    : root(folder.back() == '\\' ? folder : folder + "\\"),
      web_port(FreePort()),
      db_port(FreePort()),
      ftp_port(FreePort()) {
    using testsupport::write_file;
    // Parents come before their subfolders because CreateDirectoryA makes one level at a time.
    for (const char* sub : {"Apache2", "Apache2\\bin", "Apache2\\conf", "mysql", "mysql\\bin", "filezilla", "Tolvane"})
        CreateDirectoryA((root + sub).c_str(), nullptr);
    CopyStandin("httpd.exe", httpd());
    write_file(root + "Apache2\\conf\\httpd.conf", "Listen " + std::to_string(web_port) + "\r\n");
    CopyStandin("mysqld.exe", root + "mysql\\bin\\mysqld.exe");
    write_file(root + "mysql\\my.ini", "[mysqld]\r\nport=" + std::to_string(db_port) + "\r\n");
    CopyStandin("FileZilla server.exe", root + "filezilla\\FileZilla server.exe");
    write_file(root + "filezilla\\FileZilla Server.xml",
               "<FileZillaServer>\r\n<Settings>\r\n<Item name=\"Serverports\" type=\"string\">" +
                   std::to_string(ftp_port) + "</Item>\r\n</Settings>\r\n</FileZillaServer>\r\n");
    CopyStandin("q32m.exe", root + "q32m.exe");
    CopyStandin("tolvane.exe", root + "Tolvane\\tolvane.exe");
}

}  // namespace paneltest
