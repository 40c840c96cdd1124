/*
 * Tests the dialogs that put password protection on a folder and take it off again, by working
 * their controls and checking the files, recorded tool calls and message boxes that follow. Every
 * FolderProtection test gets its own bench and site folder, and protect makes one full pass
 * through the create dialog. The last of them leaves protections on disk, each with a case.json
 * holding its login and realm, for outside programs to check. HtaccessText calls the quoting
 * functions directly and needs no bench.
 */
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/folder_protection/htaccess_del.h"
#include "panel/dialogs/folder_protection/htaccess_file.h"
#include "panel/dialogs/folder_protection/htaccess_new.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

#ifndef REFEREE_DIR
// Used when the build names no folder; the cases are then written below the working directory.
#define REFEREE_DIR "."
#endif

using paneltest::app;
using paneltest::wide;

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20) {
            // Six characters and the closing zero need seven bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out + "\"";
}

class FolderProtection : public ::testing::Test {
protected:
    void SetUp() override {
        site_ = bench_.path("htdocs\\members");
        // CreateDirectoryA makes one level at a time, so the parent comes first.
        CreateDirectoryA(bench_.path("htdocs").c_str(), nullptr);
        CreateDirectoryA(site_.c_str(), nullptr);
    }
    // Fills the dialog as the user does and presses "Schutz erstellen".
    void protect(const std::string& folder, const std::wstring& realm, const std::wstring& user,
                 const std::wstring& password) {
        // Returns nothing: whether the dialog accepted the input shows only in the files, the
        // recorded calls and the bench's boxes.
        bench_.Show(create_);
        bench_.Type(create_.jdir, wide(folder));
        bench_.Type(create_.Edit3, realm);
        bench_.Type(create_.Edit1, user);
        bench_.Type(create_.Edit2, password);
        bench_.Click(create_.Button1);
        bench_.Hide(create_);
    }

    // Must stay above the dialogs: they are built on its main window, and members are destroyed in
    // reverse order, so the dialogs go first.
    bench::DialogBench bench_;
    ThtaccessNew create_{app(), bench_.main()};
    ThtaccessDel remove_{app(), bench_.main()};
    std::string site_;
};

TEST_F(FolderProtection, CreatesBothFilesWithThePasswordOnStandardInput) {
    bench_.Show(create_);
    EXPECT_EQ(create_.caption(), L"Verzeichnisschutz erstellen");
    // The field holds the path without the trailing backslash that wfolder has.
    EXPECT_EQ(create_.jdir.text() + L"\\", bench_.wfolder()) << "starts at the panel's folder";
    EXPECT_EQ(create_.Edit3.text(), L"Bitte authorisieren Sie sich mit Ihren Zugangsdaten");
    bench_.Hide(create_);

    // Quotes, an ampersand, a %NAME% and an accent are what a command line or a wrong encoding
    // would change, so the checks below show that the text arrives unaltered.
    const std::wstring realm = L"Members' \"inner\" area";
    const std::wstring password = L"s3cr\u00e9t \"pw\" & 'x' %PATH%";
    protect(site_, realm, L"anna", password);

    auto calls = bench_.CallsOf("htpasswd");
    ASSERT_EQ(calls.size(), 1u) << bench_.BoxTexts();
    // With -c htpasswd creates the file anew and with -i it reads the password from standard
    // input, so only the file and the user name appear as arguments.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-c", "-i", site_ + "\\.htpasswd", "anna"}));
    EXPECT_EQ(calls[0].input, formkit::narrow(password) + "\n");
    EXPECT_TRUE(bench_.CommandLinesFreeOf({formkit::narrow(password)}));
    EXPECT_EQ(testsupport::read_file(site_ + "\\.htaccess"),
              "AuthType Basic\r\n"
              "AuthName \"Members' \\\"inner\\\" area\"\r\n"
              "require valid-user\r\n"
              "AuthUserFile \"" + site_ + "\\.htpasswd\"\r\n");
    EXPECT_TRUE(testsupport::file_exists(site_ + "\\.htpasswd"));
    ASSERT_FALSE(bench_.boxes().empty());
    EXPECT_EQ(bench_.boxes().back().flags & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION))
        << bench_.BoxTexts();
}

// A second protection of one folder replaces both files: only its user remains.
TEST_F(FolderProtection, ProtectingTwiceKeepsOnlyTheLastUser) {
    protect(site_, L"One", L"anna", L"first-pass");
    protect(site_, L"Two", L"bert", L"second-pass");
    const std::string users = testsupport::read_file(site_ + "\\.htpasswd");
    // A password file line starts with the user name and a colon, so searching for "anna:" finds
    // an entry and not just the letters.
    EXPECT_EQ(users.find("anna:"), std::string::npos) << users;
    EXPECT_NE(users.find("bert:"), std::string::npos) << users;
    EXPECT_NE(testsupport::read_file(site_ + "\\.htaccess").find("AuthName \"Two\""), std::string::npos);
}

// Success is shown only when the tool succeeded; otherwise its own words
// are, and no .htaccess points at a password file that was not written.
TEST_F(FolderProtection, AFailingToolIsReportedAndNothingIsWritten) {
    bench_.Answer("htpasswd", 1, "htpasswd: cannot create file\n");
    protect(site_, L"Realm", L"anna", L"secret");
    EXPECT_FALSE(testsupport::file_exists(site_ + "\\.htaccess"));
    // ASSERT, not EXPECT, because the lines below read the first box and must not run when there
    // is none.
    ASSERT_EQ(bench_.boxes().size(), 1u);
    EXPECT_EQ(bench_.boxes()[0].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(bench_.boxes()[0].text.find(L"cannot create file"), std::wstring::npos) << bench_.BoxTexts();
}

TEST_F(FolderProtection, InputThatCannotWorkIsRefusedBeforeAnythingRuns) {
    struct Case {
        std::string folder;
        const wchar_t* realm;
        const wchar_t* user;
        const wchar_t* password;
    };
    // Each entry spoils one input and leaves the rest valid. A colon would end the user name early
    // in the password file, a line break in the password would end the single line sent to the
    // tool, and one in the realm would split the AuthName line.
    const Case cases[] = {
        {site_ + "\\missing", L"R", L"anna", L"secret"},
        {"", L"R", L"anna", L"secret"},
        {"htdocs", L"R", L"anna", L"secret"},  // not an absolute path
        {site_, L"R", L"", L"secret"},
        {site_, L"R", L"an:na", L"secret"},
        {site_, L"R", L"anna", L""},
        {site_, L"R", L"anna", L"two\r\nlines"},
        {site_, L"line\r\nbreak", L"anna", L"secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " / " + formkit::narrow(c.realm) + " / " + formkit::narrow(c.user));
        // All cases share one bench, so the boxes add up and each case is checked against the
        // count before it.
        const std::size_t shown = bench_.boxes().size();
        protect(c.folder, c.realm, c.user, c.password);
        EXPECT_TRUE(bench_.Calls().empty());
        EXPECT_FALSE(testsupport::file_exists(site_ + "\\.htaccess"));
        ASSERT_EQ(bench_.boxes().size(), shown + 1);
        EXPECT_EQ(bench_.boxes().back().flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    }
}

TEST(HtaccessText, QuotesTheRealmAsTheServerReadsIt) {
    // A quote, a percent sign and a dollar sign each gain one backslash, while a single backslash
    // in the realm comes out as four.
    EXPECT_EQ(panel::QuotedRealm("a \"b\" c\\d 100% $1"), "\"a \\\"b\\\" c\\\\\\\\d 100\\% \\$1\"");
    // A backslash at the end must not swallow the closing quote.
    EXPECT_EQ(panel::QuotedRealm("x\\"), "\"x\\\\\\\\\"");
    // A realm with a line break has no quoted form, so the result is nullopt and not a shortened
    // text.
    EXPECT_EQ(panel::QuotedRealm("x\ny"), std::nullopt);
    // Unlike in a realm, backslashes in a path stay single.
    EXPECT_EQ(panel::QuotedPath("C:\\web\\.htpasswd"), "\"C:\\web\\.htpasswd\"");
}

TEST_F(FolderProtection, RemovingDeletesBothFilesAndAMissingProtectionIsNoError) {
    protect(site_, L"R", L"anna", L"secret");
    ASSERT_TRUE(testsupport::file_exists(site_ + "\\.htaccess"));
    bench_.Show(remove_);
    EXPECT_EQ(remove_.caption(), L"Verzeichnisschutz entfernen");
    // Typed with a trailing backslash here and without one below; both must name the same folder.
    bench_.Type(remove_.jdir, wide(site_ + "\\"));
    bench_.Screenshot(remove_, "htaccess_del");
    // protect has already shown a box, so the checks count from here.
    const std::size_t shown = bench_.boxes().size();
    bench_.Click(remove_.Button1);
    EXPECT_FALSE(testsupport::file_exists(site_ + "\\.htaccess"));
    EXPECT_FALSE(testsupport::file_exists(site_ + "\\.htpasswd"));
    ASSERT_EQ(bench_.boxes().size(), shown + 1);
    EXPECT_EQ(bench_.boxes().back().flags & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));

    bench_.Show(remove_);
    bench_.Type(remove_.jdir, wide(site_));
    // Both files are already gone, yet the dialog still reports success; only a folder that does
    // not exist, as further down, is an error.
    bench_.Click(remove_.Button1);
    ASSERT_EQ(bench_.boxes().size(), shown + 2);
    EXPECT_EQ(bench_.boxes().back().flags & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));

    bench_.Show(remove_);
    bench_.Type(remove_.jdir, wide(site_ + "\\nowhere"));
    bench_.Click(remove_.Button1);
    ASSERT_EQ(bench_.boxes().size(), shown + 3);
    EXPECT_EQ(bench_.boxes().back().flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    bench_.Hide(remove_);
}

// Protections for Debian's htpasswd and Apache to judge (referee.py).
TEST_F(FolderProtection, LeavesProtectionsForTheReferees) {
    struct Case {
        const char* name;
        const wchar_t* realm;
        const wchar_t* user;
        const wchar_t* password;
    };
    const Case cases[] = {
        {"plain", L"Bitte authorisieren Sie sich mit Ihren Zugangsdaten", L"anna", L"secret-1"},
        {"quotes", L"Say \"hello\" to 'the' realm \\ here \\\" 100% %{HTTP_HOST} $1 ends in \\", L"bert",
         L"p\"w' $x %y% &z"},
        {"accents", L"Gesch\u00fctzter Bereich", L"c\u00e4cilie", L"gr\u00fc\u00dfe"},
    };
    CreateDirectoryA(REFEREE_DIR, nullptr);
    for (const Case& c : cases) {
        const std::string folder = std::string(REFEREE_DIR) + "\\" + c.name;
        // Clears what an earlier run left, since CreateDirectoryA fails on an existing folder and
        // the ASSERT below would end the test.
        testsupport::remove_tree(folder);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        protect(folder, c.realm, c.user, c.password);
        ASSERT_TRUE(testsupport::file_exists(folder + "\\.htaccess")) << bench_.BoxTexts();
        // Written as UTF-8 from the same values that were typed, so the outside check knows which
        // login and realm to expect.
        testsupport::write_file(folder + "\\case.json", "{\"user\": " + json_string(formkit::narrow(c.user)) +
                                                            ", \"password\": " + json_string(formkit::narrow(c.password)) +
                                                            ", \"realm\": " + json_string(formkit::narrow(c.realm)) + "}\n");
    }
    bench_.Show(create_);
    bench_.Screenshot(create_, "htaccess_new");
    bench_.Hide(create_);
}

}  // namespace
