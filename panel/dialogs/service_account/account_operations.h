// What the service-account dialogs do to Windows accounts, services and
// folders, through one table: the program uses the system's own functions
// (NetUserAdd and the local-group calls, the account-rights tool's policy
// interface, ChangeServiceConfigW, the folder's DACL); a test puts a table
// of its own in their place. No password ever goes onto a command line.
// Every entry answers with a Win32 or network status, 0 for success.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace panel {

struct AccountOperations {
    // A local user with that password; NERR_UserExists (2224) when there is one.
    std::function<DWORD(const std::wstring& user, const std::wstring& password)> add_user;
    std::function<DWORD(const std::wstring& user, const std::wstring& password)> set_password;
    std::function<DWORD(const std::wstring& user)> delete_user;
    // ERROR_ALIAS_EXISTS (1379) when the group is there already.
    std::function<DWORD(const std::wstring& group)> add_local_group;
    // ERROR_MEMBER_IN_ALIAS (1378) when the user is a member already.
    std::function<DWORD(const std::wstring& group, const std::wstring& user)> add_group_member;
    // ERROR_MEMBER_NOT_IN_ALIAS (1377) when the user is not a member.
    std::function<DWORD(const std::wstring& group, const std::wstring& user)> remove_group_member;
    // The local name of the account with the SID given as text; empty when
    // there is none.
    std::function<std::wstring(const std::wstring& sid)> account_name;
    // A right such as SeServiceLogonRight for the account on this machine.
    std::function<DWORD(const std::wstring& account, const std::wstring& right)> add_account_right;
    // The service's logon account (".\name", or "LocalSystem" with an empty
    // password) and its type: own process.
    std::function<DWORD(const std::wstring& service, const std::wstring& account, const std::wstring& password)>
        set_service_logon;
    // Modify rights for the account on the folder and what it holds.
    std::function<DWORD(const std::wstring& folder, const std::wstring& account)> grant_folder;
};

const AccountOperations& CurrentAccountOperations();
// Tests: replaces the table; an empty table restores the system's.
// Returns the previous one.
AccountOperations SetAccountOperations(AccountOperations operations);

}  // namespace panel
