// The alert check against a loopback POP3 notification server: what the
// state file and the system messages say after a refused RTIM, a failed
// fetch, an empty mailbox and a server that refuses STLS.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/alerts/alert_check.h"
#include "mailcore/engine/alerts/pop3_client.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/network/winsock_library.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/core_state.h"
#include "tests/engine/network/linux_helper.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Joins the message texts in list order, one per line, so that a test can compare the whole log at
// once.
std::string messages() {
    std::string all;
    list_header* list = system_message_list();
    for (list_node* n = list->first; n; n = n->next)
        all += std::string(static_cast<const system_message*>(dlist_element(list, n))->text) + "\n";
    return all;
}

// The notices and the server's record, in a folder the Python server reaches.
struct NoticeFolder {
    // One folder under two paths: the test uses the Windows one, the server the Unix one. Both are
    // built from name, which therefore has to be declared before them.
    std::string name = nettest::scratch_name("notices");
    std::string win = std::string(PORT_DIR_WIN) + "\\" + name;
    std::string linux_path = std::string(PORT_DIR_UNIX) + "/" + name;
    NoticeFolder() { CreateDirectoryA(win.c_str(), nullptr); }
    // Tests declare the folder before the server, so the server is gone by the time its folder is
    // removed.
    ~NoticeFolder() { testsupport::remove_tree(win); }
    void add(const std::string& leaf, const std::string& text) { testsupport::write_file(win + "\\" + leaf, text); }
    std::string session() const { return testsupport::read_file(win + "\\session.txt"); }
};

class AlertCheck : public ::testing::Test {
protected:
    testsupport::ScratchDir base{"alerts"};
    // The configuration holds plain pointers to these texts, so they live in the fixture and not
    // in point_at.
    std::string host;
    char users[32] = "nobody";
    char account[16] = "tolvane";
    char password[16] = "alert-secret";

    void SetUp() override {
        set_base_directory(base.path().c_str());
        core_state().environment_flags = 0;
        ASSERT_EQ(tcp_init(), 1);
        // Cleared after the network start, so that the messages compared later come from the check
        // alone.
        clear_system_messages();
        testsupport::write_file(state_file(), "# alert state\r\nLast: 20260101000000\r\n");
        const core_config& config = current_core_config();
        // The pointers are saved, not the texts. TearDown puts them back before the fixture's
        // buffers go away.
        saved_host = config.alert_host;
        saved_users = config.alert_users;
        saved_account = config.alert_account;
        saved_password = config.alert_password;
    }
    void TearDown() override {
        core_config& config = current_core_config();
        config.alert_host = saved_host;
        config.alert_users = saved_users;
        config.alert_account = saved_account;
        config.alert_password = saved_password;
        clear_system_messages();
    }
    void point_at(int port) {
        host = "127.0.0.1:" + std::to_string(port);
        core_config& config = current_core_config();
        // The pointer holds only as long as host is not changed, so a new port has to go through
        // this method again.
        config.alert_host = host.data();
        config.alert_users = users;
        config.alert_account = account;
        config.alert_password = password;
    }
    std::string state_file() const { return base.file("MLNOTIFY.TOL"); }

private:
    char* saved_host = nullptr;
    char* saved_users = nullptr;
    char* saved_account = nullptr;
    char* saved_password = nullptr;
};

TEST_F(AlertCheck, EmptyMailboxEndsAfterStatAndKeepsTheServerTime) {
    NoticeFolder notices;
    nettest::LoopbackServer server("pop3", notices.linux_path);
    ASSERT_GT(server.port(), 0);
    point_at(server.port());
    EXPECT_EQ(check_alerts(), 1);
    // XALT carries the time from the state file, 20260101000000. After STAT reports nothing
    // waiting, the client quits without LIST or RETR.
    EXPECT_EQ(notices.session(), "USER tolvane\r\nPASS alert-secret\r\nXALT 20260101000000 3\r\nRTIM\r\nSTAT\r\nQUIT\r\n");
    // Only the Last line takes the server's time; the comment line above it stays.
    EXPECT_EQ(testsupport::read_file(state_file()), "# alert state\r\nLast: 20261217093000\r\n");
    EXPECT_EQ(messages(), "ALERTS: checking for new alerts...\n");
}

TEST_F(AlertCheck, RefusedTimeLeavesTheStateFileAlone) {
    NoticeFolder notices;
    // Words after the comma in the server's argument switch on a fault, here a refused RTIM.
    nettest::LoopbackServer server("pop3", notices.linux_path + ",rtim-refused");
    ASSERT_GT(server.port(), 0);
    point_at(server.port());
    EXPECT_EQ(check_alerts(), 1);
    EXPECT_TRUE(contains(notices.session(), "RTIM\r\nSTAT\r\n")) << notices.session();
    // With no time from the server the old one stays, so the next check asks from the same point.
    // The session still goes on to STAT, and the check still returns 1.
    EXPECT_EQ(testsupport::read_file(state_file()), "# alert state\r\nLast: 20260101000000\r\n");
}

TEST_F(AlertCheck, FailedFetchReportsItsErrorAndKeepsTheLastTime) {
    NoticeFolder notices;
    notices.add("1.txt", "Subject: one\r\n\r\nfirst\r\n");
    notices.add("2.txt", "Subject: two\r\n\r\nsecond\r\n");
    nettest::LoopbackServer server("pop3", notices.linux_path + ",fail-retr");
    ASSERT_GT(server.port(), 0);
    point_at(server.port());
    // A failed fetch also returns 1, so the failure shows only in the messages and in the
    // unchanged state file.
    EXPECT_EQ(check_alerts(), 1);
    EXPECT_TRUE(contains(messages(), "ALERTS: Error 135 occurred when checking for new alerts.")) << messages();
    EXPECT_FALSE(contains(messages(), "retrieved")) << messages();
    // Fetched again from the same point next time.
    EXPECT_EQ(testsupport::read_file(state_file()), "# alert state\r\nLast: 20260101000000\r\n");
    // The client quits right after the failing RETR 2. Because the time is not moved on, the first
    // notice will be asked for again as well.
    EXPECT_TRUE(contains(notices.session(), "RETR 2\r\nQUIT\r\n")) << notices.session();
}

TEST_F(AlertCheck, RefusedStlsNeverSendsTheLoginInClear) {
    NoticeFolder notices;
    nettest::LoopbackServer server("pop3", notices.linux_path);
    ASSERT_GT(server.port(), 0);
    // This test calls the POP3 client directly, so it starts and stops the network itself.
    ASSERT_EQ(tcp_start(), 1);
    pop3_account a{};
    std::snprintf(a.host, sizeof a.host, "127.0.0.1");
    a.port = server.port();
    std::snprintf(a.account, sizeof a.account, "tolvane");
    std::snprintf(a.password, sizeof a.password, "alert-secret");
    // Asks for encryption before the login. When the server refuses it, the check has to fail
    // rather than carry on in clear text.
    a.options = POP3_STLS;
    a.timeout_seconds = 20;
    GetTempPathA(sizeof a.directory, a.directory);
    EXPECT_EQ(pop3_check_mailbox(&a), -1);
    EXPECT_EQ(pop3_last_error(), POP3_GREETING);
    tcp_stop(0);
    std::string session = notices.session();
    // Seeing STLS proves that the session got that far; otherwise the two absence checks below
    // would also pass on an empty record.
    EXPECT_TRUE(contains(session, "STLS\r\n")) << session;
    EXPECT_FALSE(contains(session, "USER")) << session;
    EXPECT_FALSE(contains(session, "alert-secret")) << session;
}

TEST(AlertStateFile, LastLineReadAndReplacedOthersKept) {
    testsupport::ScratchDir dir{"mlnotify"};
    std::string path = dir.file("MLNOTIFY.TOL");
    // A missing file reads as "0", and the write that follows creates it.
    EXPECT_EQ(read_last_alert_check(path.c_str()), "0");
    ASSERT_EQ(write_last_alert_check(path.c_str(), "T1"), 1);
    EXPECT_EQ(testsupport::read_file(path), "Last: T1\r\n");
    testsupport::write_file(path, "Keep me\r\nLAST:    T2\r\nlast: T3\r\n");
    // The name matches in any case, blanks after the colon are skipped, and the first matching
    // line wins: T2, not T3.
    EXPECT_EQ(read_last_alert_check(path.c_str()), "T2");
    ASSERT_EQ(write_last_alert_check(path.c_str(), "T4"), 1);
    // Both matching lines are replaced and get the same spelling, so their number stays the same.
    EXPECT_EQ(testsupport::read_file(path), "Keep me\r\nLast: T4\r\nLast: T4\r\n");
}

}  // namespace
