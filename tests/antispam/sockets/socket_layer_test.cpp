/*
 * Runs the TCP and UDP sockets over the loopback interface, partly against each other and partly
 * against helper servers started from a Python script: HTTP, a line server, SOCKS proxies and HTTP
 * tunnels. A test starts its LoopbackServer first, because the port to connect to is known only
 * once the server has written it to its port file. Failures are mostly read from LastError, which
 * holds Winsock error numbers; a socket throws only where RaiseExcept is set.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "antispam/net/kord_socket.h"
#include "antispam/net/socket_binding.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

// One loopback server of loopback_servers.py; it stops when its port file goes.
class LoopbackServer {
public:
    // Starts the script in the given mode and waits up to 200 * 50 ms, ten seconds, for the port
    // file to get its text. If the process cannot be started or reports nothing in that time,
    // port() stays empty. The script gets the Unix form of the path and this program uses the
    // Windows form, so both directory macros must name the same folder.
    explicit LoopbackServer(const std::string& mode) {
        // Process id and counter together keep the file names apart, both between test programs
        // running side by side and between servers of one test.
        static std::atomic<int> counter{0};
        const std::string name = "port-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) +
                                 "-" + mode + ".txt";
        portFileWin_ = std::string(PORT_DIR_WIN) + "\\" + name;
        // A file left over from an earlier process with the same id would otherwise be taken for
        // this server's port.
        DeleteFileA(portFileWin_.c_str());
        std::string command = std::string("\"") + PYTHON_WIN + "\" " + SERVERS_SCRIPT + " " + mode + " " +
                              PORT_DIR_UNIX + "/" + name;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
        // Wine starts a Linux program without Windows handles: it leaves no
        // process handle and garbage in the thread handle, which must not be
        // closed (it may name one of this program's own handles).
        if (pi.hProcess) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        for (int i = 0; i < 200 && port_.empty(); ++i) {
            Sleep(50);
            port_ = testsupport::read_file(portFileWin_);
        }
    }
    // No process handle is kept, so nothing here waits for the server to end.
    ~LoopbackServer() { DeleteFileA(portFileWin_.c_str()); }
    const std::string& port() const { return port_; }

private:
    std::string portFileWin_;
    std::string port_;
};

// A port with nothing listening on it (taken and given back at once).
std::string closed_port() {
    TKordTCPSocket probe;
    // Port 0 lets the system choose a free port; its number has to be read before Abort gives the
    // socket up.
    probe.BindTo("127.0.0.1", "0");
    const std::string port = std::to_string(probe.LocalPortNumber());
    probe.Abort();
    return port;
}

// Sends one GET and returns "status line|body". The headers are read up to the empty line, and
// Content-Length (15 characters with its colon) says how many bytes to read after it. ReadLine
// also returns an empty string when it fails, so a broken connection ends the loop too; without a
// length the body is empty.
std::string fetch_hello(TKordTCPSocket& s) {
    s.WriteText("GET /hello HTTP/1.0\r\nHost: localhost\r\n\r\n");
    std::string status = s.ReadLine(5000);
    int length = 0;
    for (std::string line = s.ReadLine(5000); !line.empty(); line = s.ReadLine(5000))
        if (line.rfind("Content-Length:", 0) == 0) length = std::stoi(line.substr(15));
    return status + "|" + s.ReadExactText(length, 5000);
}

TEST(SocketLayer, WinsockComesFromTheSystemFolder) {
    TKordTCPSocket s;  // starts the layer
    char path[MAX_PATH] = {};
    GetModuleFileNameA(SocketBinding().library, path, MAX_PATH);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    // Windows paths ignore case, so the comparison must as well; -1 means that the strings end at
    // their null.
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path, -1,
                             (std::string(system) + "\\ws2_32.dll").c_str(), -1),
              CSTR_EQUAL)
        << path;
    // Binding again only counts a user; releasing it keeps the library for the others.
    ASSERT_TRUE(BindSocketLibrary(""));
    ReleaseSocketLibrary();
    EXPECT_NE(SocketBinding().library, nullptr);
}

TEST(SocketLayer, NameResolution) {
    TKordUDPSocket s;
    // localhost may also stand for ::1, so the family is fixed before the lookups that expect IPv4
    // text.
    s.SetFamily(SF_IP4);
    EXPECT_EQ(s.LookupHost("localhost"), "127.0.0.1");
    EXPECT_EQ(s.LookupHost("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(s.LookupHost("no-such-host.invalid"), "0.0.0.0");
    std::vector<std::string> all;
    s.LookupHostAll("localhost", all);
    for (const auto& a : all) EXPECT_EQ(a.find(':'), std::string::npos) << a;  // IPv4 only
    EXPECT_EQ(s.LookupPort("8080"), 8080);
    EXPECT_EQ(s.LookupPort("nonsense-port-name"), 0);
    EXPECT_EQ(TKordSocket::GetErrorDesc(12345), "Other Winsock error (12345)");
    EXPECT_EQ(TKordSocket::GetErrorDesc(10061), "Connection refused");
}

TEST(SocketLayer, RefusedConnectionReportsOrRaises) {
    const std::string port = closed_port();
    TKordTCPSocket quiet;
    std::vector<std::string> errors;
    quiet.OnStatus = [&](TKordSocket&, THookSocketReason r, const std::string& v) {
        if (r == HR_Error) errors.push_back(v);
    };
    quiet.Connect("127.0.0.1", port);
    EXPECT_EQ(quiet.LastError(), 10061);
    EXPECT_EQ(quiet.LastErrorText(), "Connection refused");
    // The hook gets code and text joined by a comma, and the one refused connection must report
    // exactly one error.
    EXPECT_EQ(errors, std::vector<std::string>{"10061,Connection refused"});

    TKordTCPSocket loud;
    // The same failure now has to arrive as an exception that carries the code and the text
    // separately.
    loud.RaiseExcept = true;
    try {
        loud.Connect("127.0.0.1", port);
        ADD_FAILURE() << "no exception";
    } catch (const EKordelError& e) {
        EXPECT_STREQ(e.what(), "Kordel TCP/IP Socket error 10061: Connection refused");
        EXPECT_EQ(e.ErrorCode, 10061);
        EXPECT_EQ(e.ErrorMessage, "Connection refused");
    }
}

TEST(SocketLayer, TalksHttpToAPythonServer) {
    LoopbackServer http("http");
    ASSERT_FALSE(http.port().empty());
    TKordTCPSocket s;
    s.Connect("localhost", http.port());
    ASSERT_EQ(s.LastError(), 0) << s.LastErrorText();
    EXPECT_EQ(s.RemotePortNumber(), std::stoi(http.port()));
    EXPECT_EQ(s.RemoteAddressText(), "127.0.0.1");
    EXPECT_EQ(fetch_hello(s), "HTTP/1.0 200 OK|hello from python\n");
    // The server closes after its answer.
    EXPECT_EQ(s.ReadLine(2000), "");
    // An empty string could also be an empty line; the code 10054 is what marks the closed
    // connection.
    EXPECT_EQ(s.LastError(), 10054);
}

TEST(SocketLayer, LinesOfOnePacketComeFromTheBuffer) {
    LoopbackServer lines("lines");
    TKordTCPSocket s;
    int reads = 0;
    // The comparison adds 1 for a read report and 0 for any other reason.
    s.OnStatus = [&](TKordSocket&, THookSocketReason r, const std::string&) { reads += r == HR_ReadCount; };
    s.Connect("127.0.0.1", lines.port());
    s.WriteText("THREE\r\n");
    EXPECT_EQ(s.ReadLine(5000), "one");
    // The answer's three lines arrive together, so the first ReadLine already buffers the other
    // two; the count must stand still while they are taken out.
    const int readsForFirst = reads;
    EXPECT_EQ(s.ReadLine(5000), "two");
    EXPECT_EQ(s.ReadLine(5000), "three");
    EXPECT_EQ(reads, readsForFirst);
    // With the buffer used up, the next call has to wait on the network and runs into its 300 ms
    // time-out, error 10060.
    EXPECT_EQ(s.ReadLine(300), "");
    EXPECT_EQ(s.LastError(), 10060);
}

TEST(SocketLayer, EveryLineEndWithConvertLineEnd) {
    LoopbackServer lines("lines");
    TKordTCPSocket s;
    s.ConvertLineEnd = true;
    s.Connect("127.0.0.1", lines.port());
    s.WriteText("MIXED\r\n");
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) got.push_back(s.ReadLine(5000));
    // A line end counted twice would put an empty string between the letters, and one not
    // recognised would join two of them.
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

TEST(SocketLayer, TooLongLineAndBlocks) {
    LoopbackServer lines("lines");
    TKordTCPSocket s;
    s.MaxLineLength = 10;
    s.Connect("127.0.0.1", lines.port());
    s.WriteText("LONG\r\n");
    EXPECT_EQ(s.ReadLine(5000), "");
    // A line longer than MaxLineLength is reported as 10055 and none of its text is returned.
    EXPECT_EQ(s.LastError(), 10055);

    // A new connection keeps the block apart from whatever is left of the long line.
    TKordTCPSocket block;
    block.Connect("127.0.0.1", lines.port());
    block.WriteText("BLOCK 300000\r\n");
    const std::string data = block.ReadExactText(300000, 5000);
    ASSERT_EQ(data.size(), 300000u);
    // The expected byte at position i is i % 251, here 54. Because 251 divides no power of two, a
    // buffer of such a size read twice would shift the value: 4096 bytes move it by 80.
    EXPECT_EQ(static_cast<unsigned char>(data[299999]), 299999 % 251);
    EXPECT_EQ(block.BytesReceived(), 300000u);
}

TEST(SocketLayer, ReadExactTimeoutPerPacketOrWhole) {
    LoopbackServer lines("lines");
    // The time-outs and the server's 2 s pause leave wide margins on every
    // side, so a loaded machine cannot turn one kind of wait into the other:
    // the data comes 2 s before the whole call's time-out, and a per-packet
    // wait ends at least 2 s after that time-out.
    for (bool perPacket : {true, false}) {
        TKordTCPSocket s;
        s.InterPacketTimeout = perPacket;
        s.Connect("127.0.0.1", lines.port());
        // The clock starts before the request: the server cannot answer
        // before it, however late this thread runs after the write.
        const auto start = std::chrono::steady_clock::now();
        s.WriteText("PARTIAL\r\n");  // 4 bytes after 2 s, then nothing
        char buffer[10];
        // On a time-out the return value is the number of bytes that did arrive, not zero.
        EXPECT_EQ(s.ReadExact(buffer, 10, 4000), 4);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(s.LastError(), 10060);
        if (perPacket) {
            // The first wait ends after 2 s with data and the second runs its full 4 s, 6 s in
            // all; 50 ms are left for timer inaccuracy.
            EXPECT_GE(ms, 5950) << "each wait has the whole timeout";
        } else {
            // Here about 4 s are expected, and the limit stays below the 6 s of the other mode.
            EXPECT_LT(ms, 5500) << "the whole call has the timeout";
        }
    }
}

TEST(SocketLayer, StopFlagCancelsTheNextTransfer) {
    LoopbackServer lines("lines");
    TKordTCPSocket s;
    s.Connect("127.0.0.1", lines.port());
    s.StopFlag = true;
    EXPECT_EQ(s.WriteBuffer("ECHO\r\n", 6), 0);
    EXPECT_EQ(s.LastError(), 10053);
    // The cancelled transfer clears the flag itself, so the flag stops one transfer and the
    // connection can be used again right after it.
    EXPECT_FALSE(s.StopFlag);
    EXPECT_EQ(s.BytesSent(), 0u);
    s.WriteText("ECHO\r\nping\r\n");
    EXPECT_EQ(s.ReadLine(5000), "ping");
}

TEST(SocketLayer, ListenAdoptAndDatagrams) {
    TKordTCPSocket server;
    server.BindTo("127.0.0.1", "0");
    server.StartListening();
    ASSERT_EQ(server.LastError(), 0) << server.LastErrorText();
    const std::string port = std::to_string(server.LocalPortNumber());
    TKordTCPSocket client;
    client.Connect("127.0.0.1", port);
    ASSERT_EQ(client.LastError(), 0);
    // The client has already connected, so accept finds it waiting and returns at once. The raw
    // handle goes straight to peer, which talks over it from here on.
    SOCKET accepted = SocketBinding().api.accept(server.Handle(), nullptr, nullptr);
    TKordTCPSocket peer;
    EXPECT_FALSE(peer.AdoptHandle(accepted));  // an IPv4 peer
    EXPECT_EQ(peer.RemotePortNumber(), client.LocalPortNumber());
    client.WriteSizedText("sized");
    EXPECT_EQ(peer.ReadSizedText(5000), "sized");
    // Four different bytes with the top bit set would reveal a wrong byte order or a sign lost on
    // the way.
    client.WriteInt32(0xA1B2C3D4);
    EXPECT_EQ(peer.ReadInt32(5000), 0xA1B2C3D4u);

    TKordUDPSocket receiver;
    receiver.BindTo("127.0.0.1", "0");
    TKordUDPSocket sender;
    sender.Connect("127.0.0.1", std::to_string(receiver.LocalPortNumber()));
    EXPECT_EQ(sender.WriteDatagram("datagram", 8), 8);
    char buffer[64] = {};
    // ReadDatagram takes no time-out, so this wait is what limits the test to five seconds if the
    // datagram does not come.
    ASSERT_TRUE(receiver.WaitReadable(5000));
    EXPECT_EQ(receiver.ReadDatagram(buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "datagram");
}

TEST(SocketLayer, ThroughSocksProxies) {
    LoopbackServer http("http");
    struct row {
        const char* mode;
        TSocksType type;
        const char* user;
        bool resolver;
    } rows[] = {
        {"socks5", ST_Socks5, "", true},  {"socks5", ST_Socks5, "", false},
        {"socks5-auth", ST_Socks5, "u", true}, {"socks4", ST_Socks4, "", true},
        {"socks4", ST_Socks4, "", false},
    };
    // A proxy and a socket are made anew for each row, while the one HTTP server serves them all.
    // Both settings of SocksResolver must reach it by the name localhost.
    for (const auto& r : rows) {
        LoopbackServer proxy(r.mode);
        TKordTCPSocket s;
        s.SocksIP = "127.0.0.1";
        s.SocksPort = proxy.port();
        s.SocksType = r.type;
        s.SocksUsername = r.user;
        s.SocksPassword = "p";
        s.SocksResolver = r.resolver;
        s.SocksTimeout = 5000;
        s.Connect("localhost", http.port());
        ASSERT_EQ(s.LastError(), 0) << r.mode << " " << s.LastErrorText();
        EXPECT_TRUE(s.UsingSocks());
        // The remote address is the target as it was passed to Connect, not the address of the
        // proxy.
        EXPECT_EQ(s.RemoteAddressText(), "localhost");
        EXPECT_EQ(fetch_hello(s), "HTTP/1.0 200 OK|hello from python\n") << r.mode;
    }
}

TEST(SocketLayer, DatagramsThroughASocks5Relay) {
    LoopbackServer proxy("socks5");
    TKordUDPSocket target;
    target.BindTo("127.0.0.1", "0");
    TKordUDPSocket client;
    client.SocksIP = "127.0.0.1";
    client.SocksPort = proxy.port();
    client.SocksTimeout = 5000;
    client.Connect("127.0.0.1", std::to_string(target.LocalPortNumber()));
    // The SOCKS5 header for an IPv4 target takes 10 bytes: 2 reserved, 1 fragment number, 1
    // address type, 4 address and 2 port. The return value counts them along with the 4 bytes of
    // text.
    EXPECT_EQ(client.WriteDatagram("ping", 4), 4 + 10) << client.LastErrorText();  // with the relay header
    char buffer[64] = {};
    ASSERT_TRUE(target.WaitReadable(5000));
    // The relay has removed the header. target was not connected to anyone, so this read also
    // supplies the address its answer goes to.
    ASSERT_EQ(target.ReadDatagram(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    // The answer goes back to the relay, which hands it on with its header.
    EXPECT_EQ(target.WriteDatagram("pong!", 5), 5);
    ASSERT_TRUE(client.WaitReadable(5000));
    // The header is taken off before the data is handed over, so the count is 5 and not 15.
    EXPECT_EQ(client.ReadDatagram(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "pong!");
    EXPECT_EQ(client.RemotePortNumber(), target.LocalPortNumber());  // the sender named in the header
}

TEST(SocketLayer, SocksProxiesThatRefuseOrBabble) {
    for (const char* mode : {"socks5-refuse", "socks5-auth", "garbage"}) {
        LoopbackServer proxy(mode);
        TKordTCPSocket s;
        s.SocksIP = "127.0.0.1";
        s.SocksPort = proxy.port();
        // Only the mode that asks for a login gets a user name, and it differs from the "u"
        // accepted in the test above.
        s.SocksUsername = std::string(mode) == "socks5-auth" ? "wrong" : "";
        s.SocksTimeout = 3000;
        s.Connect("localhost", "80");
        // Refusal, failed login and unreadable answers all end in the same code, 10091, so a
        // caller can tell a proxy failure from a refused target (10061).
        EXPECT_EQ(s.LastError(), 10091) << mode;
        EXPECT_FALSE(s.UsingSocks()) << mode;
    }
}

TEST(SocketLayer, ThroughHttpTunnels) {
    LoopbackServer http("http");
    for (const char* mode : {"connect", "connect-auth"}) {
        LoopbackServer proxy(mode);
        TKordTCPSocket s;
        s.HTTPTunnelIP = "127.0.0.1";
        s.HTTPTunnelPort = proxy.port();
        s.HTTPTunnelUser = "u";
        s.HTTPTunnelPass = "p";
        s.Connect("localhost", http.port());
        ASSERT_EQ(s.LastError(), 0) << mode << " " << s.LastErrorText();
        EXPECT_TRUE(s.HTTPTunnel());
        // Through the tunnel the socket reports the port of the target, not that of the proxy it
        // is really connected to.
        EXPECT_EQ(s.RemotePortNumber(), std::stoi(http.port()));
        EXPECT_EQ(fetch_hello(s), "HTTP/1.0 200 OK|hello from python\n") << mode;
    }
    for (const char* mode : {"connect-407", "garbage"}) {
        LoopbackServer proxy(mode);
        TKordTCPSocket s;
        s.HTTPTunnelIP = "127.0.0.1";
        s.HTTPTunnelPort = proxy.port();
        s.HTTPTunnelTimeout = 3000;
        const auto start = std::chrono::steady_clock::now();
        s.Connect("localhost", http.port());
        EXPECT_NE(s.LastError(), 0) << mode;
        // Only the clear refusal, HTTP status 407, has a fixed code; for garbage any error will
        // do.
        if (std::string(mode) == "connect-407") {
            EXPECT_EQ(s.LastError(), 10091);
        }
        EXPECT_FALSE(s.HTTPTunnel()) << mode;
        // One second above HTTPTunnelTimeout: a proxy that sends no usable answer must not hold
        // Connect much longer than the time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << mode;
    }
}

TEST(SocketLayer, NoTlsAndQuietDestruction) {
    // Declared outside the block so that it outlives the socket, whose destructor still calls the
    // hook.
    std::vector<THookSocketReason> reasons;
    {
        TKordTCPSocket s;
        s.OnStatus = [&](TKordSocket&, THookSocketReason r, const std::string&) { reasons.push_back(r); };
        EXPECT_EQ(s.TLS().LibraryVersion(), "Without TLS support");
        EXPECT_EQ(s.TLS().LibraryName(), "tls_none");
        EXPECT_FALSE(s.TLS().StartClient());
        EXPECT_EQ(s.TLS().LastError(), -1);
        EXPECT_EQ(s.TLS().LastErrorText(), "TLS is not implemented!");
        EXPECT_EQ(s.TLS().TlsRead(nullptr, 0), -1);
        EXPECT_EQ(s.TLS().VerifyResult(), 1);
        EXPECT_FALSE(s.TLS().Active());
    }
    // The one report comes from the destruction, even though the socket was not connected; the
    // failed TLS calls add none.
    EXPECT_EQ(reasons, std::vector<THookSocketReason>{HR_SocketClose});
}

}  // namespace
