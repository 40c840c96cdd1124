/*
 * Turns a job into a plan of edits without touching a file or the database itself: PlanAppConfig
 * gathers line patches and SQL statements, and PatchLines applies line patches to a text handed to
 * it. RelativePath and HostOf cut the site's address into the pieces that the patches insert. The
 * plan can name one file twice, first for paths and then for the connection, so the second patch
 * must work on the result of the first. The SQL statements update rows of the application's own
 * tables, so those tables must be filled beforehand.
 */
#include "panel/core/one_click/app_config.h"

#include "panel/core/tools/mysql_client.h"

namespace panel {
namespace {

// The address with a trailing slash and without its scheme ("localhost/shop/").
std::string after_scheme(const std::string& domain) {
    std::string address = domain;
    if (address.empty() || address.back() != '/') address += '/';
    // The first slash is taken for the first of the two behind the scheme: with http it has index
    // 5, so the rest starts at 7 with the host. The address therefore has to carry a scheme. An
    // empty address has become "/" by now; index 2 lies past its end, which yields an empty
    // string.
    const std::size_t slash = address.find('/');
    return slash + 2 <= address.size() ? address.substr(slash + 2) : std::string();
}

// Removes several delimiters if need be, so that callers can append a part that starts with its
// own backslash. A text made of delimiters alone ends up empty.
std::string without_trailing_delimiter(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

std::string slashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Collects the changes that depend on where the site lies: its folder, its host and the path
// behind the host. The file changes for SimpleMachinesForum, Joomla and Typo3 apply to both
// database kinds, those for osCommerce and MediaWiki to MySQL alone; SQL statements are planned
// for MySQL alone as well.
void path_patches(const AppConfigJob& job, AppConfigPlan& plan) {
    const std::string folder = without_trailing_delimiter(job.target_dir);
    const std::string slash_folder = slashes(folder);
    const std::string relative = RelativePath(job.domain);
    const std::string host = HostOf(job.domain);
    const std::string& app = job.app;
    const std::string literal_domain = SqlStringLiteral(job.domain);

    if (app == "SimpleMachinesForum") {
        // The tests for the three folders include the opening quote, so a line that assigns such a
        // variable an expression instead of a quoted text stays as it is. PHP takes a backslash in
        // single quotes literally unless another backslash or a quote follows, so the folder needs
        // no doubling before "\Sources".
        plan.files.push_back({"\\Settings.php",
                              {{"$boarddir = '", "$boarddir = '" + folder + "';"},
                               {"$sourcedir = '", "$sourcedir = '" + folder + "\\Sources';"},
                               {"$cachedir = '", "$cachedir = '" + folder + "\\cachedir';"},
                               {"$boardurl", "$boardurl = '" + job.domain + "';"}}});
        if (!job.sqlite) {
            const struct {
                int theme;
                const char* variable;
                std::string value;
            } rows[] = {
                {1, "theme_url", job.domain + "/Themes/Default"},
                {1, "images_url", job.domain + "/Themes/Default/images"},
                {1, "theme_dir", slash_folder + "/Themes/default"},
                {2, "theme_url", job.domain + "/Themes/core"},
                {2, "images_url", job.domain + "/Themes/core/images"},
                {2, "theme_dir", slash_folder + "/Themes/core"},
            };
            // Each row becomes one UPDATE, picked by variable and theme number. For the folder
            // C:\www\forum the theme_dir of theme 1 becomes C:/www/forum/Themes/default; PHP on
            // Windows accepts forward slashes.
            for (const auto& row : rows)
                plan.sql.push_back("UPDATE smf_themes SET value = " + SqlStringLiteral(row.value) +
                                   " WHERE variable = " + SqlStringLiteral(row.variable) +
                                   " AND id_theme = " + std::to_string(row.theme) + ";");
        }
    }
    if (app == "Wordpress" && !job.sqlite) {
        // The two rows are picked by option_id and not by option name, so the numbers have to
        // agree with the imported dump. An UPDATE that matches no row is no error in MySQL, so a
        // wrong number would go unnoticed.
        for (int id : {3, 39})
            plan.sql.push_back("UPDATE wp_options SET option_value = " + literal_domain +
                               " WHERE option_id = " + std::to_string(id) + ";");
    }
    if (app == "Joomla") {
        // The tests begin with a tab, so a line indented with spaces would keep its old path.
        plan.files.push_back({"\\configuration.php",
                              {{"\tpublic $log_path = '", "\tpublic $log_path = '" + folder + "\\logs';"},
                               {"\tpublic $tmp_path = '", "\tpublic $tmp_path = '" + folder + "\\tmp';"}}});
    }
    if (app == "Typo3") {
        plan.files.push_back({"\\typo3conf\\settings\\introduction.ts", {{"absRefPrefix", "\tabsRefPrefix = " + relative}}});
    }
    if (app == "osCommerce" && !job.sqlite) {
        // The folder as typed, not the stripped one used for the other applications.
        const std::string target = job.target_dir;
        plan.files.push_back(
            {"\\includes\\configure.php",
             {{"define('HTTP_SERVER'", "  define('HTTP_SERVER', 'http://" + host + "');"},
              {"define('HTTPS_SERVER'", "  define('HTTPS_SERVER', 'https://" + host + "');"},
              {"define('HTTP_COOKIE_PATH'", "  define('HTTP_COOKIE_PATH', '" + relative + "');"},
              {"define('HTTPS_COOKIE_PATH'", "  define('HTTPS_COOKIE_PATH', '" + relative + "');"},
              {"define('DIR_WS_HTTP_CATALOG'", "  define('DIR_WS_HTTP_CATALOG', '" + relative + "');"},
              {"define('DIR_WS_HTTPS_CATALOG'", "  define('DIR_WS_HTTPS_CATALOG', '" + relative + "');"},
              {"define('DIR_FS_CATALOG'", "  define('DIR_FS_CATALOG', '" + target + "');"}}});
        // Three folder constants here end in a delimiter. The four backslashes in the C++ text
        // write two into the file, which PHP reads as one; a single one would escape the closing
        // quote and break the script. The relative path already ends in a slash, so "admin/" joins
        // directly: "/shop/" gives "/shop/admin/".
        plan.files.push_back(
            {"\\admin\\includes\\configure.php",
             {{"define('HTTP_SERVER'", "  define('HTTP_SERVER', 'http://" + host + "');"},
              {"define('HTTPS_SERVER'", "  define('HTTPS_SERVER', 'https://" + host + "');"},
              {"define('HTTPS_CATALOG_SERVER'", "  define('HTTPS_CATALOG_SERVER', 'https://" + host + "');"},
              {"define('DIR_FS_DOCUMENT_ROOT'", "  define('DIR_FS_DOCUMENT_ROOT', '" + target + "\\\\');"},
              {"define('DIR_WS_ADMIN'", "  define('DIR_WS_ADMIN', '" + relative + "admin/');"},
              {"define('DIR_FS_ADMIN'", "  define('DIR_FS_ADMIN', '" + target + "\\admin\\\\');"},
              {"define('DIR_WS_CATALOG'", "  define('DIR_WS_CATALOG', '" + relative + "');"},
              {"define('DIR_FS_CATALOG'", "  define('DIR_FS_CATALOG', '" + target + "\\\\');"}}});
    }
    if (app == "MediaWiki" && !job.sqlite) {
        // The space behind the name limits the test to the assignment: a line that merely uses
        // "$wgScriptPath/skins" is left alone.
        plan.files.push_back(
            {"\\LocalSettings.php", {{"$wgScriptPath ", "$wgScriptPath       = \"" + relative + "\";"}}});
    }
}

// Collects the changes that point the application at its database. phpBB3 and Drupal have a
// variant for each database kind; SimpleMachinesForum, Wordpress, Joomla, osCommerce and MediaWiki
// are changed for MySQL alone; Typo3 and Piwik get the same lines whatever job.sqlite says.
void database_patches(const AppConfigJob& job, AppConfigPlan& plan) {
    const std::string& app = job.app;
    const std::string& db = job.dbname;
    const std::string& pw = job.password;
    // Held as a std::string because + cannot join a text literal and a character pointer.
    const std::string account = kApplicationAccount;
    const bool mysql = !job.sqlite;

    if (app == "phpBB3") {
        // With SQLite the database file goes into dbhost, and port, name and user are emptied. No
        // patch covers dbpasswd there, so that line stays as the archive has it.
        if (mysql)
            plan.files.push_back({"\\config.php",
                                  {{"dbms", "$dbms = 'mysql';"},
                                   {"dbhost", "$dbhost = 'localhost';"},
                                   {"dbport", "$dbport = '" + job.port + "';"},
                                   {"dbname", "$dbname = '" + db + "';"},
                                   {"dbuser", "$dbuser = '" + account + "';"},
                                   {"dbpasswd", "$dbpasswd = '" + pw + "';"}}});
        else
            plan.files.push_back({"\\config.php",
                                  {{"dbms", "$dbms = 'sqlite';"},
                                   {"dbhost", "$dbhost = '" + job.sqlite_file + "';"},
                                   {"dbport", "$dbport = '';"},
                                   {"dbname", "$dbname = '';"},
                                   {"dbuser", "$dbuser = '';"}}});
    }
    if (app == "SimpleMachinesForum" && mysql) {
        // The dollar sign in the last two tests excludes longer names with the same ending:
        // "$ssi_db_user" contains "db_user" but not "$db_user".
        plan.files.push_back({"\\Settings.php",
                              {{"db_type", "$db_type = 'mysql';"},
                               {"db_server", "$db_server = 'localhost';"},
                               {"db_name", "$db_name = '" + db + "';"},
                               {"$db_user", "$db_user = '" + account + "';"},
                               {"$db_passwd", "$db_passwd = '" + pw + "';"}}});
    }
    if (app == "Wordpress" && mysql) {
        plan.files.push_back({"\\wp-config.php",
                              {{"define('DB_HOST", "define('DB_HOST', 'localhost');"},
                               {"define('DB_NAME", "define('DB_NAME', '" + db + "');"},
                               {"define('DB_USER", "define('DB_USER', '" + account + "');"},
                               {"define('DB_PASSWORD", "define('DB_PASSWORD', '" + pw + "');"}}});
    }
    if (app == "Joomla" && mysql) {
        // The space in "public $db " keeps that test away from $dbtype and other longer names that
        // start with $db.
        plan.files.push_back({"\\configuration.php",
                              {{"public $dbtype", "\tpublic $dbtype = 'mysql';"},
                               {"public $host", "\tpublic $host = 'localhost';"},
                               {"public $db ", "\tpublic $db = '" + db + "';"},
                               {"public $user", "\tpublic $user = '" + account + "';"},
                               {"public $password", "\tpublic $password = '" + pw + "';"}}});
    }
    if (app == "Drupal") {
        const std::string tabs = "\t\t\t";
        // Builds test and replacement from one key: "port" with the value 3306 looks for "port'
        // =>" and writes "'port' => '3306'," behind three tabs. The comma keeps the surrounding
        // PHP array valid.
        auto line = [&](const char* key, const std::string& value) {
            return LinePatch{std::string(key) + "' =>", tabs + "'" + key + "' => '" + value + "',"};
        };
        if (mysql)
            plan.files.push_back({"\\sites\\default\\settings.php",
                                  {line("driver", "mysql"), line("host", "localhost"), line("port", job.port),
                                   line("database", db), line("username", account), line("password", pw)}});
        else
            plan.files.push_back({"\\sites\\default\\settings.php",
                                  {line("driver", "sqlite"), line("host", ""), line("port", ""),
                                   line("database", job.sqlite_file), line("username", ""), line("password", "")}});
    }
    if (app == "Typo3") {
        // The last test wants " =" right behind typo_db, so it does not overwrite the three lines
        // with longer names.
        plan.files.push_back({"\\typo3conf\\localconf.php",
                              {{"typo_db_username", "$typo_db_username = '" + account + "';"},
                               {"typo_db_password", "$typo_db_password = '" + pw + "';"},
                               {"typo_db_host", "$typo_db_host = 'localhost';"},
                               {"typo_db =", "$typo_db = '" + db + "';"}}});
    }
    if (app == "Piwik") {
        // The 11 counts from 0, blank lines included, and confines the password to the twelfth
        // line; "password =" elsewhere in the file stays. If the archive's file gains or loses a
        // line above it, this number has to follow.
        plan.files.push_back({"\\config\\config.ini.php",
                              {{"username =", "username = \"" + account + "\""},
                               {"password =", "password = \"" + pw + "\"", 11},
                               {"port =", "port = " + job.port},
                               {"dbname =", "dbname = \"" + db + "\""}}});
    }
    if (app == "osCommerce" && mysql) {
        // The first test includes the closing quote because DB_SERVER also begins
        // DB_SERVER_USERNAME and DB_SERVER_PASSWORD. Without it those lines would become further
        // DB_SERVER lines, and their own tests would no longer match.
        const std::vector<LinePatch> lines = {
            {"define('DB_SERVER'", "  define('DB_SERVER', 'localhost');"},
            {"define('DB_DATABASE", "  define('DB_DATABASE', '" + db + "');"},
            {"define('DB_SERVER_USERNAME", "  define('DB_SERVER_USERNAME', '" + account + "');"},
            {"define('DB_SERVER_PASSWORD", "  define('DB_SERVER_PASSWORD', '" + pw + "');"}};
        plan.files.push_back({"\\includes\\configure.php", lines});
        plan.files.push_back({"\\admin\\includes\\configure.php", lines});
    }
    if (app == "MediaWiki" && mysql) {
        plan.files.push_back({"\\LocalSettings.php",
                              {{"$wgDBserver ", "$wgDBserver       = \"localhost\";"},
                               {"$wgDBname ", "$wgDBname       = \"" + db + "\";"},
                               {"$wgDBuser ", "$wgDBuser       = \"" + account + "\";"},
                               {"$wgDBpassword ", "$wgDBpassword       = \"" + pw + "\";"}}});
    }
}

}  // namespace

// The rest ends in a slash, and so does the result: "localhost/shop/" gives "/shop/", and
// "localhost/" gives "/".
std::string RelativePath(const std::string& domain) {
    const std::string rest = after_scheme(domain);
    const std::size_t slash = rest.find('/');
    return "/" + (slash == std::string::npos ? std::string() : rest.substr(slash + 1));
}

// A port stays part of the host: "localhost:8080/shop/" gives "localhost:8080".
std::string HostOf(const std::string& domain) {
    const std::string rest = after_scheme(domain);
    return rest.substr(0, rest.find('/'));
}

AppConfigPlan PlanAppConfig(const AppConfigJob& job) {
    AppConfigPlan plan;
    path_patches(job, plan);
    database_patches(job, plan);
    return plan;
}

// A patch whose test matches nowhere has no effect, so a setting missing from the file is not
// added. A replacement that contains the test of a later patch would itself be replaced, which
// makes the order of a list matter.
std::string PatchLines(const std::string& text, const std::vector<LinePatch>& patches) {
    std::string out;
    // The extra sixteenth is an estimate for added carriage returns and longer replacements; the
    // string grows by itself if it is too small.
    out.reserve(text.size() + text.size() / 16);
    std::size_t start = 0;
    int index = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        // A last line without a line feed runs to the end of the text, and start then passes the
        // size, which ends the loop. "a\nb" and "a\nb\n" both give "a\r\nb\r\n", and an empty text
        // stays empty.
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const LinePatch& patch : patches) {
            if (patch.only_line >= 0 && patch.only_line != index) continue;
            if (line.find(patch.test) != std::string::npos) line = patch.replacement;
        }
        out += line;
        out += "\r\n";
        start = end + 1;
        ++index;
    }
    return out;
}

}  // namespace panel
