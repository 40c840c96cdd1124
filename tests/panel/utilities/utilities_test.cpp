/*
 * Checks the panel's helpers for ports, proxies and system folders directly, and the same kind of
 * settings once more through the main form. The plain tests call the free functions with fixed
 * inputs or a socket of their own. The form tests write settings into their own copy of the
 * settings database and then look at what the form makes of them. winsock2.h has to stand before
 * windows.h, which can otherwise bring in the older winsock.h with clashing declarations.
 */
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "panel/core/crypto/stored_password.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/utilities/port_probe.h"
#include "panel/core/utilities/proxy_choice.h"
#include "panel/core/utilities/system_queries.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/support/test_support.h"

namespace {

using panel::ProxyChoice;
using panel::ProxyMode;

TEST(PortProbe, AnswersOnlyWhereSomethingListens) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    // The port stays 0 from the initialiser, so bind lets the system pick a free one; getsockname
    // reads the choice back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(s, 4), 0);
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);

    // No accept is needed: the system completes the connections itself and keeps them in the
    // backlog of 4.
    EXPECT_TRUE(panel::IsPortOpened("127.0.0.1", port));
    EXPECT_TRUE(panel::IsPortOpened("localhost", port));
    EXPECT_FALSE(panel::IsPortOpened("", port));
    // Names under .invalid are reserved and never resolve, so this covers a failed look-up.
    EXPECT_FALSE(panel::IsPortOpened("no-such-host.invalid", port));
    closesocket(s);
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(panel::IsPortOpened("127.0.0.1", paneltest::FreePort()));
    EXPECT_LT(GetTickCount64() - start, 3000u);  // refused at once, no time-out
}

// Only "1" uses the host and port, joined as "host:port", and "0" means no proxy. The empty text
// and the unknown "2" fall back to the system's choice, as "default" does, and ignore the host and
// port passed along.
TEST(ProxyChoice, FromTheThreeSettings) {
    struct Case { const wchar_t* proxy; ProxyChoice expected; };
    const Case cases[] = {
        {L"0", {ProxyMode::None, L""}},
        {L"1", {ProxyMode::Manual, L"proxy.example:3128"}},
        {L"default", {ProxyMode::System, L""}},
        {L"", {ProxyMode::System, L""}},
        {L"2", {ProxyMode::System, L""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel::ProxyChoiceFromSettings(c.proxy, L"proxy.example", L"3128"), c.expected)
            << formkit::narrow(c.proxy);
}

TEST(SystemQueries, NumericTextAndFolders) {
    // The empty text counts as numeric, so a caller that needs a number must check for it
    // separately. Signs, points and blanks are refused.
    const std::pair<const wchar_t*, bool> numeric[] = {
        {L"", true}, {L"80", true}, {L"0123456789", true}, {L"8 0", false}, {L"-1", false}, {L"1.5", false}, {L"x", false}};
    for (const auto& [text, expected] : numeric) EXPECT_EQ(panel::IsNumericText(text), expected) << formkit::narrow(text);
    // The two folders differ in form: the temporary one ends in a backslash, the system one does
    // not, so a separator is added before kernel32.dll below.
    EXPECT_EQ(panel::TempDirectory().back(), L'\\');
    std::wstring sys = panel::SystemDirectory();
    // back() on an empty string is undefined, hence an assertion first.
    ASSERT_FALSE(sys.empty());
    EXPECT_NE(sys.back(), L'\\');
    EXPECT_NE(GetFileAttributesW((sys + L"\\kernel32.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_GE(panel::ProcessorCount(), 1u);
}

// Each test gets a scratch folder with a fresh settings database, so changed settings do not reach
// the next test. form_ is declared after dir_ and is therefore destroyed before it.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        form_ = std::make_unique<TForm1>(paneltest::app(), paneltest::wide(dir_.path()) + L"\\");
    }
    testsupport::ScratchDir dir_{"panel"};
    std::unique_ptr<TForm1> form_;
};

// The passphrase is an installation setting whose default keeps existing
// stored passwords readable.
TEST_F(MainWindow, StoredPasswordsUseTheConfiguredPassphrase) {
    std::string stored = form_->EncryptString("s3cret");
    // The comparison works because encryption is repeatable: the same passphrase and text give the
    // same stored text.
    EXPECT_EQ(stored, panel::EncryptStoredPassword(panel::kDefaultPasswordPassphrase, "s3cret"));
    EXPECT_EQ(form_->DecryptString(stored), "s3cret");
    // The new passphrase counts from the next call on the same form. Text stored under the old one
    // is not converted and no longer decrypts to its password.
    form_->UpdateSetting(L"general", L"cipher_passphrase", L"another one");
    EXPECT_EQ(form_->EncryptString("s3cret"), panel::EncryptStoredPassword("another one", "s3cret"));
    EXPECT_NE(form_->DecryptString(stored), "s3cret");
    // Text that cannot be decoded gives an empty string instead of an exception.
    EXPECT_EQ(form_->DecryptString("%%% not base64"), "");
    EXPECT_EQ(form_->EncryptString(""), "");
}

TEST_F(MainWindow, SetProxyAppliesTheSettingsToTheDownloaders) {
    form_->UpdateSetting(L"general", L"proxy", L"1");
    form_->UpdateSetting(L"general", L"proxyhost", L"cache.local");
    form_->UpdateSetting(L"general", L"proxyport", L"8080");
    form_->SetProxy();
    EXPECT_EQ(form_->DownloaderProxy(), (ProxyChoice{ProxyMode::Manual, L"cache.local:8080"}));
    // The host and port settings still hold cache.local and 8080; the mode has to win over them.
    form_->UpdateSetting(L"general", L"proxy", L"default");
    form_->SetProxy();
    EXPECT_EQ(form_->DownloaderProxy().mode, ProxyMode::System);
}

// Where the firewall objects exist the entry is added; where they do not,
// the failure is written to the log and the caller carries on.
TEST_F(MainWindow, FirewallFailureIsReportedNotThrown) {
    const std::wstring before = form_->Memo1.text();
    bool ok = false;
    EXPECT_NO_THROW(ok = form_->addApplicationToFirewall(L"Apache", L"C:\\panel\\Apache2\\bin\\httpd.exe"));
    if (ok)
        EXPECT_EQ(form_->Memo1.text(), before);
    else
        EXPECT_NE(form_->Memo1.text().find(L"Firewall: Apache:"), std::wstring::npos);
}

}  // namespace
