/*
 * Checks the settings file layer beneath the FTP dialogs without any window. A test writes text to
 * a scratch file, loads it as ftp::SettingsFile, reads or changes it through the ftp functions,
 * and compares the serialised or saved text with the sample byte for byte. Loading has to refuse
 * what it cannot use and leave the file as it is. The last test covers the small text helpers for
 * passwords, paths and lines.
 */
#include <gtest/gtest.h>

#include "panel/dialogs/ftp/ftp_settings_file.h"
#include "tests/panel/ftp_dialogs/ftp_fixture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using ftptest::Changed;
using ftptest::SettingsXml;
using paneltest::wide;

namespace {

// path_ is built from dir_, so dir_ has to be declared first. write returns the path, which lets a
// test write and load in one expression, with the file in place before the constructor opens it.
class FtpSettingsFile : public ::testing::Test {
protected:
    std::string write(const std::string& text) {
        testsupport::write_file(path_, text);
        return path_;
    }
    testsupport::ScratchDir dir_{"ftpfile"};
    std::string path_ = dir_.path() + "\\FileZilla Server.xml";
};

// Loading and saving without a change gives back the very bytes: layout,
// line ends, comments, the declaration and everything the panel does not
// know.
TEST_F(FtpSettingsFile, SavingWithoutChangesKeepsEveryByte) {
    ftp::SettingsFile file(wide(write(SettingsXml())));
    EXPECT_EQ(file.Serialized(), SettingsXml());
    file.SetItem(L"Timeout", L"120");  // the value it has
    ftp::SetOption(file.User(L"anna"), L"Group", L"staff");
    // This user's Group is a self-closing element. Setting it to empty text must not turn it into
    // an opening and a closing tag.
    ftp::SetOption(file.User(wide(ftptest::kHostileName)), L"Group", L"");
    file.Save();
    EXPECT_EQ(testsupport::read_file(path_), SettingsXml());
}

// Names are compared as text: quotes, brackets and operators select exactly
// the element bearing them and nothing else.
TEST_F(FtpSettingsFile, NamesAreFoundAsPlainText) {
    ftp::SettingsFile file(wide(write(SettingsXml())));
    EXPECT_EQ(file.UserNames(), (std::vector<std::wstring>{L"anna", wide(ftptest::kHostileName)}));
    pugi::xml_node hostile = file.User(wide(ftptest::kHostileName));
    ASSERT_TRUE(hostile);
    EXPECT_EQ(ftp::OptionText(hostile, L"User Limit"), L"3");
    // The lookup takes the whole name and its letter case. The list has the start of the second
    // user's name, a wildcard, anna in other case and the empty name, and none of them may find a
    // user.
    for (const wchar_t* name : {L"' or '1'='1", L"o\"brien", L"*", L"anna\" or \"1\"=\"1", L"Anna", L""})
        EXPECT_FALSE(file.User(name)) << formkit::narrow(name);
    // UserExists ignores case where User does not, so it is the check to make before a new account
    // is added.
    EXPECT_TRUE(file.UserExists(L"ANNA")) << "the server does not tell accounts apart by case";
    EXPECT_TRUE(ftp::Directory(file.User(L"anna"), L"C:\\ftp\\anna"));
    // The literal holds two real backslashes at each place, so it is another path than the one
    // stored.
    EXPECT_FALSE(ftp::Directory(file.User(L"anna"), L"C:\\\\ftp\\\\anna"));
    EXPECT_EQ(file.ItemText(L"Initial Welcome Message"), L"Hello\r\nworld");
    EXPECT_EQ(file.ItemText(L"IP Filter Disallowed"), L"");
    EXPECT_EQ(file.GroupNames(), (std::vector<std::wstring>{L"Staff"}));
}

// A file that cannot be the server's settings is refused with the reason,
// and nothing is written over it.
TEST_F(FtpSettingsFile, DamagedForeignAndMissingFilesAreRefused) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The first text breaks off inside its last closing tag. The html text is well formed and is
    // refused for what it lacks, so its reason differs from the others.
    for (const Case& c : {Case{"<FileZillaServer><Settings><Item name=\"Timeout\">1</Item></Settings", "damaged"},
                          Case{"", "damaged"},
                          Case{"plain text", "damaged"},
                          Case{"<html><body>not ours</body></html>", "no <Users>"}}) {
        SCOPED_TRACE(c.reason);
        write(c.text);
        try {
            ftp::SettingsFile file(wide(path_));
            // The refusal may come from the constructor or from this call. ADD_FAILURE is reached
            // only if neither throws.
            file.Section("Users");
            ADD_FAILURE() << "accepted";
        } catch (const ftp::SettingsFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(testsupport::read_file(path_), c.text);
    }
    DeleteFileA(path_.c_str());
    // With the file deleted, the constructor alone has to throw; a missing file is not taken for
    // an empty one.
    EXPECT_THROW(ftp::SettingsFile(wide(path_)), ftp::SettingsFileError);
}

// The records the panel creates, appended at the end of their parent.
TEST_F(FtpSettingsFile, NewRecordsAreAppendedWithTheirDefaults) {
    ftp::SettingsFile file(wide(write(SettingsXml())));
    const std::wstring group = L"Staff";
    ftp::AppendUser(file, L"bob", ftp::PasswordDigest(L""), &group, L"D:", {true, true, false});
    ftp::AppendGroup(file, L"Guests", false);
    // Bob is found although nothing has been saved, since the append works on the loaded document.
    // His first folder is his home, so this second one gets IsHome 0, and it starts without write
    // rights.
    ftp::AppendDirectory(file.User(L"bob"), L"E:\\pub");
    std::string expected = Changed(
        SettingsXml(), "        </User>\r\n    </Users>", "    </Users>",
        "    <User Name=\"bob\"><Option Name=\"Pass\">d47674ac2c7e54972b55dccb0338e717</Option><Option Name=\"Group\">Staff</Option>"
        "<Option Name=\"Enabled\">1</Option><Option Name=\"Bypass server userlimit\">0</Option>"
        "<Option Name=\"User Limit\">0</Option><Option Name=\"IP Limit\">0</Option><Permissions>"
        "<Permission Dir=\"D:\"><Option Name=\"FileRead\">1</Option><Option Name=\"FileWrite\">1</Option>"
        "<Option Name=\"FileDelete\">0</Option><Option Name=\"FileAppend\">1</Option><Option Name=\"DirCreate\">1</Option>"
        "<Option Name=\"DirDelete\">0</Option><Option Name=\"DirList\">1</Option><Option Name=\"DirSubdirs\">1</Option>"
        "<Option Name=\"IsHome\">1</Option><Option Name=\"AutoCreate\">1</Option></Permission>"
        "<Permission Dir=\"E:\\pub\"><Option Name=\"FileRead\">1</Option><Option Name=\"FileWrite\">0</Option>"
        "<Option Name=\"FileDelete\">0</Option><Option Name=\"FileAppend\">0</Option><Option Name=\"DirCreate\">0</Option>"
        "<Option Name=\"DirDelete\">0</Option><Option Name=\"DirList\">1</Option><Option Name=\"DirSubdirs\">1</Option>"
        "<Option Name=\"IsHome\">0</Option><Option Name=\"AutoCreate\">1</Option></Permission></Permissions>"
        "<SpeedLimits DlType=\"0\" DlLimit=\"0\" ServerDlLimitBypass=\"0\" UlType=\"0\" UlLimit=\"10\" "
        "ServerUlLimitBypass=\"0\"/></User></Users>");
    // The two replacements lie in different sections, so their order does not matter. A new group
    // differs from a new user in its defaults: both speed types are 1 instead of 0, and
    // Permissions is empty because no folder is given.
    expected = Changed(expected, "        </Group>\r\n    </Groups>", "    </Groups>",
                       "    <Group Name=\"Guests\"><Option Name=\"Enabled\">0</Option>"
                       "<Option Name=\"Bypass server userlimit\">0</Option><Option Name=\"User Limit\">0</Option>"
                       "<Option Name=\"IP Limit\">0</Option><Permissions/>"
                       "<SpeedLimits DlType=\"1\" DlLimit=\"0\" ServerDlLimitBypass=\"0\" UlType=\"1\" UlLimit=\"10\" "
                       "ServerUlLimitBypass=\"0\"/></Group></Groups>");
    EXPECT_EQ(file.Serialized(), expected);
}

// Besides the digest, this fixes the edge cases of the helpers. A drive root loses its backslash
// like any other folder. CR LF, LF and CR each count as one line break, and a break at the end
// adds no empty line: the sample gives four lines. JoinLines ends even a single line with CR LF.
TEST(FtpPasswordDigest, IsTheLowerCaseMd5OfTheAnsiBytes) {
    EXPECT_EQ(ftp::PasswordDigest(L""), L"d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(ftp::PasswordDigest(L"secret"), L"5eb65d433a752f20d1da4eb86c784c8a");
    EXPECT_EQ(ftp::WithoutTrailingBackslash(L"D:\\"), L"D:");
    EXPECT_EQ(ftp::WithoutTrailingBackslash(L"D:\\ftp\\"), L"D:\\ftp");
    EXPECT_EQ(ftp::SplitLines(L"a\r\nb\nc\rd\r\n"), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    EXPECT_EQ(ftp::JoinLines({L"*"}), L"*\r\n");
}

}  // namespace
