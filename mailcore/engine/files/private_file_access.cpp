/*
 * Builds an access list from three SIDs and puts it on a file by path. The process token supplies
 * the first SID, CreateWellKnownSid the other two. The list is complete before the file is
 * touched, so a failure while building it leaves the file's access as it was.
 */
#include "mailcore/engine/files/private_file_access.h"

#include <windows.h>
#include <aclapi.h>

#include <vector>

namespace {

// The token's own user SID, in the caller's buffer.
bool process_user_sid(std::vector<BYTE>* buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    // This call is meant to fail: it only reports the size needed, since the SID behind TOKEN_USER
    // varies in length.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    bool ok = false;
    if (size) {
        buffer->resize(size);
        ok = GetTokenInformation(token, TokenUser, buffer->data(), size, &size) != 0;
    }
    CloseHandle(token);
    return ok;
}

void grant_full(EXPLICIT_ACCESSA* access, PSID sid) {
    ZeroMemory(access, sizeof *access);
    access->grfAccessPermissions = GENERIC_ALL;
    access->grfAccessMode = SET_ACCESS;
    access->grfInheritance = NO_INHERITANCE;
    access->Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access->Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    access->Trustee.ptstrName = static_cast<LPSTR>(sid);
}

}  // namespace

PACL build_private_file_acl() {
    BYTE system_sid[SECURITY_MAX_SID_SIZE], admins_sid[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system_sid, admins_size = sizeof admins_sid;
    std::vector<BYTE> user;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size) ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_sid, &admins_size) ||
        !process_user_sid(&user)) {
        return nullptr;
    }
    // The entries only point at the SIDs, so user and both arrays must live until SetEntriesInAclA
    // has built the list.
    EXPLICIT_ACCESSA access[3];
    grant_full(&access[0], reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    grant_full(&access[1], system_sid);
    grant_full(&access[2], admins_sid);
    PACL acl = nullptr;
    if (SetEntriesInAclA(3, access, nullptr, &acl) != ERROR_SUCCESS) return nullptr;
    return acl;
}

int restrict_file_access(const char* path) {
    PACL acl = build_private_file_acl();
    if (!acl) return 0;
    // The PROTECTED flag shuts out entries inherited from the folder; without it they would apply
    // beside these three.
    DWORD result = SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, acl, nullptr);
    LocalFree(acl);
    return result == ERROR_SUCCESS;
}
