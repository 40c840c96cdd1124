// The administrator password a one-click site gets: the stored forms the
// applications accept (checked against phpass's own published example and
// hashes PHP computed), and where each application's login is changed.
#include <gtest/gtest.h>

#include <map>

#include "panel/core/crypto/web_password_hashes.h"
#include "panel/core/one_click/admin_login.h"

namespace {

TEST(WebPasswordHashes, FormsTheApplicationsAccept) {
    EXPECT_EQ(panel::PhpassHash("test12345", "IQRaTwmf", 11), "$P$9IQRaTwmfeRo7ud9Fh4E2PdI0S3r.L0");
    EXPECT_EQ(panel::PhpassHash("Secret pw", "abcdefgh", 11, 'H'), "$H$9abcdefghiLuPiWi8cpqy9fttbWyS50");
    EXPECT_EQ(panel::Md5Hex("pwsaltsalt"), "0a2bca35e14cf2bcd031609f1b941651");
    EXPECT_EQ(panel::Sha1Hex("adminpw"), "289bed0325c26d04da9ba999fb6c4defd8ab76f6");
    EXPECT_THROW(panel::PhpassHash("x", "short", 9), std::invalid_argument);

    // Fresh salts every time; each form verifies with the salt it carries.
    const std::string a = panel::NewPhpassHash("pw"), b = panel::NewPhpassHash("pw");
    EXPECT_NE(a, b);
    EXPECT_EQ(panel::PhpassHash("pw", a.substr(4, 8), 13), a);
    const std::string after = panel::SaltedMd5After("pw", 32);
    ASSERT_EQ(after.size(), 65u);
    EXPECT_EQ(after.substr(0, 32), panel::Md5Hex("pw" + after.substr(33)));
    const std::string before = panel::SaltedMd5Before("pw", 2);
    ASSERT_EQ(before.size(), 35u);
    EXPECT_EQ(before.substr(0, 32), panel::Md5Hex(before.substr(33) + "pw"));
    const std::string wiki = panel::MediaWikiHash("pw");
    ASSERT_EQ(wiki.rfind(":B:", 0), 0u);
    const std::string salt = wiki.substr(3, 8);
    EXPECT_EQ(wiki, ":B:" + salt + ":" + panel::Md5Hex(salt + "-" + panel::Md5Hex("pw")));
}

TEST(AdminLogin, EachApplicationsTableAndNeverThePasswordItself) {
    const std::string password = "Fresh1Password2xy";
    std::map<std::string, std::string> files = {
        {"\\config.php", "<?php\r\n$table_prefix = 'forum_';\r\n"},
        {"\\wp-config.php", "<?php\r\n$table_prefix  = 'wp_';\r\n"},
        {"\\configuration.php", "<?php\r\nclass JConfig {\r\n\tpublic $dbprefix = 'jx5_';\r\n"},
        {"\\LocalSettings.php", "$wgDBprefix         = \"\";\r\n"},
    };
    auto read = [&](const std::string& name) { return files.count(name) ? files[name] : std::string(); };
    struct Case {
        const char* app;
        const char* statement_start;  // up to the stored form
        const char* statement_end;
    } cases[] = {
        {"phpBB3", "UPDATE forum_users SET user_password = '$H$", "' WHERE username_clean = 'admin';"},
        {"SimpleMachinesForum", "UPDATE smf_members SET passwd = '", "' WHERE member_name = 'admin';"},
        {"Wordpress", "UPDATE wp_users SET user_pass = '$P$", "' WHERE user_login = 'admin';"},
        {"Joomla", "UPDATE jx5_users SET password = '", "' WHERE username = 'admin';"},
        {"Drupal", "UPDATE users SET pass = '$P$", "' WHERE name = 'admin';"},
        {"Typo3", "UPDATE be_users SET password = '", "' WHERE username = 'admin';"},
        {"osCommerce", "UPDATE administrators SET user_password = '", "' WHERE user_name = 'admin';"},
        {"MediaWiki", "UPDATE user SET user_password = ':B:", "' WHERE user_name = 'Admin';"},
    };
    for (const Case& c : cases) {
        const panel::AdminLoginPlan plan = panel::PlanAdminLogin(c.app, password, read);
        ASSERT_TRUE(plan.known) << c.app;
        ASSERT_EQ(plan.sql.size(), 1u) << c.app;
        const std::string& sql = plan.sql[0];
        EXPECT_EQ(sql.rfind(c.statement_start, 0), 0u) << sql;
        EXPECT_EQ(sql.substr(sql.size() - std::string(c.statement_end).size()), c.statement_end) << sql;
        EXPECT_EQ(sql.find(password), std::string::npos) << sql;
        EXPECT_TRUE(plan.files.empty()) << c.app;
    }
    // SMF: sha1 of the lower-case login name and the password.
    EXPECT_NE(panel::PlanAdminLogin("SimpleMachinesForum", password, read).sql[0].find(panel::Sha1Hex("admin" + password)),
              std::string::npos);
    EXPECT_NE(panel::PlanAdminLogin("Typo3", password, read).sql[0].find(panel::Md5Hex(password)), std::string::npos);

    // A prefix that would change the statement is refused, not written.
    files["\\wp-config.php"] = "$table_prefix = 'wp_users SET user_pass = 1; --';\r\n";
    EXPECT_THROW(panel::PlanAdminLogin("Wordpress", password, read), std::runtime_error);

    // Applications whose login the panel does not know keep the archive's.
    for (const char* app : {"Coppermine", "wordpress", ""}) {
        const panel::AdminLoginPlan plan = panel::PlanAdminLogin(app, password, read);
        EXPECT_FALSE(plan.known) << app;
        EXPECT_TRUE(plan.sql.empty() && plan.files.empty()) << app;
    }
}

// Piwik keeps its super user in the configuration file: only the password
// line of section [superuser] changes, not the database's.
TEST(AdminLogin, PiwikSuperUserInItsConfiguration) {
    const std::string config =
        "; <?php exit; ?>\r\n[database]\r\nhost = \"localhost\"\r\npassword = \"db\"\r\n\r\n"
        "[superuser]\r\nlogin = \"admin\"\r\npassword = \"0123456789abcdef0123456789abcdef\"\r\n"
        "email = \"a@b.c\"\r\n[General]\r\nproxy_password = \"x\"\r\n";
    auto read = [&](const std::string& name) { return name == "\\config\\config.ini.php" ? config : std::string(); };
    const panel::AdminLoginPlan plan = panel::PlanAdminLogin("Piwik", "Pw1", read);
    ASSERT_TRUE(plan.known);
    EXPECT_TRUE(plan.sql.empty());
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(panel::PatchLines(config, plan.files[0].lines),
              "; <?php exit; ?>\r\n[database]\r\nhost = \"localhost\"\r\npassword = \"db\"\r\n\r\n"
              "[superuser]\r\nlogin = \"admin\"\r\npassword = \"" + panel::Md5Hex("Pw1") + "\"\r\n"
              "email = \"a@b.c\"\r\n[General]\r\nproxy_password = \"x\"\r\n");
    // Without the section (a later Piwik) the panel cannot change the login.
    EXPECT_FALSE(panel::PlanAdminLogin("Piwik", "Pw1", [](const std::string&) {
                     return std::string("[database]\r\npassword = \"db\"\r\n");
                 }).known);
}

}  // namespace
