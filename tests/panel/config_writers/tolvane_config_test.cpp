/*
 * Checks how the panel rewrites the mail server's Tolvane.ini. rewrite_tolvane_ini takes the old
 * text and the settings and returns the new text, which is compared with golden files and also
 * given to the core's own loader through core_reading, so that writer and reader are held to the
 * same format. The TolvaneWriterRoad tests store settings in a scratch database and let
 * TForm1::WriteTolvaneConfig do the work on real files.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "config_test_support.h"
#include "golden_files.h"
#include "mailcore/engine/config/config_loader.h"
#include "panel/core/config_writers/config_value_check.h"
#include "panel/core/config_writers/tolvane_config.h"
#include "panel/core/main_window/tform1.h"
#include "tests/panel/panel_test_support.h"

using panel::TolvaneConfigSettings;

namespace {

// Two protocols on, one off, and a host name that is not among the domains. The folder ends in a
// backslash because names are appended to it directly, as in C:\VANTORA\TOLVANE\QUEUE.
TolvaneConfigSettings sample_settings() {
    TolvaneConfigSettings s;
    s.folder = "C:\\VANTORA\\TOLVANE\\";
    s.hostname = "mail.example";
    s.smtp = "1";
    s.pop3 = "1";
    s.imap = "0";
    s.domains = {"a.example", "b.example"};
    return s;
}

std::string fixture(const char* name) { return testsupport::read_file(configtest::data_file(std::string("tolvane\\") + name)); }

// What the core's own reader makes of a TOLVANE.INI text.
std::string core_reading(const std::string& ini) {
    // The loader takes no path, so the text has to stand at ini_path before it runs, and this
    // object has to live until the reading is done.
    ConfigDirectory dir;
    EXPECT_TRUE(testsupport::write_file(dir.ini_path(), ini));
    // What follows << is evaluated only on failure, so in a good run the console text is still
    // there for the line below.
    EXPECT_EQ(load_core_config(), 1) << dir.take_console();
    // The console text is appended so that callers can search one string for settings and for
    // complaints such as "unknown keyword".
    return dump_core_config() + dir.take_console();
}

TEST(TolvaneConfig, MatchesGoldenFilesAndASecondRunChangesNoByte) {
    struct Case {
        const char* input;
        const char* golden;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(TolvaneConfigSettings&);
    };
    const Case cases[] = {
        {"full.ini", "full.out.ini", [](TolvaneConfigSettings&) {}},
        // Only SMTP: its two modules; no domains: the host name and one empty line.
        {"full.ini", "smtp_only.out.ini",
         [](TolvaneConfigSettings& s) {
             // imap is already "0" from sample_settings, so this case also shows that an empty
             // value and "0" both mean off.
             s.pop3 = "";
             s.domains.clear();
         }},
        // Every section the panel owns is missing and the last line is unended.
        {"minimal.ini", "minimal.out.ini", [](TolvaneConfigSettings& s) { s.imap = "1"; }},
        // No short form of the folder: the paths have no folder prefix.
        {"full.ini", "no_folder.out.ini",
         [](TolvaneConfigSettings& s) {
             s.folder = "";
             s.smtp = s.pop3 = "0";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        TolvaneConfigSettings s = sample_settings();
        c.change(s);
        const std::string first = panel::rewrite_tolvane_ini(fixture(c.input), s);
        configtest::expect_golden(std::string("tolvane\\") + c.golden, first);
        // The first output becomes the input: a line that was added rather than replaced would
        // turn up twice here.
        EXPECT_EQ(panel::rewrite_tolvane_ini(first, s), first);
    }
}

TEST(TolvaneConfig, SectionsThePanelDoesNotOwnStayByteForByte) {
    const std::string out = panel::rewrite_tolvane_ini(fixture("full.ini"), sample_settings());
    const std::string original = fixture("full.ini");
    const std::string tail = original.substr(original.find("[Statistics]"));
    // The module section keeps its own "=" line and its key order; only its logfile moves.
    std::string expected_tail = tail;
    // One logfile line becomes three. The inserted text has no line break at its end because the
    // one behind the replaced line stays.
    expected_tail.replace(expected_tail.find("logfile: C:\\old\\smtp.log"), strlen("logfile: C:\\old\\smtp.log"),
                          "logfile: C:\\VANTORA\\TOLVANE\\Logs\\TolvaneS\\~y-~m-~d.log\r\nAuth_File: "
                          "C:\\VANTORA\\TOLVANE\\smtp\r\nSession_logging: C:\\VANTORA\\TOLVANE\\Sessions\\TolvaneS\\");
    // Only as many bytes as the expected tail has are compared; the golden file of the same input
    // covers the whole text.
    EXPECT_EQ(out.substr(out.find("[Statistics]"), expected_tail.size()), expected_tail);
    EXPECT_NE(out.find("POSTMASTER: alice\r\n# a comment the panel keeps\r\nLOGLEVEL: 15\r\n"), std::string::npos);
}

TEST(TolvaneConfig, CoreReaderLoadsWhatThePanelWrites) {
    const std::string reading = core_reading(panel::rewrite_tolvane_ini(fixture("full.ini"), sample_settings()));
    // The host name has to appear as a domain of its own although domains lists only the other
    // two. Placeholders such as ~N and ~y reach the core unexpanded.
    for (const char* expected : {
             "MYNAME=mail.example\n", "MAILQUEUE=C:\\VANTORA\\TOLVANE\\QUEUE\n",
             "NEWMAIL_PATH=C:\\VANTORA\\TOLVANE\\MAIL\\~N\n", "LOGFILE=C:\\VANTORA\\TOLVANE\\Logs\\Core\\~y-~m-~d.log\n",
             "ALIASFILE=C:\\VANTORA\\TOLVANE\\Tolvane\\ALIAS.TOL\n", "POSTMASTER=alice\n",
             "domain [mail.example] -> [mail.example]\n", "domain [b.example] -> [b.example]\n",
             "domain [a.example] -> [a.example]\n"}) {
        EXPECT_NE(reading.find(expected), std::string::npos) << expected << "\n" << reading;
    }
    // No setting contains this name, so it could only be left over from the input file.
    EXPECT_EQ(reading.find("old.example"), std::string::npos) << reading;
    EXPECT_EQ(reading.find("unknown keyword"), std::string::npos) << reading;
    // A file made from nothing but a header starts the core too.
    EXPECT_NE(core_reading(panel::rewrite_tolvane_ini(fixture("minimal.ini"), sample_settings())).find("MYNAME=mail.example"),
              std::string::npos);
}

TEST(TolvaneConfig, RefusesValuesTheCoreWouldReadDifferently) {
    // The signs refused here have a meaning in the file: a colon parts the two halves of a domain
    // line, # starts a comment and a line break starts a new entry. The long folder has 3 + 160 +
    // 1 = 164 characters before any file name is appended.
    const std::pair<const char*, void (*)(TolvaneConfigSettings&)> cases[] = {
        {"line break in the host name", [](TolvaneConfigSettings& s) { s.hostname = "mail.example\r\n[General]"; }},
        {"empty host name", [](TolvaneConfigSettings& s) { s.hostname = ""; }},
        {"colon in the host name", [](TolvaneConfigSettings& s) { s.hostname = "daemon:evil.dll"; }},
        {"comment sign in a domain", [](TolvaneConfigSettings& s) { s.domains = {"a.example#x"}; }},
        {"line break in a domain", [](TolvaneConfigSettings& s) { s.domains = {"b.example\nPOSTMASTER: eve"}; }},
        {"blank in a domain", [](TolvaneConfigSettings& s) { s.domains = {"a.example b.example"}; }},
        {"comment sign in the folder", [](TolvaneConfigSettings& s) { s.folder = "C:\\MAIL#1\\"; }},
        {"folder too long for a line", [](TolvaneConfigSettings& s) { s.folder = "C:\\" + std::string(160, 'F') + "\\"; }},
    };
    for (const auto& [name, change] : cases) {
        TolvaneConfigSettings s = sample_settings();
        change(s);
        EXPECT_THROW(panel::rewrite_tolvane_ini(fixture("full.ini"), s), panel::ConfigValueError) << name;
    }
}

// Through the main window: Tolvane\Tolvane.ini beside the panel, the access
// list made once, and the core's reader on the result.
class TolvaneWriterRoad : public ::testing::Test {
protected:
    // Makes the Tolvane folder but no Tolvane.ini, so each test decides whether the writer finds
    // an existing file or a first set-up.
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        CreateDirectoryA(dir_.file("Tolvane").c_str(), nullptr);
        form_ = std::make_unique<TForm1>(paneltest::app(), paneltest::wide(dir_.path()) + L"\\");
    }
    std::string ini() const { return testsupport::read_file(dir_.file("Tolvane\\Tolvane.ini")); }

    testsupport::ScratchDir dir_{"tolvaneconf"};
    std::unique_ptr<TForm1> form_;
};

TEST_F(TolvaneWriterRoad, WritesTheIniAndMakesTheAccessListOnce) {
    ASSERT_TRUE(testsupport::write_file(dir_.file("Tolvane\\Tolvane.ini"), fixture("full.ini")));
    form_->UpdateSetting(L"mail_settings", L"hostname", L"mx.example");
    form_->ZQuery1.set_sql(L"INSERT INTO mail_domains (domain) VALUES ('one.example'), ('two.example')");
    form_->ZQuery1.exec_sql();
    form_->WriteTolvaneConfig();

    const std::string written = ini();
    char short_folder[MAX_PATH];
    // The written paths use the short form of the folder. Asking Windows for it here keeps the
    // test independent of the scratch folder's name, and of whether the volume keeps short names
    // at all. The folder has to exist for this call.
    ASSERT_GT(GetShortPathNameA(dir_.file("Tolvane\\").c_str(), short_folder, MAX_PATH), 0u);
    const std::string m = short_folder;
    // Which modules are listed depends on the protocol settings of the copied database, which this
    // test leaves alone.
    EXPECT_NE(written.find("[Protocols]\r\n" + m + "tolvanes.dll\r\n" + m + "tolvanee.dll\r\n" + m +
                           "tolvanep.dll\r\n# modules above\r\n"),
              std::string::npos)
        << written;
    // The host name comes first, then the stored domains, here in the reverse of the order they
    // were inserted in.
    EXPECT_NE(written.find("[Domains]\r\nmx.example : mx.example\r\ntwo.example : two.example\r\n"
                           "one.example : one.example\r\n\r\n[Statistics]"),
              std::string::npos);
    EXPECT_EQ(testsupport::read_file(dir_.file("Tolvane\\TOLVANES.ACL")), "2 127.0.0.1 127.0.0.1\r\n");
    EXPECT_EQ(GetFileAttributesA(dir_.file("Tolvane\\Tolvane_temp.ini").c_str()), INVALID_FILE_ATTRIBUTES);

    // Stands for a list somebody has edited: the second run has to leave it alone, while the INI
    // comes out the same as before.
    ASSERT_TRUE(testsupport::write_file(dir_.file("Tolvane\\TOLVANES.ACL"), "1 10.0.0.0 10.255.255.255\r\n"));
    form_->WriteTolvaneConfig();
    EXPECT_EQ(ini(), written);
    EXPECT_EQ(testsupport::read_file(dir_.file("Tolvane\\TOLVANES.ACL")), "1 10.0.0.0 10.255.255.255\r\n");
    // The core keeps the queue path in capitals.
    std::string queue = "MAILQUEUE=" + m + "QUEUE\n";
    // Converts in place up to the terminating zero. The keyword is in capitals already, so only
    // the path changes.
    CharUpperA(queue.data());
    const std::string reading = core_reading(written);
    EXPECT_NE(reading.find(queue), std::string::npos) << queue << reading;
}

TEST_F(TolvaneWriterRoad, RefusedHostNameLeavesTheFileAlone) {
    ASSERT_TRUE(testsupport::write_file(dir_.file("Tolvane\\Tolvane.ini"), fixture("full.ini")));
    // Unrefused, this value would end its line and open a second [Domains] section.
    form_->UpdateSetting(L"mail_settings", L"hostname", L"mx.example\r\n[Domains]\r\nevil.example");
    EXPECT_THROW(form_->WriteTolvaneConfig(), panel::ConfigValueError);
    EXPECT_EQ(ini(), fixture("full.ini"));
}

// A first set-up finds no Tolvane.ini: the default configuration, with the
// panel's lines, is one the core starts from, each domain in it once.
TEST_F(TolvaneWriterRoad, MissingIniStartsFromTheDefault) {
    form_->UpdateSetting(L"mail_settings", L"hostname", L"mx.example");
    // The host name is also stored as a domain, so the two sources overlap and the writer has to
    // drop one of them.
    form_->ZQuery1.set_sql(L"INSERT INTO mail_domains (domain) VALUES ('one.example'), ('mx.example')");
    form_->ZQuery1.exec_sql();
    form_->WriteTolvaneConfig();
    const std::string written = ini();
    EXPECT_NE(written.find("[Domains]\r\nmx.example : mx.example\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\none.example : one.example\r\n"), std::string::npos) << written;
    // Searches again from one character behind the first match. The first match itself is asserted
    // above; without it the inner npos + 1 would wrap to 0.
    EXPECT_EQ(written.find("mx.example : mx.example", written.find("mx.example : mx.example") + 1), std::string::npos)
        << written;
    const std::string reading = core_reading(written);
    for (const char* expected : {"MYNAME=mx.example\n", "domain [one.example] -> [one.example]\n"})
        EXPECT_NE(reading.find(expected), std::string::npos) << expected << "\n" << reading;
    EXPECT_EQ(reading.find("unknown keyword"), std::string::npos) << reading;
    EXPECT_EQ(testsupport::read_file(dir_.file("Tolvane\\TOLVANES.ACL")), "2 127.0.0.1 127.0.0.1\r\n");
}

// Without the mail server's folder nothing can be written: the error names
// the file, and no access list appears.
TEST_F(TolvaneWriterRoad, MissingFolderIsAnErrorNamingTheFile) {
    RemoveDirectoryA(dir_.file("Tolvane").c_str());
    try {
        form_->WriteTolvaneConfig();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Tolvane.ini"), std::string::npos) << error.what();
    }
    // Also shows that the writer did not make the missing folder itself and carry on.
    EXPECT_EQ(GetFileAttributesA(dir_.file("Tolvane\\TOLVANES.ACL").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
