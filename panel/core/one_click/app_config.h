// Adapting an unpacked web application to this machine: its configuration
// files name the database, account and paths of the machine the archive
// was made on. Which files and lines change is fixed per application name
// (the catalogue's `app`, compared exactly); an application without an
// entry here is installed unchanged.
//
// A change works on one text file below the target folder, line by line:
// each test of the file's list is applied in order to the line as the
// previous ones left it; a line that contains the test text anywhere is
// replaced whole by the replacement. The file is written back with CR LF
// line ends.
#pragma once

#include <string>
#include <vector>

namespace panel {

// Texts in the ANSI code page, as the files hold them.
struct AppConfigJob {
    std::string app;
    std::string target_dir;    // as typed
    std::string default_path;  // names the SQLite file
    std::string dbname;
    std::string domain;       // the site's address, such as http://localhost/shop
    bool sqlite = false;
    std::string port;         // the database server's port (my.ini)
    std::string password;     // the application account's password
    std::string sqlite_file;  // the SQLite database file
};

struct LinePatch {
    std::string test;
    std::string replacement;
    int only_line = -1;  // >= 0: only the line of this index (from 0) is replaced
};

struct FilePatch {
    std::string file;  // below the target folder, beginning with a backslash
    std::vector<LinePatch> lines;
};

struct AppConfigPlan {
    std::vector<FilePatch> files;  // in the order they are applied
    std::vector<std::string> sql;  // statements on the application's database, in order
};

// The account every application shares.
inline constexpr const char* kApplicationAccount = "vantora";

// Path changes first, then the database connection.
AppConfigPlan PlanAppConfig(const AppConfigJob& job);

// The lines of text with the patches applied, each ending in CR LF.
std::string PatchLines(const std::string& text, const std::vector<LinePatch>& patches);

// The path of the site's address, between slashes ("/shop/", or "/").
std::string RelativePath(const std::string& domain);
// The host of the site's address ("localhost").
std::string HostOf(const std::string& domain);

}  // namespace panel
