// The daemon list of DAEMON.INI and every call into a daemon, with the test
// daemon DLL copied into the base directory under several names (each copy
// is a daemon of its own).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/dates/timezone.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "tests/engine/routing/core_fixture.h"

using namespace coretest;

namespace {

// Splits at line feeds and drops what follows the last one, so "a\nb" gives just "a". A carriage
// return stays at the end of its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Searches the system message list from its first node for a line containing the part, so tests
// can check what was reported without knowing the full wording or its position.
bool system_messages_contain(const std::string& part) {
    list_header* list = system_message_list();
    for (list_node* n = list->first; n; n = n->next) {
        auto* line = static_cast<const system_message*>(dlist_element(list, n));
        if (std::string(line->text).find(part) != std::string::npos) return true;
    }
    return false;
}

// Gives each test a base directory with four copies of the test daemon. The tests write a
// DAEMON.INI, let the core call the daemons, and compare the answers with the lines the daemons
// wrote to DAEMONS.LOG.
class Daemons : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Must come before any load, since DLL names in DAEMON.INI are resolved against the base
        // directory.
        set_base_directory(dir.path().c_str());
        clear_system_messages();
        for (const char* name : {"GLOBAL1.DLL", "GLOBAL2.DLL", "LISTED.DLL", "UNLISTED.DLL"})
            ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_DAEMON.DLL", dir.file(name).c_str(), FALSE));
    }
    void TearDown() override {
        // Windows does not delete the file of a loaded DLL, so the daemons are let go before the
        // base fixture cleans up.
        close_daemons();
        CoreTest::TearDown();
    }
    // Starts from a fresh list. The old daemons are closed before the log is deleted, because
    // closing them writes CLOSEDOWN lines that would otherwise show up among the calls of the new
    // list.
    void load(const std::string& ini) {
        close_daemons();
        DeleteFileA(dir.file("DAEMONS.LOG").c_str());
        ASSERT_TRUE(testsupport::write_file(dir.file("DAEMON.INI"), ini));
        load_daemons();
    }
    // A deleted log gives an empty list, which is how tests see that no daemon was called.
    std::vector<std::string> calls() { return lines_of(testsupport::read_file(dir.file("DAEMONS.LOG"))); }
    // Asks by full path, as the copies differ just in file name. GetModuleHandleA does not raise
    // the module's reference count, so asking does not keep the DLL loaded.
    bool loaded(const char* name) { return GetModuleHandleA(dir.file(name).c_str()) != nullptr; }
    // The caller must close the job and then release it.
    job_record* open_new_job() {
        job_record* job = make_job("ann@far.test", {"bob@local.test"}, "Subject: s\r\n\r\nbody\r\n");
        EXPECT_EQ(open_job(job), 1);
        return job;
    }
};

TEST_F(Daemons, ListReadsSectionsInFileOrderAndStartsEachDaemon) {
    load("# daemons of the test\r\n"
         "[DAEMONS]\r\n"
         "listed = LISTED.DLL;first parameter  # a comment\r\n"
         "gone = MISSING.DLL\r\n"
         "no separator line\r\n"
         "\r\n"
         "[Global Daemons]\r\n"
         "g1 = GLOBAL1.DLL;result=0\r\n"
         "[OTHER]\r\n"
         "other = GLOBAL2.DLL\r\n");
    // The missing DLL, the line without a separator and the entry under [OTHER] leave no record
    // behind, so "listed" and "g1" move up to indexes 0 and 1.
    ASSERT_EQ(daemon_count(), 2);
    EXPECT_STREQ(daemon_at(0)->name, "listed");
    // The text from the # on is cut together with the blanks before it, while the blank inside the
    // parameter stays.
    EXPECT_STREQ(daemon_at(0)->parameter, "first parameter");
    EXPECT_EQ(daemon_at(0)->flags, 0u);
    EXPECT_STREQ(daemon_at(1)->name, "g1");
    // The section name matches although its letter case differs from the [GLOBAL DAEMONS] used
    // elsewhere.
    EXPECT_EQ(daemon_at(1)->flags, static_cast<uint32_t>(DAEMON_GLOBAL));
    EXPECT_EQ(std::string(daemon_at(1)->dll_path), dir.file("GLOBAL1.DLL"));
    EXPECT_NE(daemon_at(1)->instance, nullptr);
    // The parameter "result=0" comes through whole: the first equals sign ends the name and the
    // semicolon ends the DLL, so a later equals sign belongs to the parameter.
    std::vector<std::string> expected = {"STARTUP listed table-ok flags=0 parameter=first parameter",
                                         "STARTUP g1 table-ok flags=4 parameter=result=0"};
    EXPECT_EQ(calls(), expected);
}

TEST_F(Daemons, StartupThatRefusesOrFaultsDropsTheDaemon) {
    load("[DAEMONS]\r\nno = LISTED.DLL;refuse\r\n[GLOBAL DAEMONS]\r\nbad = GLOBAL1.DLL;crash-startup\r\n"
         "good = GLOBAL2.DLL\r\n");
    // Two of the three daemons drop out at start-up, and the one that follows them in the file is
    // still started.
    ASSERT_EQ(daemon_count(), 1);
    EXPECT_STREQ(daemon_at(0)->name, "good");
    EXPECT_FALSE(loaded("LISTED.DLL"));
    EXPECT_FALSE(loaded("GLOBAL1.DLL"));
    // A fault is reported, but a STARTUP that answers 0 is an orderly refusal and leaves no
    // message.
    EXPECT_TRUE(system_messages_contain("Daemon 'bad' failed in STARTUP"));
    EXPECT_FALSE(system_messages_contain("Daemon 'no'"));
}

TEST_F(Daemons, GlobalPassKeepsTheHighestResult) {
    struct Case {
        const char* first;
        const char* second;
        int verdict;
    };
    // The verdict is the larger of the two answers wherever it comes from: 0 and 2 give 2, 1 and 0
    // give 1. With no global daemon at all it is 0.
    for (const Case& c : {Case{"result=0", "result=2", 2}, Case{"result=-5", "result=0", 0},
                          Case{"result=1", "result=0", 1}, Case{nullptr, nullptr, 0}}) {
        // The plain daemon would answer 9 and win if the global pass called it, so a verdict of 9
        // would show that it had been included.
        std::string ini = "[DAEMONS]\r\nplain = LISTED.DLL;result=9\r\n[GLOBAL DAEMONS]\r\n";
        if (c.first) ini += std::string("g1 = GLOBAL1.DLL;") + c.first + "\r\ng2 = GLOBAL2.DLL;" + c.second + "\r\n";
        load(ini);
        job_record* job = open_new_job();
        EXPECT_EQ(run_global_daemons(job), c.verdict) << (c.first ? c.first : "none");
        int global_calls = 0;
        for (const std::string& line : calls()) {
            // The log also holds STARTUP lines, so just those beginning with "DAEMON " are
            // counted.
            if (line.rfind("DAEMON ", 0) == 0) {
                ++global_calls;
                EXPECT_NE(line.find(" [Global] "), std::string::npos) << line;
            }
        }
        EXPECT_EQ(global_calls, c.first ? 2 : 0);
        close_job(job);
        release_job(job);
    }
}

TEST_F(Daemons, GlobalPassRestoresTheJobsReadPositions) {
    load("[GLOBAL DAEMONS]\r\ng1 = GLOBAL1.DLL;result=0\r\n");
    job_record* job = open_new_job();
    char line[256];
    // Reading one line first moves the data position past the subject, so that a pass which left
    // the job rewound would be noticed.
    ASSERT_NE(read_job_data_line(job, line, sizeof line), nullptr);
    int32_t data_position = get_job_file_position(job, 2);
    EXPECT_EQ(run_global_daemons(job), 0);
    EXPECT_EQ(get_job_file_position(job, 2), data_position);
    // Reading goes on at the blank line after the subject, as if no daemon had been called.
    ASSERT_NE(read_job_data_line(job, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "\r\n");
    close_job(job);
    release_job(job);
}

TEST_F(Daemons, FaultingOrThrowingDaemonDefersTheJobAndIsLogged) {
    for (const char* behaviour : {"crash", "throw"}) {
        SCOPED_TRACE(behaviour);
        clear_system_messages();
        load(std::string("[GLOBAL DAEMONS]\r\nbad = GLOBAL1.DLL;") + behaviour + "\r\nafter = GLOBAL2.DLL\r\n");
        job_record* job = open_new_job();
        // The 2 can come just from the failed daemon, since "after" has no parameter and answers
        // 0. A C++ exception is treated like a hardware fault.
        EXPECT_EQ(run_global_daemons(job), 2);
        EXPECT_TRUE(system_messages_contain("Daemon 'bad' failed in DAEMON"));
        // The daemons after it still run, and the core still serves the job.
        EXPECT_EQ(calls().back(), "DAEMON after [Global] ");
        job_info info{};
        EXPECT_EQ(get_job_info(job, &info), 1);
        close_job(job);
        release_job(job);
    }
}

TEST_F(Daemons, AddressTargetsUseTheListedInstanceOrLoadForOneCall) {
    load("[DAEMONS]\r\nlisted = LISTED.DLL;own parameter\r\n");
    job_record* job = open_new_job();
    struct Case {
        std::string text;
        int result;
        std::string logged;  // "" when the daemon must not have been called
    };
    std::string outside = TEST_MODULE_DIR "\\TEST_DAEMON.DLL";
    // A parameter after the semicolon replaces the listed one, and without it the listed one is
    // used. A full path finds the listed daemon whatever its letter case. Answers 0 and 3 give 1,
    // answer 2 or a fault gives -2, and 0 means that no daemon was called.
    for (const Case& c : {Case{"LISTED.DLL;given", 1, "DAEMON listed to@x given"},
                          Case{"LISTED.DLL", 1, "DAEMON listed to@x own parameter"},
                          Case{dir.file("listed.dll") + ";result=2", -2, "DAEMON listed to@x result=2"},
                          Case{"UNLISTED.DLL;result=3", 1, "DAEMON ? to@x result=3"},
                          Case{"UNLISTED.DLL;result=2", -2, "DAEMON ? to@x result=2"},
                          Case{"UNLISTED.DLL;crash", -2, "DAEMON ? to@x crash"},
                          Case{"MISSING.DLL", 0, ""}, Case{"", 0, ""},
                          Case{outside + ";result=0", 0, ""}}) {
        SCOPED_TRACE(c.text);
        DeleteFileA(dir.file("DAEMONS.LOG").c_str());
        EXPECT_EQ(run_address_daemon(job, c.text.c_str(), "to@x"), c.result);
        std::vector<std::string> got = calls();
        if (c.logged.empty()) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], c.logged);
        }
        // An unlisted DLL is loaded for the one call and gone afterwards, even when the daemon
        // faulted. Its name in the log is "?" because it never had a STARTUP.
        EXPECT_FALSE(loaded("UNLISTED.DLL"));
    }
    // The listed DLL stays loaded throughout, since its record still owns the instance.
    EXPECT_TRUE(loaded("LISTED.DLL"));
    EXPECT_TRUE(system_messages_contain("not listed in DAEMON.INI and outside the base directory"));
    close_job(job);
    release_job(job);
}

TEST_F(Daemons, CloseDownRunsInReverseFileOrder) {
    load("[DAEMONS]\r\nfirst = LISTED.DLL\r\n[GLOBAL DAEMONS]\r\nsecond = GLOBAL1.DLL\r\nthird = GLOBAL2.DLL\r\n");
    // Removes the STARTUP lines so that the log holds just what closing writes.
    DeleteFileA(dir.file("DAEMONS.LOG").c_str());
    close_daemons();
    std::vector<std::string> expected = {"CLOSEDOWN third", "CLOSEDOWN second", "CLOSEDOWN first"};
    EXPECT_EQ(calls(), expected);
    // The list is emptied as well as the DLLs unloaded, so a later load starts from index 0.
    EXPECT_EQ(daemon_count(), 0);
    EXPECT_FALSE(loaded("GLOBAL1.DLL"));
}

TEST_F(Daemons, ConfigurationEntriesJoinOrAddRecords) {
    load("[DAEMONS]\r\nlisted = LISTED.DLL;p\r\n"
         "[DAEMON_CONFIG]\r\nlisted = LISTED.DLL;settings one\r\nalias = LISTED.DLL;settings two\r\n"
         "lonely = UNLISTED.DLL;settings three\r\n");
    // The entry "listed" joins the record of the same name. "alias" names the same DLL but gets a
    // record of its own, as does "lonely", so the match goes by name and not by DLL.
    ASSERT_EQ(daemon_count(), 3);
    EXPECT_EQ(daemon_at(0)->flags, static_cast<uint32_t>(DAEMON_HAS_MENU_ENTRY));
    EXPECT_STREQ(daemon_at(0)->config_parameter, "settings one");
    EXPECT_EQ(daemon_at(1)->flags, 0x12u);
    EXPECT_EQ(daemon_at(2)->flags, 0x03u);
    // A daemon known just from the configuration section is not loaded or started with the others.
    EXPECT_EQ(daemon_at(2)->instance, nullptr);
    // Numbers run from the given start in list order: 200 is "listed", 201 "alias" and 202
    // "lonely". 203 is past the end, so configure_daemon answers 0 for it.
    EXPECT_EQ(number_daemon_menu_entries(200), 3);
    DeleteFileA(dir.file("DAEMONS.LOG").c_str());
    EXPECT_EQ(configure_daemon(200), 1);
    EXPECT_EQ(configure_daemon(202), 1);
    EXPECT_EQ(configure_daemon(203), 0);
    // The settings text is passed, not the parameter "p" of the [DAEMONS] entry.
    std::vector<std::string> expected = {"CONFIGURE listed settings one", "CONFIGURE lonely settings three"};
    EXPECT_EQ(calls(), expected);
    // The DLL was loaded for the one configure call and released after it.
    EXPECT_FALSE(loaded("UNLISTED.DLL"));
}

TEST_F(Daemons, CommandEntryIsFoundByPathOrFileName) {
    load("[DAEMONS]\r\nlisted = LISTED.DLL\r\n[DAEMON_CONFIG]\r\nlonely = UNLISTED.DLL\r\n");
    for (const std::string& name : {std::string("listed.dll"), dir.file("LISTED.DLL")}) {
        daemon_command_entry command = find_daemon_command_entry(name.c_str());
        ASSERT_NE(command, nullptr) << name;
        // The test daemon answers command * 10 + flags, so 7 and 3 give 73 and show that both
        // arguments arrive in order.
        EXPECT_EQ(command(7, 3, nullptr), 73);
    }
    EXPECT_EQ(find_daemon_command_entry("UNLISTED.DLL"), nullptr);  // configure-only
    EXPECT_EQ(find_daemon_command_entry("OTHER.DLL"), nullptr);
}

// A daemon reaches the units of the core and of the mail store through the
// table it is handed, not by linking them.
TEST_F(Daemons, ServicesReachEveryUnitThroughTheTable) {
    // A fixed zone makes the date texts below independent of the machine's own; the last line of
    // the test puts the setting back.
    set_timezone_setting(0, "+0100");
    load("[GLOBAL DAEMONS]\r\nex = GLOBAL1.DLL;exercise\r\n");
    job_record* job = make_job("ann@far.test", {"bob@local.test", "carl@local.test"},
                               "Subject: exercise\r\n\r\nbody\r\n");
    ASSERT_EQ(open_job(job), 1);
    EXPECT_EQ(run_global_daemons(job), 0);
    job_info info{};
    get_job_info(job, &info);
    // The id is kept before the job is released, to be compared with what the daemon read through
    // the table.
    std::string id = info.job_id;
    close_job(job);
    release_job(job);

    std::vector<std::string> got = lines_of(testsupport::read_file(dir.file("EXERCISE.TXT")));
    std::vector<std::string> expected = {
        "size=" + std::to_string(sizeof(services_table)),
        "version=4.218",
        "base=" + dir.path(),
        "variable1=null",
        "unknown_command=-268435456",
    };
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]);
    // Returns the text after "key=" on the first line that starts with it. A key the daemon did
    // not write gives "<missing>", so the failure shows which value is absent.
    auto value = [&](const std::string& key) {
        for (const std::string& line : got)
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        return std::string("<missing>");
    };
    EXPECT_EQ(value("temp_name").substr(value("temp_name").size() - 4), ".TMP");
    EXPECT_EQ(value("get_packed_date"), "1");
    // Year byte 79 is below 80 and so counts as 2079, not 1979.
    EXPECT_EQ(value("format_packed_date"), "15 Jun 2079 08:30:00 +0100");
    EXPECT_EQ(value("weekday_filled"), "4");  // 15 June 2079 is a Thursday
    // 08:30 plus 3600 seconds is 09:30.
    EXPECT_EQ(value("plus_hour"), "9");
    EXPECT_EQ(value("older_than_now"), "yes");
    EXPECT_EQ(value("date_header").rfind("Date: ", 0), 0u);
    EXPECT_EQ(value("zone"), "+0100");
    EXPECT_EQ(value("get_job_info"), "1");
    EXPECT_EQ(value("sender"), "ann@far.test");
    EXPECT_EQ(value("job_id"), id);
    EXPECT_EQ(value("first_recipient"), "bob@local.test");
    // The daemon's buffer still held "\r\n". Splitting at the line feed leaves the carriage return
    // here and an extra empty line after it.
    EXPECT_EQ(value("first_line"), "Subject: exercise\r");
    EXPECT_EQ(value("data_path"), "ok");
    EXPECT_EQ(value("diagnostic"), "1");
    EXPECT_EQ(value("classify_far"), "0");
    EXPECT_EQ(value("mailbox_of_nobody"), "0");
    EXPECT_EQ(value("network_available"), "1");
    EXPECT_EQ(value("register"), "1");
    // The handler adds its user value 10 to the broadcast value 1. A second broadcast reaching it
    // would make 22.
    EXPECT_EQ(value("events_seen"), "11");  // one broadcast before the handler left
    EXPECT_EQ(value("hub"), "set");
    EXPECT_EQ(value("oif_bad_handle"), "-7");
    EXPECT_EQ(value("extract_address"), "ann@far.example");
    // Five bytes make two base64 groups of four characters, the second padded.
    EXPECT_EQ(value("base64_length"), "8");
    EXPECT_EQ(value("base64"), "aGVsbG8=");
    EXPECT_EQ(value("decoded_header"), "Caf\xE9 au lait");
    // Unlike read_job_data_line, the message file reader gives the line without its ending.
    EXPECT_EQ(value("msgfile_first_line"), "Subject: exercise");
    EXPECT_EQ(value("template"), "1");
    // The template's leading comment line is left out, ~S becomes the job's subject and ~P1 the
    // parameter "you".
    EXPECT_EQ(value("notice_first_line"), "Re: exercise for you");
    EXPECT_EQ(value("notice_last_line"), "body");
    // Two characters replace ~Y: "LOG" has 3, the year 2 and ".TXT" 4, which makes 9.
    EXPECT_EQ(value("date_template").size(), 9u);
    EXPECT_EQ(value("date_template").rfind("LOG", 0), 0u);
    EXPECT_EQ(value("insert"), "1");
    EXPECT_EQ(value("inserted_last_line"), "Sent through the test daemon.");
    EXPECT_TRUE(system_messages_contain("Test daemon: exercised."));
    set_timezone_setting(1, "");
}

TEST_F(Daemons, MissingDaemonIniLoadsNothing) {
    // load() is not used here because it would write a DAEMON.INI. Without the file the list stays
    // empty and a job still passes with verdict 0.
    DeleteFileA(dir.file("DAEMON.INI").c_str());
    load_daemons();
    EXPECT_EQ(daemon_count(), 0);
    job_record* job = open_new_job();
    EXPECT_EQ(run_global_daemons(job), 0);
    close_job(job);
    release_job(job);
}

}  // namespace
