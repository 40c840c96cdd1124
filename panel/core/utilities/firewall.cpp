/*
 * Enters a program in the Windows firewall's list of authorised applications through COM.
 * AddApplicationToFirewall passes the request to a replacement handler if one is set; otherwise it
 * prepares COM for the thread and calls add(). There the first step that fails ends the work, and
 * failure() turns its HRESULT into the error text of the result.
 */
#include "panel/core/utilities/firewall.h"

#include <windows.h>
#include <netfw.h>
#include <objbase.h>

#include <cstdio>
#include <utility>

#include "panel/core/com/com_handles.h"

namespace panel {
namespace {

// Sixteen characters hold "0x", eight digits and the terminator. Access denied while adding, for
// example, reads "Adding the application failed (0x80070005)".
FirewallResult failure(const wchar_t* step, HRESULT hr) {
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return {false, std::wstring(step) + L" failed (" + code + L")"};
}

// The entry is filled in completely before apps->Add, the one step that changes the policy, so a
// failure on the way leaves the firewall as it was.
FirewallResult add(const std::wstring& entry_name, const std::wstring& executable) {
    CLSID mgr_class, app_class;
    HRESULT hr = CLSIDFromProgID(L"HNetCfg.FwMgr", &mgr_class);
    if (FAILED(hr)) return failure(L"Finding HNetCfg.FwMgr", hr);
    hr = CLSIDFromProgID(L"HNetCfg.FwAuthorizedApplication", &app_class);
    if (FAILED(hr)) return failure(L"Finding HNetCfg.FwAuthorizedApplication", hr);

    ComRef<INetFwMgr> mgr;
    ComRef<INetFwPolicy> policy;
    ComRef<INetFwProfile> profile;
    ComRef<INetFwAuthorizedApplications> apps;
    ComRef<INetFwAuthorizedApplication> app;
    if (FAILED(hr = CoCreateInstance(mgr_class, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                     reinterpret_cast<void**>(mgr.out()))))
        return failure(L"Creating HNetCfg.FwMgr", hr);
    if (FAILED(hr = mgr->get_LocalPolicy(policy.out()))) return failure(L"Reading the local policy", hr);
    if (FAILED(hr = policy->get_CurrentProfile(profile.out()))) return failure(L"Reading the current profile", hr);
    if (FAILED(hr = CoCreateInstance(app_class, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwAuthorizedApplication),
                                     reinterpret_cast<void**>(app.out()))))
        return failure(L"Creating HNetCfg.FwAuthorizedApplication", hr);
    Bstr path(executable), name(entry_name);
    if (FAILED(hr = app->put_ProcessImageFileName(path.b))) return failure(L"Setting the program", hr);
    if (FAILED(hr = app->put_Name(name.b))) return failure(L"Setting the name", hr);
    if (FAILED(hr = app->put_Scope(NET_FW_SCOPE_ALL))) return failure(L"Setting the scope", hr);
    if (FAILED(hr = app->put_IpVersion(NET_FW_IP_VERSION_ANY))) return failure(L"Setting the IP version", hr);
    if (FAILED(hr = app->put_Enabled(VARIANT_TRUE))) return failure(L"Enabling the entry", hr);
    if (FAILED(hr = profile->get_AuthorizedApplications(apps.out())))
        return failure(L"Reading the authorised applications", hr);
    if (FAILED(hr = apps->Add(app.p))) return failure(L"Adding the application", hr);
    return {true, {}};
}

// A static inside the function is built on first use, so the handler can be set or asked for even
// while other static objects are being initialised.
FirewallHandler& firewall_handler() {
    static FirewallHandler handler;
    return handler;
}

}  // namespace

FirewallHandler SetFirewallHandler(FirewallHandler handler) {
    return std::exchange(firewall_handler(), std::move(handler));
}

FirewallResult AddApplicationToFirewall(const std::wstring& entry_name, const std::wstring& executable) {
    if (firewall_handler()) return firewall_handler()(entry_name, executable);
    // The call fails with RPC_E_CHANGED_MODE when the thread already uses COM in another mode. COM
    // is usable then too, so the result is not treated as an error.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    FirewallResult result = add(entry_name, executable);
    // Only a successful initialisation, S_FALSE included, must be balanced. The COM references are
    // local to add() and so have ended before this call.
    if (SUCCEEDED(init)) CoUninitialize();
    return result;
}

}  // namespace panel
