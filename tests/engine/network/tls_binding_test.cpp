// TLS through cl32.dll against Debian's openssl on loopback: the client
// checks the certificate chain and name (or a pinned fingerprint), reports
// what `openssl x509` says of the peer's certificate, and a key made and
// stored by the core serves a session that `openssl s_client` accepts.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "mailcore/engine/network/cryptlib_api.h"
#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/network/winsock_library.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/core_state.h"
#include "tests/engine/network/linux_helper.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of the build tree (on drive Z:, which Wine maps to "/"), so that
// the Linux programs reach it too.
struct SharedFolder {
    // Declared first because members are initialised in this order and both paths below are built
    // from it; moving it down would build them from an empty name.
    std::string name = nettest::scratch_name("tls");
    std::string win = std::string(PORT_DIR_WIN) + "\\" + name;
    std::string linux_path = std::string(PORT_DIR_UNIX) + "/" + name;
    SharedFolder() { CreateDirectoryA(win.c_str(), nullptr); }
    ~SharedFolder() { testsupport::remove_tree(win); }
    std::string file(const std::string& leaf) const { return win + "\\" + leaf; }
    std::string unix_file(const std::string& leaf) const { return linux_path + "/" + leaf; }
};

// openssl s_server -rev with a fresh self-signed certificate.
struct OpensslServer {
    // Constructed before the script is started and destroyed after the destructor body has run, so
    // the folder exists for as long as the server is meant to use it.
    SharedFolder folder;
    std::string port_file;
    std::map<std::string, std::string> facts;  // of openssl x509
    // Stays 0 when python3 could not be started or no port was published in time, so the tests
    // assert that it is above 0 before they use anything else here.
    int port = 0;

    // The script gets the Linux form of both paths, and this program reads the same files through
    // their Windows form. The port file doubles as the ready signal: wait_for_content polls it up
    // to 600 times at 100 ms, about a minute, and x509.txt is then read once without waiting. The
    // script therefore has to finish its other files before it publishes the port.
    OpensslServer() {
        std::string name = nettest::scratch_name("tls-port") + ".txt";
        port_file = std::string(PORT_DIR_WIN) + "\\" + name;
        if (!nettest::start_python(TLS_REFEREE_SCRIPT, "server " + folder.linux_path + " " + PORT_DIR_UNIX +
                                                          "/" + name))
            return;
        std::string text = nettest::wait_for_content(port_file);
        if (text.empty()) return;
        port = std::stoi(text);
        std::istringstream lines(testsupport::read_file(folder.file("x509.txt")));
        for (std::string line; std::getline(lines, line);) {
            // Cut at the first equals sign, as a value may hold more of them: "subject=CN =
            // localhost" gives the key "subject" and the value "CN = localhost". Lines without one
            // are skipped.
            size_t eq = line.find('=');
            if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    // Removing the port file tells the server to stop. This body runs before the folder member is
    // destroyed, so the signal goes out before the certificate's folder is removed.
    ~OpensslServer() { DeleteFileA(port_file.c_str()); }
    std::string certificate() const { return testsupport::read_file(folder.file("cert.pem")); }
};

// "CN = localhost, O = Vantora Test" and "CN=localhost, O=Vantora Test" alike.
std::string plain_name(std::string text) {
    // Each replacement takes three characters and puts back one, which can't form a new " = " out
    // of itself, so the loop ends once the last one is gone.
    for (size_t at; (at = text.find(" = ")) != std::string::npos;) text.replace(at, 3, "=");
    return text;
}

// Winsock and cl32.dll are loaded once for the whole suite and shared by its tests, while each
// test has its own log folder and makes its own connections. A test that unloads the library must
// load it again before it ends.
class TlsBinding : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"tlslog"};
    static void SetUpTestSuite() {
        char path[MAX_PATH];
        // A null module asks for the path of the running program; the next line cuts it at the
        // last backslash, which leaves the folder without a trailing one.
        GetModuleFileNameA(nullptr, path, sizeof path);
        *std::strrchr(path, '\\') = '\0';
        set_program_directory(path);  // cl32.dll ships beside the programs
        // Bit 0 of these flags would make tcp_init and tcp_start return 0, so they are cleared
        // before the calls. The program directory is also set before load_cryptlib, since the DLL
        // lies there.
        core_state().environment_flags = 0;
        ASSERT_EQ(tcp_init(), 1);
        ASSERT_EQ(tcp_start(), 1);
        ASSERT_EQ(load_cryptlib(), 1);
    }
    // Undone in the opposite order of the set-up: the TLS library goes first, while the TCP layer
    // is still running.
    static void TearDownTestSuite() {
        unload_cryptlib();
        tcp_stop(1);
    }
    // The time-out is in milliseconds, so reads and connects get 20 seconds. The caller has to
    // free the connection, as TCP_FREE_ON_CLOSE is not among its flags.
    tcp_connection* connection() {
        tcp_connection* c = tcp_new_connection(0, 0, 20000);
        set_connection_log(c, dir.file("session.log").c_str(), 1);
        return c;
    }
    std::string log() const { return testsupport::read_file(dir.file("session.log")); }
    // Returns void because the ASSERT macros need it. A failed one leaves just this function, and
    // the calling test goes on to fail at its own connect.
    static void trust(const std::string& pem) {
        // GetModuleHandleA finds a module that is already loaded and takes no reference to it, so
        // this works only between load_cryptlib and unload_cryptlib.
        HMODULE cl32 = GetModuleHandleA("cl32.dll");
        auto import_cert = reinterpret_cast<crypt_import_cert_fn>(
            reinterpret_cast<void*>(GetProcAddress(cl32, "cryptImportCert")));
        auto set_attribute = reinterpret_cast<crypt_set_attribute_fn>(
            reinterpret_cast<void*>(GetProcAddress(cl32, "cryptSetAttribute")));
        int certificate = 0;
        ASSERT_EQ(import_cert(pem.data(), static_cast<int>(pem.size()), CRYPT_UNUSED, &certificate), CRYPT_OK);
        ASSERT_EQ(set_attribute(certificate, CRYPT_CERTINFO_TRUSTED_IMPLICIT, 1), CRYPT_OK);
    }
    // The server sends each line back reversed with the line feed still last: "hello\n" returns as
    // "olleh\n". A read that fails or meets the end gives an empty string, so the caller's
    // comparison fails instead of reading an unset buffer.
    static std::string exchange(tcp_connection* c, const char* line) {
        tcp_write_text(c, line);
        char answer[256];
        int n = tcp_read_line(c, answer, sizeof answer);
        return std::string(answer, n > 0 ? static_cast<size_t>(n) : 0);
    }
};

TEST_F(TlsBinding, UntrustedCertificateAndWrongHostNameFailWithTheirLine) {
    OpensslServer server;
    ASSERT_GT(server.port, 0);
    tcp_connection* c = connection();
    EXPECT_EQ(tcp_connect_tls("localhost", server.port, 0, c, nullptr, 0), static_cast<SOCKET>(-1));
    EXPECT_EQ(tcp_error_code(), TCP_SOCKET_OR_TLS);
    // A failed handshake must not leave the connection marked as encrypted, or later code would
    // take it for a protected one.
    EXPECT_FALSE(c->flags & TCP_SECURE);
    EXPECT_TRUE(contains(log(), "22: Error -26 activating SSL session (locus 6001")) << log();

    // Trusted now, but the name asked for is not the certificate's.
    trust(server.certificate());
    // Both attempts log the same error number. Without a fresh log the line of the first attempt
    // would satisfy the check meant for the second.
    DeleteFileA(dir.file("session.log").c_str());
    EXPECT_EQ(tcp_connect_tls("127.0.0.1", server.port, 0, c, nullptr, 0), static_cast<SOCKET>(-1));
    EXPECT_EQ(tcp_error_code(), TCP_SOCKET_OR_TLS);
    EXPECT_TRUE(contains(log(), "22: Error -26 activating SSL session")) << log();
    EXPECT_TRUE(contains(log(), "CN")) << log();
    tcp_free_connection(c);
}

TEST_F(TlsBinding, TrustedSessionReportsWhatOpensslSaysOfThePeer) {
    OpensslServer server;
    ASSERT_GT(server.port, 0);
    trust(server.certificate());
    tcp_connection* c = connection();
    ASSERT_NE(tcp_connect_tls("localhost", server.port, 0, c, nullptr, 0), static_cast<SOCKET>(-1)) << log();
    EXPECT_TRUE(c->flags & TCP_SECURE);
    EXPECT_EQ(exchange(c, "hello\n"), "olleh\n");

    char description[128];
    ASSERT_EQ(describe_tls_session(c->tls_session, description, sizeof description), 1);
    // regex_match has to cover the whole text, so nothing may stand before or after it; "AES, GCM
    // mode, keysize 128 bits" would pass.
    EXPECT_TRUE(std::regex_match(description, std::regex("(AES|CHACHA20), [A-Z0-9]+ mode, keysize (128|256) bits")))
        << description;
    tls_peer_summary peer;
    ASSERT_EQ(get_peer_certificate_info(c->tls_session, TLS_PEER_SUBJECT | TLS_PEER_VALIDITY | TLS_PEER_FINGERPRINT,
                                        &peer),
              1);
    // Looking up a missing fact yields an empty string, so an incomplete x509.txt makes these
    // comparisons fail rather than pass unnoticed.
    EXPECT_EQ(std::string(peer.fingerprint), server.facts["fingerprint"]);
    EXPECT_EQ(plain_name(peer.subject), plain_name(server.facts["subject"]));
    EXPECT_EQ(std::to_string(peer.valid_from), server.facts["not_before"]);
    EXPECT_EQ(std::to_string(peer.valid_to), server.facts["not_after"]);

    // The fingerprint check: stored when empty, then compared.
    char pin[kTcpFingerprintText] = "";
    // Three results are told apart: 2 when the empty buffer was filled with the peer's
    // fingerprint, 1 for a match and 0 for a difference. The buffer must be writable and hold a
    // full fingerprint, because the first case writes to it.
    EXPECT_EQ(check_peer_fingerprint(c->tls_session, pin), 2);
    EXPECT_EQ(std::string(pin), server.facts["fingerprint"]);
    EXPECT_EQ(check_peer_fingerprint(c->tls_session, pin), 1);
    // A pin may be typed in either case, so the same digits in lower case have to match as well.
    std::string lower = pin;
    for (char& ch : lower) ch = static_cast<char>(tolower(ch));
    EXPECT_EQ(check_peer_fingerprint(c->tls_session, lower.data()), 1);
    // 40 hexadecimal digits, the text of a 20-byte fingerprint; with the terminator the array
    // needs room for 41 characters.
    char other[kTcpFingerprintText] = "00112233445566778899AABBCCDDEEFF00112233";
    EXPECT_EQ(check_peer_fingerprint(c->tls_session, other), 0);

    std::string text = log();
    EXPECT_TRUE(contains(text, std::string("[*] SSL/TLS session established: ") + description)) << text;
    EXPECT_TRUE(contains(text, "[*] Certificate user is " + std::string(peer.subject))) << text;
    EXPECT_TRUE(contains(text, "[*] Certificate fingerprint is " + server.facts["fingerprint"])) << text;
    EXPECT_TRUE(contains(text, "[*] Certificate is valid from ")) << text;
    EXPECT_EQ(tcp_close(c), 0);
    tcp_free_connection(c);
}

TEST_F(TlsBinding, PinnedFingerprintReplacesTheChainCheck) {
    OpensslServer server;  // a certificate nobody trusts
    ASSERT_GT(server.port, 0);
    tcp_connection* c = connection();
    tcp_set_peer_fingerprint(c, server.facts["fingerprint"].c_str());
    ASSERT_NE(tcp_connect_tls("127.0.0.1", server.port, 0, c, nullptr, 0), static_cast<SOCKET>(-1)) << log();
    EXPECT_EQ(exchange(c, "pinned\n"), "dennip\n");
    // Closes the session but keeps the record, which the next two connects use again with other
    // pins.
    tcp_close(c);

    tcp_set_peer_fingerprint(c, "00112233445566778899AABBCCDDEEFF00112233");
    EXPECT_EQ(tcp_connect_tls("127.0.0.1", server.port, 0, c, nullptr, 0), static_cast<SOCKET>(-1));
    EXPECT_TRUE(contains(log(), "peer fingerprint differs from the pinned one")) << log();

    // An empty pin takes the first peer's fingerprint.
    tcp_set_peer_fingerprint(c, "");
    ASSERT_NE(tcp_connect_tls("127.0.0.1", server.port, 0, c, nullptr, 0), static_cast<SOCKET>(-1)) << log();
    // The fingerprint learned is kept in the connection itself, so a later connect with the same
    // record would be held to it.
    EXPECT_EQ(std::string(c->pinned_fingerprint), server.facts["fingerprint"]);
    tcp_close(c);
    tcp_free_connection(c);
}

TEST_F(TlsBinding, SelfSignedKeyRoundTripsAndServesOpensslClient) {
    std::string keyset = dir.file("server.key");
    ASSERT_EQ(create_self_signed_key(keyset.c_str(), "localhost", "Vantora, Test", "Mail", "postmaster@localhost"),
              1);
    // The private key is not in the file in clear.
    EXPECT_FALSE(contains(testsupport::read_file(keyset), "PRIVATE KEY"));
    // The password is a setting of the whole process, not of one call. It has to go back to null,
    // under which the key was created, before the key can be opened, and so that later tests don't
    // inherit the wrong one.
    set_keyset_password("not the password");
    EXPECT_EQ(load_key_from_keyset(keyset.c_str()), nullptr);
    set_keyset_password(nullptr);
    tls_key_record* key = load_key_from_keyset(keyset.c_str());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::string(key->keyset_path), keyset);

    // The certificate, for s_client to check against.
    HMODULE cl32 = GetModuleHandleA("cl32.dll");
    auto get_string = reinterpret_cast<crypt_get_attribute_string_fn>(
        reinterpret_cast<void*>(GetProcAddress(cl32, "cryptGetAttributeString")));
    char subject[256];
    int length = sizeof subject;
    ASSERT_EQ(get_string(key->certificate, CRYPT_CERTINFO_DN, subject, &length), CRYPT_OK);
    // The text is taken by its returned length, not up to a terminator. The comma inside the
    // organisation's name must come back escaped, as a bare one would read as the start of the
    // next name part.
    EXPECT_EQ(std::string(subject, static_cast<size_t>(length)),
              "CN=localhost, O=Vantora\\, Test, OU=Mail, emailAddress=postmaster@localhost");

    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the client script does, so its connect finds the port open however
    // fast it is.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    listen(listener, 1);

    // s_client trusts exactly the certificate of the keyset (its DER is the
    // keyset file's certificate line, in hexadecimal).
    std::string file = testsupport::read_file(keyset);
    // 13 is the length of "certificate: " with its space, so the position lands on the first
    // hexadecimal digit; the line ends at the carriage return.
    size_t at = file.find("certificate: ") + 13;
    std::string hex = file.substr(at, file.find('\r', at) - at);
    std::string der;
    // Two digits make one byte: "30" becomes 0x30, which is 48. The bound i + 1 keeps a single
    // digit left at the end from being read as a pair.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) der.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    SharedFolder shared;
    testsupport::write_file(shared.file("server.der"), der);
    std::string out_name = nettest::scratch_name("s_client") + ".txt";
    std::string out_win = std::string(PORT_DIR_WIN) + "\\" + out_name;
    ASSERT_TRUE(nettest::start_python(TLS_REFEREE_SCRIPT, "client " + std::to_string(ntohs(address.sin_port)) + " " +
                                                              shared.unix_file("server.der") + " " + PORT_DIR_UNIX + "/" +
                                                              out_name));
    // Winsock's fd_set is a count and an array of sockets, filled by hand here, and its select
    // ignores the first argument. Waiting at most 60 seconds here means that a client that never
    // comes fails the test instead of blocking it in accept.
    fd_set readable;
    readable.fd_count = 1;
    readable.fd_array[0] = listener;
    timeval wait{60, 0};
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
    SOCKET accepted = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(accepted, INVALID_SOCKET);

    tcp_connection* c = connection();
    // From here the socket belongs to the connection and is closed through tcp_close, not by the
    // test.
    tcp_set_socket(c, accepted);
    ASSERT_EQ(tcp_start_tls(c, key, nullptr, TLS_SERVER), 1) << log();
    char line[64];
    ASSERT_GT(tcp_read_line(c, line, sizeof line), 0) << log();
    // Compared as a C string, so this also relies on tcp_read_line putting a terminator after the
    // line.
    EXPECT_STREQ(line, "ping\n");
    EXPECT_EQ(tcp_write_text(c, "pong\n"), 5);
    EXPECT_EQ(tcp_close(c), 0);
    tcp_free_connection(c);
    // Freed only after the session that was started with this key has been closed.
    free_key_record(key);

    // Polled because the client is a separate process that may still be finishing. Return code 0
    // in its output means that s_client accepted the certificate, and "pong" that data also
    // reached it from this side.
    std::string output = nettest::wait_for_content(out_win);
    DeleteFileA(out_win.c_str());
    EXPECT_TRUE(contains(output, "Verify return code: 0 (ok)")) << output;
    EXPECT_TRUE(contains(output, "pong")) << output;
}

TEST_F(TlsBinding, WithoutTheLibraryNoSessionStarts) {
    // The checks up to the reload are all EXPECTs, which don't leave the test when they fail. The
    // library is thus loaded again for the tests that follow and for the suite's own unloading.
    unload_cryptlib();
    tcp_connection* c = connection();
    EXPECT_EQ(tcp_start_tls(c, nullptr, "localhost", 0), 0);
    EXPECT_EQ(tcp_error_code(), TCP_SOCKET_OR_TLS);
    EXPECT_TRUE(contains(log(), "20: Error -11 creating CryptLib session.")) << log();
    tcp_free_connection(c);
    ASSERT_EQ(load_cryptlib(), 1);
}

}  // namespace
