/*
 * Works out how to replace the administrator password of an installed web application, without
 * changing anything itself. The application's name selects a branch, which reads the table prefix
 * through the caller's read function where one is configured, hashes the password in that
 * application's format and adds an UPDATE statement to the plan. Piwik gets a file patch instead.
 * The caller has to check known before using the plan, and has to carry out its statements and
 * patches.
 */
#include "panel/core/one_click/admin_login.h"

#include <stdexcept>

#include "panel/core/crypto/web_password_hashes.h"
#include "panel/core/tools/mysql_client.h"

namespace panel {
namespace {

// The application's table prefix from its configuration file, or fallback
// when the file does not name one.
std::string table_prefix(const std::string& text, const std::string& key, const std::string& fallback) {
    // A missing setting and an empty one differ: without a quoted value the fallback is used,
    // while '' passes the loop and gives table names without a prefix.
    const std::optional<std::string> prefix = QuotedSetting(text, key);
    if (!prefix) return fallback;
    // The prefix becomes part of a table name that goes into the SQL unquoted, so only letters,
    // digits and underscores may pass. "wp_" is accepted; "wp-1_" throws at the hyphen.
    for (char c : *prefix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            throw std::runtime_error("the application's table prefix \"" + *prefix + "\" is not a plain name");
    return *prefix;
}

// Only the two values are turned into SQL literals. Table and column names are inserted as they
// are, so callers must pass fixed names or a prefix that went through table_prefix.
std::string update(const std::string& table, const std::string& column, const std::string& stored,
                   const std::string& name_column, const std::string& name) {
    return "UPDATE " + table + " SET " + column + " = " + SqlStringLiteral(stored) + " WHERE " + name_column + " = " +
           SqlStringLiteral(name) + ";";
}

// Piwik keeps its super user in the configuration file, section
// [superuser], as the MD5 digest of the password.
bool piwik_superuser(const std::string& text, const std::string& password, AdminLoginPlan& plan) {
    // Zero-based number of the current line, handed to the patch. It has to grow for every line,
    // blank ones and headers included, or the patch would name the wrong line.
    int index = 0;
    bool inside = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[') {
            // Each section header sets this anew, so a password line under [database] is passed
            // over. The 11 is the length of "[superuser]".
            inside = line.compare(first, 11, "[superuser]") == 0;
        } else if (inside && line.find("password") != std::string::npos && line.find('=') != std::string::npos) {
            plan.files.push_back(
                {"\\config\\config.ini.php", {{"password", "password = \"" + Md5Hex(password) + "\"", index}}});
            return true;
        }
        start = end + 1;
        ++index;
    }
    // No password line in the section: the plan stays without a patch and the caller sets known to
    // false.
    return false;
}

}  // namespace

std::optional<std::string> QuotedSetting(const std::string& text, const std::string& key) {
    // The key must not be empty, since the search moves on by its length and would otherwise stay
    // in place. Occurrences without "=" or a complete quoted value are skipped, so a mention in a
    // remark does not end the search.
    std::size_t at = text.find(key);
    while (at != std::string::npos) {
        const std::size_t line_end = text.find('\n', at);
        const std::string line = text.substr(at, line_end == std::string::npos ? std::string::npos : line_end - at);
        const std::size_t equals = line.find('=');
        // Looking from the "=" onward ignores quotes that belong to the key's side. For
        // $table_prefix = 'wp_'; the "=" is at 14 and the quotes at 16 and 20, which gives the
        // three characters wp_.
        const std::size_t quote = line.find_first_of("'\"", equals == std::string::npos ? 0 : equals);
        if (equals != std::string::npos && quote != std::string::npos) {
            // The closing quote must be the same character as the opening one, so an apostrophe
            // inside double quotes is kept.
            const std::size_t close = line.find(line[quote], quote + 1);
            if (close != std::string::npos) return line.substr(quote + 1, close - quote - 1);
        }
        at = text.find(key, at + key.size());
    }
    return std::nullopt;
}

AdminLoginPlan PlanAdminLogin(const std::string& app, const std::string& password,
                              const std::function<std::string(const std::string&)>& read) {
    AdminLoginPlan plan;
    // Assumed true and taken back in two cases: an application name that matches no branch
    // exactly, and a Piwik file without the expected line. A refused prefix throws, so no plan is
    // returned.
    plan.known = true;
    const std::string admin = kArchiveAdminName;
    if (app == "phpBB3") {
        const std::string prefix = table_prefix(read("\\config.php"), "$table_prefix", "phpbb_");
        plan.sql.push_back(update(prefix + "users", "user_password", NewPhpassHash(password, 'H'), "username_clean", admin));
    } else if (app == "SimpleMachinesForum") {
        const std::string prefix = table_prefix(read("\\Settings.php"), "$db_prefix", "smf_");
        // The login name is part of the hashed text here, so the name in the WHERE clause and the
        // name in the digest must stay the same, or the login fails.
        plan.sql.push_back(update(prefix + "members", "passwd", Sha1Hex(admin + password), "member_name", admin));
    } else if (app == "Wordpress") {
        const std::string prefix = table_prefix(read("\\wp-config.php"), "$table_prefix", "wp_");
        plan.sql.push_back(update(prefix + "users", "user_pass", NewPhpassHash(password), "user_login", admin));
    } else if (app == "Joomla") {
        const std::string prefix = table_prefix(read("\\configuration.php"), "public $dbprefix", "jos_");
        plan.sql.push_back(update(prefix + "users", "password", SaltedMd5After(password, 32), "username", admin));
    } else if (app == "Drupal") {
        plan.sql.push_back(update("users", "pass", NewPhpassHash(password), "name", admin));
    } else if (app == "Typo3") {
        plan.sql.push_back(update("be_users", "password", Md5Hex(password), "username", admin));
    } else if (app == "osCommerce") {
        plan.sql.push_back(update("administrators", "user_password", SaltedMd5Before(password, 2), "user_name", admin));
    } else if (app == "MediaWiki") {
        // The fallback is empty, so without a configured prefix the table is simply "user".
        const std::string prefix = table_prefix(read("\\LocalSettings.php"), "$wgDBprefix", "");
        // MediaWiki writes user names with a capital first letter.
        plan.sql.push_back(update(prefix + "user", "user_password", MediaWikiHash(password), "user_name", "Admin"));
    } else if (app == "Piwik") {
        plan.known = piwik_superuser(read("\\config\\config.ini.php"), password, plan);
    } else {
        plan.known = false;
    }
    return plan;
}

}  // namespace panel
