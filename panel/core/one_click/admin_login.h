// Giving an installed web application an administrator password of its own.
// The archives on the download server all bring the same login ("admin"
// and one password); every site installed from them would open to whoever
// knows it. After the database is in place the panel writes a fresh
// password's stored form (the application's own hash, salted where the
// application salts) into the application's user table, or for Piwik into
// its configuration file. The password itself is shown once and kept
// nowhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/core/one_click/app_config.h"

namespace panel {

// The login name the archives bring.
inline constexpr const char* kArchiveAdminName = "admin";

struct AdminLoginPlan {
    bool known = false;            // false: the panel does not know where the application keeps its login
    std::vector<std::string> sql;  // on the application's database; each must change one row
    std::vector<FilePatch> files;  // below the target folder
};

// read: the text of a file below the target folder (a name beginning with
// a backslash); empty when the file does not exist. Table prefixes come
// from the application's configuration where it names one; a prefix that
// is not a plain identifier is refused (std::runtime_error).
AdminLoginPlan PlanAdminLogin(const std::string& app, const std::string& password,
                              const std::function<std::string(const std::string&)>& read);

// The value in quotes after the "=" of the first line that contains key and
// has one; nullopt when no line does.
std::optional<std::string> QuotedSetting(const std::string& text, const std::string& key);

}  // namespace panel
