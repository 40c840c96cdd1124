// php.ini as text: reading as PHP does, changing one line exactly, and the
// extension and comment switches that touch no other line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "panel/dialogs/php/php_ini.h"
#include "tests/panel/apache_dialogs/web_fixture.h"

using panel::PhpIni;

namespace {

TEST(PhpIniText, ReadsValuesAsPhpDoes) {
    const PhpIni ini = PhpIni::FromText(
        "[PHP]\r\nmemory_limit = 128M ; comment\r\n;error_log = a.log\r\nopen_basedir = \"C:\\a;C:\\b\"\r\n"
        "[Date]\r\nDATE.timezone=Europe/Berlin\r\n[other]\r\nmemory_limit = 1G\r\n");
    EXPECT_EQ(ini.Get("php", "MEMORY_LIMIT"), "128M");
    EXPECT_EQ(ini.Get("PHP", "open_basedir"), "C:\\a;C:\\b");
    EXPECT_EQ(ini.Get("Date", "date.timezone"), "Europe/Berlin");
    EXPECT_EQ(ini.Get("PHP", "error_log"), std::nullopt) << "a commented key is no key";
    EXPECT_EQ(ini.Get("Date", "memory_limit"), std::nullopt) << "keys belong to their section";
}

TEST(PhpIniText, SetChangesOneLineAndKeepsEveryOther) {
    const std::string text = webtest::PhpTemplate("x");
    PhpIni ini = PhpIni::FromText(text);
    ini.Set("PHP", "memory_limit", "256M");
    std::string expected = text;
    expected.replace(expected.find("memory_limit = 128M"), 19, "memory_limit = 256M");
    EXPECT_EQ(ini.Text(), expected);

    // A missing key goes after the section's last setting, before the blank
    // line that parts it from the next section; a missing section at the end.
    ini = PhpIni::FromText("[PHP]\r\na = 1\r\n\r\n[Date]\r\nb = 2");
    ini.Set("PHP", "c", "3");
    ini.Set("Zend", "d", "");
    EXPECT_EQ(ini.Text(), "[PHP]\r\na = 1\r\nc = 3\r\n\r\n[Date]\r\nb = 2\r\n[Zend]\r\nd = \r\n");
}

TEST(PhpIniText, ValuesPhpWouldCutAreQuotedAndLineBreaksRefused) {
    PhpIni ini = PhpIni::FromText("[PHP]\r\nopen_basedir =\r\n");
    ini.Set("PHP", "open_basedir", "C:\\www;C:\\tmp\\");
    EXPECT_EQ(ini.Text(), "[PHP]\r\nopen_basedir = \"C:\\www;C:\\tmp\\\"\r\n");
    EXPECT_EQ(ini.Get("PHP", "open_basedir"), "C:\\www;C:\\tmp\\");
    ini.Set("PHP", "error_reporting", "E_ALL & ~E_NOTICE");  // an expression stays one
    EXPECT_NE(ini.Text().find("error_reporting = E_ALL & ~E_NOTICE\r\n"), std::string::npos);
    for (const char* bad : {"a\r\nextension=evil", "say \"hi\""}) {
        SCOPED_TRACE(bad);
        const std::string before = ini.Text();
        EXPECT_THROW(ini.Set("PHP", "sendmail_from", bad), std::invalid_argument);
        EXPECT_EQ(ini.Text(), before);
    }
}

TEST(PhpIniText, ExtensionsAreSwitchedExactly) {
    PhpIni ini = PhpIni::FromText(webtest::PhpTemplate("x") + "[other]\r\n;extension=php_mysql.dll\r\n");
    std::vector<std::pair<std::string, bool>> listed;
    for (const auto& e : ini.Extensions()) listed.push_back({e.name, e.active});
    const std::vector<std::pair<std::string, bool>> expected{
        {"bz2", false}, {"curl", false}, {"php_mbstring.dll", true}, {"php_mysql.dll", false},
        {"php_mysqli.dll", false}, {"php_pdo_mysql.dll", false}};
    EXPECT_EQ(listed, expected) << "the prose \"; extension=modulename\" is no extension";

    const std::string before = ini.Text();
    ini.SetExtensionActive("php_mysql.dll", true);
    std::string expected_text = before;
    expected_text.replace(expected_text.find(";extension=php_mysql.dll"), 24, "extension=php_mysql.dll");
    EXPECT_EQ(ini.Text(), expected_text) << "one line, not php_mysqli.dll or php_pdo_mysql.dll nor the second copy";
    ini.SetExtensionActive("php_mysql.dll", true);
    EXPECT_EQ(ini.Text(), expected_text) << "switching on twice adds nothing";
    ini.SetExtensionActive("php_mysql.dll", false);
    EXPECT_EQ(ini.Text(), before);
    ini.SetExtensionActive("php_mbstring.dll", false);
    EXPECT_NE(ini.Text().find("\r\n;extension=php_mbstring.dll\r\n"), std::string::npos);
    ini.SetExtensionActive("php_mbstring.dll", false);
    EXPECT_EQ(ini.Text().find(";;extension=php_mbstring"), std::string::npos);

    // Names without ".dll", one inside another.
    ini = PhpIni::FromText("[PHP]\r\n;extension=pdo_sqlite\r\n;extension=sqlite\r\n");
    ini.SetExtensionActive("sqlite", true);
    EXPECT_EQ(ini.Text(), "[PHP]\r\n;extension=pdo_sqlite\r\nextension=sqlite\r\n");
    ini.SetExtensionActive("pdo_sqlite", true);
    ini.SetExtensionActive("sqlite", false);
    EXPECT_EQ(ini.Text(), "[PHP]\r\nextension=pdo_sqlite\r\n;extension=sqlite\r\n");
}

TEST(PhpIniText, CommentingAKeyTouchesOnlyItsLinesInItsSection) {
    const std::string text = "[PHP]\r\n;error_log = a.log\r\n;error_log = syslog\r\n; error_log: the log\r\nlog_errors = On\r\n"
                             "[Other]\r\nerror_log = keep\r\n";
    PhpIni ini = PhpIni::FromText(text);
    EXPECT_TRUE(ini.IsCommented("PHP", "error_log"));
    ini.SetCommented("PHP", "error_log", false);
    EXPECT_EQ(ini.Text(), "[PHP]\r\nerror_log = a.log\r\n;error_log = syslog\r\n; error_log: the log\r\nlog_errors = On\r\n"
                          "[Other]\r\nerror_log = keep\r\n");
    ini.SetCommented("PHP", "error_log", true);
    EXPECT_EQ(ini.Text(), text);
    ini.SetCommented("PHP", "log_errors", true);
    EXPECT_EQ(ini.Get("PHP", "log_errors"), std::nullopt);
    EXPECT_EQ(ini.Get("Other", "error_log"), "keep");
}

}  // namespace
