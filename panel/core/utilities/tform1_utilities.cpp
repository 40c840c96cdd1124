// The main window's shared small services: the stored-password cipher,
// random passwords, the port test, the firewall, the proxy choice and a few
// system queries.
#include <windows.h>

#include "panel/core/console/memo_lines.h"
#include "panel/core/crypto/random_password.h"
#include "panel/core/crypto/stored_password.h"
#include "panel/core/main_window/tform1_parts.h"
#include "panel/core/text/code_page.h"
#include "panel/core/utilities/firewall.h"
#include "panel/core/utilities/port_probe.h"
#include "panel/core/utilities/system_queries.h"


// The passphrase is an installation setting; without one the panel uses the
// passphrase every installation has used so far, so stored passwords stay
// readable.
static std::string password_passphrase(TForm1& form) {
    std::wstring configured = form.GetSetting(L"general", L"cipher_passphrase");
    return configured.empty() ? std::string(panel::kDefaultPasswordPassphrase) : panel::ToCodePage(configured, CP_ACP);
}

std::string TForm1::EncryptString(const std::string& plain) {
    return panel::EncryptStoredPassword(password_passphrase(*this), plain);
}

std::string TForm1::DecryptString(const std::string& stored) {
    // A text that is not Base64 gives no password rather than garbage.
    return panel::DecryptStoredPassword(password_passphrase(*this), stored).value_or(std::string());
}

std::wstring TForm1::RandPW(int length, bool with_specials) {
    std::string pw = panel::RandomPassword(length, with_specials);
    return std::wstring(pw.begin(), pw.end());
}

bool TForm1::IsPortOpened(const std::string& host, int port) { return panel::IsPortOpened(host, port); }

bool TForm1::addApplicationToFirewall(const std::wstring& entry_name, const std::wstring& executable) {
    panel::FirewallResult r = panel::AddApplicationToFirewall(entry_name, executable);
    if (!r.ok) panel::AppendMemoLine(Memo1, L"Firewall: " + entry_name + L": " + r.error);
    return r.ok;
}

void TForm1::SetProxy() {
    parts_->proxy = panel::ProxyChoiceFromSettings(GetSetting(L"general", L"proxy"), GetSetting(L"general", L"proxyhost"),
                                                   GetSetting(L"general", L"proxyport"));
}

panel::ProxyChoice TForm1::DownloaderProxy() const { return parts_->proxy; }

bool TForm1::IsNumeric(const std::wstring& text) { return panel::IsNumericText(text); }
std::wstring TForm1::GetTempDirectory() { return panel::TempDirectory(); }
unsigned TForm1::GetCPUCount() { return panel::ProcessorCount(); }
std::wstring TForm1::GetCPUName() { return panel::ProcessorName(); }
std::wstring GetSystemDir() { return panel::SystemDirectory(); }
