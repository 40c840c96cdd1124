/*
 * Implements the table of account and policy operations with the Windows API, turning each outcome
 * into a Win32 error code, or an empty string for a missing display name. Names go to the LSA
 * calls as counted strings that borrow the caller's text. SIDs travel as byte vectors trimmed to
 * their real length, so they stay valid after the system's buffers are gone. A policy handle from
 * a successful open serves the right-changing and enumerating entries until it is closed.
 */
#include "tools/grant/lsa_operations.h"

#include <ntsecapi.h>

#include <cwchar>

namespace {

// LSA names are counted strings that do not own their text.
LSA_UNICODE_STRING lsa_string(const wchar_t* text) {
    // Both lengths are in bytes, and Length leaves out the terminator: a name of 3 characters
    // gives Length 6 and MaximumLength 8. Null text becomes an empty string.
    LSA_UNICODE_STRING s;
    size_t chars = text ? wcslen(text) : 0;
    s.Buffer = const_cast<wchar_t*>(text ? text : L"");
    s.Length = static_cast<USHORT>(chars * sizeof(wchar_t));
    s.MaximumLength = static_cast<USHORT>(s.Length + sizeof(wchar_t));
    return s;
}

DWORD win_lookup_account_name(const wchar_t* server, const wchar_t* account, sid_bytes* sid) {
    // The vector starts at full size because the API writes into it, and shrinks to the SID's own
    // length after success. After a failure it still holds the full 512 bytes, so callers must
    // check the error first.
    sid->assign(ACCOUNT_SID_SIZE, 0);
    DWORD sid_size = ACCOUNT_SID_SIZE;
    wchar_t domain[ACCOUNT_DOMAIN_CHARS];
    DWORD domain_chars = ACCOUNT_DOMAIN_CHARS;
    SID_NAME_USE use;
    if (!LookupAccountNameW(server, account, sid->data(), &sid_size, domain, &domain_chars, &use)) {
        return GetLastError();
    }
    sid->resize(GetLengthSid(sid->data()));
    return 0;
}

// The outputs are assigned only after the lookup succeeds; on failure the caller's strings keep
// their old values.
DWORD win_lookup_account_sid(const wchar_t* server, const sid_bytes& sid, std::wstring* domain,
                             std::wstring* name) {
    wchar_t domain_buf[ACCOUNT_DOMAIN_CHARS];
    wchar_t name_buf[ACCOUNT_DOMAIN_CHARS];
    DWORD domain_chars = ACCOUNT_DOMAIN_CHARS;
    DWORD name_chars = ACCOUNT_DOMAIN_CHARS;
    SID_NAME_USE use;
    if (!LookupAccountSidW(server, const_cast<BYTE*>(sid.data()), name_buf, &name_chars, domain_buf,
                           &domain_chars, &use)) {
        return GetLastError();
    }
    *domain = domain_buf;
    *name = name_buf;
    return 0;
}

DWORD win_open_policy(const wchar_t* server, DWORD access, lsa_policy* policy) {
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_UNICODE_STRING server_name = lsa_string(server);
    LSA_HANDLE handle = nullptr;
    // A null name selects the local machine, so the counted string is passed only when a server
    // was given.
    NTSTATUS status = LsaOpenPolicy(server ? &server_name : nullptr, &attributes, access, &handle);
    *policy = handle;
    return LsaNtStatusToWinError(status);
}

DWORD win_add_account_right(lsa_policy policy, const sid_bytes& sid, const wchar_t* right) {
    LSA_UNICODE_STRING name = lsa_string(right);
    return LsaNtStatusToWinError(LsaAddAccountRights(policy, const_cast<BYTE*>(sid.data()), &name, 1));
}

DWORD win_remove_account_right(lsa_policy policy, const sid_bytes& sid, const wchar_t* right) {
    LSA_UNICODE_STRING name = lsa_string(right);
    // FALSE limits the removal to the rights in the array, here just one; TRUE would strip the
    // account of all its rights.
    return LsaNtStatusToWinError(
        LsaRemoveAccountRights(policy, const_cast<BYTE*>(sid.data()), FALSE, &name, 1));
}

DWORD win_accounts_with_right(lsa_policy policy, const wchar_t* right, std::vector<sid_bytes>* sids) {
    LSA_UNICODE_STRING name = lsa_string(right);
    void* buffer = nullptr;
    ULONG count = 0;
    NTSTATUS status = LsaEnumerateAccountsWithUserRight(policy, &name, &buffer, &count);
    DWORD error = LsaNtStatusToWinError(status);
    // Clearing first means that a failed call leaves an empty list and not the results of an
    // earlier one.
    sids->clear();
    if (error == 0 && buffer) {
        auto* entries = static_cast<LSA_ENUMERATION_INFORMATION*>(buffer);
        // Each entry's SID points into memory owned by the LSA, so its bytes are copied out before
        // that buffer is freed.
        for (ULONG i = 0; i < count; i++) {
            auto* first = static_cast<BYTE*>(entries[i].Sid);
            sids->emplace_back(first, first + GetLengthSid(entries[i].Sid));
        }
    }
    if (buffer) LsaFreeMemory(buffer);
    return error;
}

void win_close_policy(lsa_policy policy) {
    if (policy) LsaClose(policy);
}

std::wstring win_privilege_display_name(const wchar_t* server, const wchar_t* right) {
    wchar_t text[256];
    DWORD chars = 256;
    DWORD language;
    if (!LookupPrivilegeDisplayNameW(server, right, text, &chars, &language)) return L"";
    return text;
}

// The initialisers are positional, so their order must follow the members of lsa_operations.
// Swapping the two right-changing entries would still compile, since they have the same signature.
const lsa_operations windows_table = {
    win_lookup_account_name, win_lookup_account_sid,  win_open_policy,
    win_add_account_right,   win_remove_account_right, win_accounts_with_right,
    win_close_policy,        win_privilege_display_name,
};

}  // namespace

const lsa_operations* windows_lsa_operations() { return &windows_table; }
