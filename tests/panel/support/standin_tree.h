// An installation folder laid out as the panel expects it, with the stand-in
// servers in place of the outside programs, each configured to listen on a
// port that was free when the tree was made.
#pragma once

#include <functional>
#include <string>

namespace paneltest {

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreePort();
bool PortAnswers(int port);

// Polls until done() or the time is up; true when done() became true.
bool WaitFor(const std::function<bool()>& done, int milliseconds);

struct StandinTree {
    // Fills root (an existing folder): Apache2\bin\httpd.exe with
    // Apache2\conf\httpd.conf, mysql\bin\mysqld.exe with mysql\my.ini,
    // filezilla\FileZilla server.exe with its settings file, q32m.exe and
    // Tolvane\tolvane.exe.
    explicit StandinTree(const std::string& root);

    std::string root;  // with its trailing backslash
    int web_port, db_port, ftp_port;

    std::string httpd() const { return root + "Apache2\\bin\\httpd.exe"; }
};

// Copies one stand-in (by its file name, e.g. "httpd.exe") to target.
bool CopyStandin(const std::string& file_name, const std::string& target);

}  // namespace paneltest
