/*
 * Makes the changes to accounts, services and folders on the local machine and offers them as one
 * table of functions. current() holds the single table, filled from system_operations on first
 * use; CurrentAccountOperations lends it out and SetAccountOperations swaps its content. The
 * functions show no messages and do not judge their results: statuses such as "exists already" go
 * back to the caller, who decides whether to go on.
 */
#include "panel/dialogs/service_account/account_operations.h"

#include <windows.h>
#include <lm.h>
#include <sddl.h>

#include <utility>

#include "panel/dialogs/service_account/nt_file_acl.h"
#include "tools/grant/grant_command.h"
#include "tools/grant/lsa_operations.h"

namespace panel {

namespace {

DWORD add_user(const std::wstring& user, const std::wstring& password) {
    USER_INFO_1 info{};
    info.usri1_name = const_cast<wchar_t*>(user.c_str());
    info.usri1_password = const_cast<wchar_t*>(password.c_str());
    // NetUserAdd accepts no other privilege at this level, and it requires UF_SCRIPT. The password
    // must not expire, because a service whose account password has run out can no longer log on.
    info.usri1_priv = USER_PRIV_USER;
    info.usri1_flags = UF_SCRIPT | UF_DONT_EXPIRE_PASSWD;
    return NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&info), nullptr);
}

DWORD set_password(const std::wstring& user, const std::wstring& password) {
    // Level 1003 sets the password alone and does not need the old one.
    USER_INFO_1003 info{const_cast<wchar_t*>(password.c_str())};
    return NetUserSetInfo(nullptr, user.c_str(), 1003, reinterpret_cast<BYTE*>(&info), nullptr);
}

DWORD add_local_group(const std::wstring& group) {
    LOCALGROUP_INFO_0 info{const_cast<wchar_t*>(group.c_str())};
    return NetLocalGroupAdd(nullptr, 0, reinterpret_cast<BYTE*>(&info), nullptr);
}

DWORD group_members(const std::wstring& group, const std::wstring& user, bool add) {
    LOCALGROUP_MEMBERS_INFO_3 member{const_cast<wchar_t*>(user.c_str())};
    return add ? NetLocalGroupAddMembers(nullptr, group.c_str(), 3, reinterpret_cast<BYTE*>(&member), 1)
               : NetLocalGroupDelMembers(nullptr, group.c_str(), 3, reinterpret_cast<BYTE*>(&member), 1);
}

std::wstring account_name(const std::wstring& sid_text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(sid_text.c_str(), &sid)) return {};
    DWORD name_chars = 0, domain_chars = 0;
    SID_NAME_USE use;
    // The first call only reports the sizes, terminating null included; the second fills the
    // buffers and counts without it. For "Benutzer" that is 9, then 8, and the resize below drops
    // the null.
    LookupAccountSidW(nullptr, sid, nullptr, &name_chars, nullptr, &domain_chars, &use);
    std::wstring name(name_chars, L'\0'), domain(domain_chars, L'\0');
    const bool found = name_chars > 0 && LookupAccountSidW(nullptr, sid, name.data(), &name_chars, domain.data(),
                                                           &domain_chars, &use);
    // ConvertStringSidToSidW allocated the SID, so it is freed before either return.
    LocalFree(sid);
    if (!found) return {};
    name.resize(name_chars);
    return name;
}

// The same policy calls as the account-rights tool, in process.
DWORD add_account_right(const std::wstring& account, const std::wstring& right) {
    const lsa_operations* lsa = windows_lsa_operations();
    sid_bytes sid;
    if (DWORD error = lsa->lookup_account_name(nullptr, account.c_str(), &sid)) return error;
    lsa_policy policy = nullptr;
    if (DWORD error = lsa->open_policy(nullptr, GRANT_CHANGE_ACCESS, &policy)) return error;
    // The result is kept rather than returned at once, so that the policy handle is closed on
    // failure too.
    const DWORD error = lsa->add_account_right(policy, sid, right.c_str());
    lsa->close_policy(policy);
    return error;
}

DWORD set_service_logon(const std::wstring& service, const std::wstring& account, const std::wstring& password) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return GetLastError();
    SC_HANDLE handle = OpenServiceW(manager, service.c_str(), SERVICE_CHANGE_CONFIG);
    DWORD error = 0;
    if (!handle) {
        error = GetLastError();
    } else {
        // SERVICE_NO_CHANGE and the null arguments leave start type, program path and the rest as
        // they are. A running service keeps its old account until it is started again.
        if (!ChangeServiceConfigW(handle, SERVICE_WIN32_OWN_PROCESS, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                  nullptr, nullptr, nullptr, account.c_str(), password.c_str(), nullptr))
            error = GetLastError();
        CloseServiceHandle(handle);
    }
    CloseServiceHandle(manager);
    return error;
}

DWORD grant_folder(const std::wstring& folder, const std::wstring& account) {
    TNT_FileACL acl;
    acl.FSObject = folder;
    // GrantAccessByName tells only success or failure here, so each failure is reported as
    // ERROR_ACCESS_DENIED, whatever its cause. The inheritance flag carries the right to
    // subfolders and files.
    return acl.GrantAccessByName(L"", account, kServiceFolderAccess, SUB_CONTAINERS_AND_OBJECTS_INHERIT)
               ? 0
               : ERROR_ACCESS_DENIED;
}

AccountOperations system_operations() {
    AccountOperations ops;
    ops.add_user = add_user;
    ops.set_password = set_password;
    ops.delete_user = [](const std::wstring& user) { return DWORD(NetUserDel(nullptr, user.c_str())); };
    ops.add_local_group = add_local_group;
    ops.add_group_member = [](const std::wstring& g, const std::wstring& u) { return group_members(g, u, true); };
    ops.remove_group_member = [](const std::wstring& g, const std::wstring& u) { return group_members(g, u, false); };
    ops.account_name = account_name;
    ops.add_account_right = add_account_right;
    ops.set_service_logon = set_service_logon;
    ops.grant_folder = grant_folder;
    return ops;
}

AccountOperations& current() {
    // Built on the first call, so it does not depend on the order in which globals are
    // initialised.
    static AccountOperations operations = system_operations();
    return operations;
}

}  // namespace

// The reference stays bound to the one table, so a later SetAccountOperations shows through it.
const AccountOperations& CurrentAccountOperations() { return current(); }

AccountOperations SetAccountOperations(AccountOperations operations) {
    // add_user alone decides whether the table counts as empty. A table that sets it must also
    // fill the other entries that will be called, as calling an empty std::function throws.
    if (!operations.add_user) operations = system_operations();
    return std::exchange(current(), std::move(operations));
}

}  // namespace panel
