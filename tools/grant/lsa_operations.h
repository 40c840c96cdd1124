// The account-rights tool reaches the Local Security Authority only through
// this table, so its command handling runs the same against the real policy
// interface and against a stand-in. Every entry reports a Win32 error code
// (0 = success); policy statuses are already converted with
// LsaNtStatusToWinError.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A SID as the look-up returns it; 512 bytes hold any SID.
constexpr DWORD ACCOUNT_SID_SIZE = 512;
constexpr DWORD ACCOUNT_DOMAIN_CHARS = 256;

using lsa_policy = void*;
using sid_bytes = std::vector<BYTE>;

struct lsa_operations {
    // LookupAccountNameW on server (null = this machine).
    DWORD (*lookup_account_name)(const wchar_t* server, const wchar_t* account, sid_bytes* sid);
    // LookupAccountSidW on server: the account's domain and name.
    DWORD (*lookup_account_sid)(const wchar_t* server, const sid_bytes& sid, std::wstring* domain,
                                std::wstring* name);
    // LsaOpenPolicy on server with the given access mask.
    DWORD (*open_policy)(const wchar_t* server, DWORD access, lsa_policy* policy);
    DWORD (*add_account_right)(lsa_policy policy, const sid_bytes& sid, const wchar_t* right);
    // Removes the one right; the account keeps its others.
    DWORD (*remove_account_right)(lsa_policy policy, const sid_bytes& sid, const wchar_t* right);
    DWORD (*accounts_with_right)(lsa_policy policy, const wchar_t* right, std::vector<sid_bytes>* sids);
    void (*close_policy)(lsa_policy policy);
    // The right's display name on server; empty when the system has none.
    std::wstring (*privilege_display_name)(const wchar_t* server, const wchar_t* right);
};

// The table over advapi32's LSA and account functions.
const lsa_operations* windows_lsa_operations();
