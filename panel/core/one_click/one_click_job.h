// One web-application installation as the selection dialog hands it to the
// installation window.
#pragma once

#include <string>

namespace panel {

struct OneClickJob {
    std::wstring TargetDir;     // as typed, no trailing delimiter added
    std::wstring AppName;       // the catalogue's `app`; selects the configuration changes
    std::wstring Default_Path;  // names the SQLite database file
    std::wstring dbname;        // the MySQL database to create
    std::wstring dbname_orig;   // the dump in the MySQL archive is this + ".sql"
    std::wstring domain;        // the site's address
    bool sqlite_install = true;
    // The SQLite installation's own database file below sqlite\ (without
    // ".sqlite"): Default_Path, or an unused name beside it when another
    // installation already has that one.
    std::wstring sqlite_name;
    std::wstring app_archive;  // addresses of the two archives
    std::wstring db_archive;
    std::wstring app_sha256;  // their digests (hex); empty: not given
    std::wstring db_sha256;
};

}  // namespace panel
