/*
 * Checks the test pages the panel generates, comparing their text directly, and the error raised
 * when a page cannot be written. Only the last test needs a main window, because the document root
 * comes from its settings.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "panel/core/commands/test_pages.h"
#include "panel/core/main_window/tform1.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

namespace {

TEST(TestPages, PhpInfoAnswersLocalClientsOnly) {
    const panel::TestPage page = panel::PhpInfoPage();
    EXPECT_STREQ(page.file, L"phpinfo.php");
    const size_t guard = page.text.find("array('127.0.0.1', '::1')");
    const size_t info = page.text.find("phpinfo();");
    ASSERT_NE(guard, std::string::npos);
    ASSERT_NE(info, std::string::npos);
    // The address check has to stand before the phpinfo call, or the page would print its details
    // before turning a client away.
    EXPECT_LT(guard, info);
    EXPECT_NE(page.text.find("exit;"), std::string::npos);
}

TEST(TestPages, ScriptsNameTheirInterpreterBelowTheShortFolder) {
    // The folder's backslashes become slashes and its trailing one is kept, so joining gives the
    // double slash after VANTOR~1.
    EXPECT_EQ(panel::PythonHelloPage(L"C:\\VANTOR~1\\").text,
              "#!C:/VANTOR~1//Python/python.exe\r\n# -*- coding: iso-8859-15 -*-\r\n"
              "print \"Content-Type: text/html;charset=iso-8859-15\"\r\n\r\nprint\r\nprint \"<h1>Hallo Welt</h1>\"\r\n");
    EXPECT_EQ(panel::PerlHelloPage(L"C:\\VANTOR~1\\").text,
              "#!C:/VANTOR~1//perl/perl/bin/perl.exe\r\n\r\nprint \"Content-type: text/html\\n\\n\";\r\n"
              "print \"<h1>Hallo Welt</h1>\\n\\n\";\r\n");
}

// A document root that cannot be written ends the command with an error
// before any browser is opened.
TEST(TestPages, UnwritableDocumentRootIsAnError) {
    testsupport::ScratchDir dir("testpages");
    ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir.path()));
    TForm1 form(paneltest::app(), paneltest::wide(dir.path()) + L"\\");
    // The folder named missing is never created, so the page file cannot be opened.
    form.UpdateSetting(L"apache_settings", L"docroot", paneltest::wide(dir.path()) + L"\\missing\\htdocs");
    EXPECT_THROW(form.WriteTestPage(panel::PhpInfoPage()), std::runtime_error);
}

}  // namespace
