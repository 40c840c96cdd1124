// The core's TCP client against loopback servers written in Python: lines
// cut across packets, a cut long line, buffered writes, time-outs, a peer
// that closes early, failed connects with their numbered log lines, the
// masked PASS in the session log, and Winsock's start and stop.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/winsock_library.h"
#include "mailcore/engine/startup/core_state.h"
#include "tests/engine/network/linux_helper.h"

namespace {

using nettest::LoopbackServer;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TcpClient : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"tcp"};
    void SetUp() override {
        core_state().environment_flags = 0;
        ASSERT_EQ(tcp_init(), 1);
        ASSERT_EQ(tcp_start(), 1);
    }
    void TearDown() override { tcp_stop(1); }
    tcp_connection* connection(uint32_t flags = 0, int buffer = 0, uint32_t timeout = 0) {
        tcp_connection* c = tcp_new_connection(flags, buffer, timeout);
        set_connection_log(c, dir.file("session.log").c_str(), 1);
        return c;
    }
    std::string log() const { return testsupport::read_file(dir.file("session.log")); }
    std::string line_of(tcp_connection* c, int size = 256) {
        std::string buffer(static_cast<size_t>(size), '\0');
        int n = tcp_read_line(c, buffer.data(), size);
        return buffer.substr(0, n > 0 ? static_cast<size_t>(n) : 0);
    }
};

TEST_F(TcpClient, LinesAcrossPacketsCutLongLinesAndMaskedCredentials) {
    LoopbackServer server("split");
    ASSERT_GT(server.port(), 0);
    tcp_connection* c = connection();
    ASSERT_NE(tcp_connect("127.0.0.1", server.port(), c), static_cast<SOCKET>(-1));
    EXPECT_EQ(line_of(c), "+OK hello\r\n");
    EXPECT_EQ(line_of(c), "second\r\n");
    // 3000 characters into 100 bytes: 98 kept with the line feed, the rest
    // dropped; the next read starts after it.
    std::string cut = line_of(c, 100);
    EXPECT_EQ(cut, std::string(98, 'x') + "\n");
    EXPECT_EQ(line_of(c), "after long\r\n");

    EXPECT_EQ(tcp_write_text(c, "USER bob\r\n"), 10);
    EXPECT_EQ(line_of(c), "ECHO USER bob\r\n");
    EXPECT_EQ(tcp_printf(c, "PASS %s\r\n", "s3cret"), 13);
    // The password goes to the peer as it is ...
    EXPECT_EQ(line_of(c), "ECHO PASS s3cret\r\n");
    EXPECT_EQ(tcp_write_text(c, "AUTH PLAIN AGJvYgBzM2NyZXQ=\r\n"), 29);
    EXPECT_EQ(line_of(c), "ECHO AUTH PLAIN AGJvYgBzM2NyZXQ=\r\n");
    EXPECT_EQ(tcp_close(c), 0);
    tcp_free_connection(c);

    // ... and never into the session log.
    std::string text = log();
    EXPECT_TRUE(contains(text, "Connect to '127.0.0.1', timeout 30.")) << text;
    EXPECT_TRUE(contains(text, ">> +OK hello<cr><lf>")) << text;
    EXPECT_TRUE(contains(text, "<< USER bob<cr><lf>")) << text;
    EXPECT_TRUE(contains(text, "<< PASS ****<cr><lf>")) << text;
    EXPECT_TRUE(contains(text, "<< AUTH PLAIN ****<cr><lf>")) << text;
    // (The echoes of the loopback server are lines read: they show what it sent.)
    EXPECT_FALSE(contains(text, "<< PASS s3cret")) << text;
    EXPECT_FALSE(contains(text, "<< AUTH PLAIN AGJvYgBzM2NyZXQ=")) << text;
    EXPECT_TRUE(contains(text, "--- Connection closed normally at ")) << text;
}

TEST_F(TcpClient, CollectedWritesWaitForTheFlush) {
    LoopbackServer server("split");
    ASSERT_GT(server.port(), 0);
    tcp_connection* c = connection(TCP_COLLECT_WRITES, 2048, 1500);
    ASSERT_NE(tcp_connect("127.0.0.1", server.port(), c), static_cast<SOCKET>(-1));
    for (int i = 0; i < 3; ++i) line_of(c, 4000);  // the greeting lines
    EXPECT_EQ(line_of(c), "after long\r\n");
    std::string hundred = std::string(98, 'h') + "\r\n";
    EXPECT_EQ(tcp_write_text(c, hundred.c_str()), 100);
    // Nothing went out: the read runs into its time-out.
    EXPECT_EQ(line_of(c), "");
    EXPECT_EQ(tcp_error_code(), TCP_TIMEOUT_OR_IO);
    EXPECT_TRUE(contains(log(), "8: Socket read timeout")) << log();
    EXPECT_GT(tcp_flush(c), 0);
    EXPECT_EQ(line_of(c, 200), "ECHO " + hundred);
    tcp_close(c);
    tcp_free_connection(c);
}

TEST_F(TcpClient, PeerClosingEarlyEndsTheLines) {
    LoopbackServer server("close");
    ASSERT_GT(server.port(), 0);
    tcp_connection* c = connection(TCP_FREE_ON_CLOSE);
    ASSERT_NE(tcp_connect("127.0.0.1", server.port(), c), static_cast<SOCKET>(-1));
    EXPECT_EQ(line_of(c), "bye\r\n");
    EXPECT_EQ(line_of(c), "");
    char block[16];
    EXPECT_EQ(tcp_read_bytes(c, 10, block, sizeof block), 0);
    EXPECT_EQ(tcp_close(c), 0);  // freed by the close
}

TEST_F(TcpClient, SilentPeerTimesOut) {
    LoopbackServer server("silent");
    ASSERT_GT(server.port(), 0);
    tcp_connection* c = connection(0, 0, 1000);
    ASSERT_NE(tcp_connect("127.0.0.1", server.port(), c), static_cast<SOCKET>(-1));
    tcp_set_error(TCP_OK);
    DWORD start = GetTickCount();
    EXPECT_EQ(line_of(c), "");
    EXPECT_GE(GetTickCount() - start, 900u);
    EXPECT_EQ(tcp_error_code(), TCP_TIMEOUT_OR_IO);
    tcp_close(c);
    tcp_free_connection(c);
}

TEST_F(TcpClient, FailedConnectsGiveTheirNumberedLines) {
    // A port with nothing listening (taken and given back at once).
    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any);
    int length = sizeof any;
    getsockname(probe, reinterpret_cast<sockaddr*>(&any), &length);
    closesocket(probe);

    struct Case {
        const char* host;
        int port;
        int error;
        const char* line;
    };
    // A refused non-blocking connect shows up in the wait for it.
    for (const Case& k : {Case{"127.0.0.1", ntohs(any.sin_port), TCP_CONNECT_FAILED, "15: Peer connect failure"},
                          Case{"10.1.2.456", 25, TCP_BAD_ADDRESS, "1: Bad address \"10.1.2.456\""},
                          Case{"no-such-host.invalid", 25, TCP_BAD_ADDRESS, "2: Bad address \"no-such-host.invalid\""}}) {
        DeleteFileA(dir.file("session.log").c_str());
        tcp_connection* c = connection(0, 0, 5000);
        EXPECT_EQ(tcp_connect(k.host, k.port, c), static_cast<SOCKET>(-1)) << k.host;
        EXPECT_EQ(tcp_error_code(), k.error) << k.host;
        EXPECT_TRUE(contains(log(), k.line)) << log();
        tcp_free_connection(c);
    }
}

TEST(TcpClientPlain, AddressesAndErrorTexts) {
    for (auto [text, dotted] : {std::pair{"127.0.0.1", 1}, std::pair{"1.2.3", 0}, std::pair{"1.2.3.4.5", 1},
                                std::pair{"a.b.c.d", 0}, std::pair{"", 0}, std::pair{"12345", 0}})
        EXPECT_EQ(is_dotted_address(text), dotted) << text;
    EXPECT_STREQ(winsock_error_text(10035), "operation would block");
    EXPECT_STREQ(winsock_error_text(10061), "connection refused by remote host");
    EXPECT_STREQ(winsock_error_text(10071), "EREMOTE");
    EXPECT_STREQ(winsock_error_text(10034), "no error description available");
    EXPECT_STREQ(winsock_error_text(10072), "no error description available");
}

TEST(TcpClientPlain, EachStopEndsOneStartAndSparesOtherWinsockUsers) {
    // This program's own use of Winsock, as another part of a process would.
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    core_state().environment_flags = 0;
    ASSERT_EQ(tcp_init(), 1);
    EXPECT_STREQ(tcp_status_text(), "(Not loaded)");
    ASSERT_EQ(tcp_start(), 1);
    ASSERT_EQ(tcp_start(), 1);
    tcp_stop(0);
    EXPECT_EQ(tcp_available(), 1);
    tcp_stop(0);
    EXPECT_EQ(tcp_available(), 0);
    EXPECT_STREQ(tcp_status_text(), "(Not loaded)");
    // Winsock still works for the other user.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
    closesocket(s);
    WSACleanup();

    // TOLVANE32 bit 0: no network.
    core_state().environment_flags = 1;
    EXPECT_EQ(tcp_init(), 0);
    EXPECT_EQ(tcp_start(), 0);
    core_state().environment_flags = 0;
}

}  // namespace
