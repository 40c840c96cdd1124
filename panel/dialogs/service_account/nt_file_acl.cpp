/*
 * Adds, removes or denies one account's access by reading a file object's DACL, merging a single
 * entry into it and writing the result back. The three public calls differ only in the access mode
 * they hand to Change, which does the reading, merging and writing through the static wrappers.
 * Those wrappers turn Windows error codes into plain success or failure, so the reason is still to
 * be had only from the system.
 */
#include "panel/dialogs/service_account/nt_file_acl.h"

bool TNTACL_Helper::BuildExplicitAccessWN(EXPLICIT_ACCESS_W& entry, const std::wstring& trustee, DWORD permissions,
                                          ACCESS_MODE mode, DWORD inheritance) {
    // The system call returns nothing, so success here only means the structure was filled; an
    // unknown account shows up later, in SetACEinACL.
    BuildExplicitAccessWithNameW(&entry, const_cast<wchar_t*>(trustee.c_str()), permissions, mode, inheritance);
    return true;
}

bool TNTACL_Helper::SetACEinACL(EXPLICIT_ACCESS_W& entry, PACL old_acl, PACL& new_acl) {
    return SetEntriesInAclW(1, &entry, old_acl, &new_acl) == ERROR_SUCCESS;
}

bool TNTACL_Helper::GetSecurityInfoByName(const std::wstring& object, SE_OBJECT_TYPE, SECURITY_INFORMATION info,
                                          PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                          PSECURITY_DESCRIPTOR* descriptor) {
    return GetNamedSecurityInfoW(object.c_str(), SE_FILE_OBJECT, info, owner, group, dacl, sacl, descriptor) ==
           ERROR_SUCCESS;
}

bool TNTACL_Helper::SetSecurityInfoByName(const std::wstring& object, SE_OBJECT_TYPE, SECURITY_INFORMATION info,
                                          PSID owner, PSID group, PACL dacl, PACL sacl) {
    return SetNamedSecurityInfoW(const_cast<wchar_t*>(object.c_str()), SE_FILE_OBJECT, info, owner, group, dacl,
                                 sacl) == ERROR_SUCCESS;
}

bool TNT_FileACL::GrantAccessByName(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                                    DWORD inheritance) {
    return Change(domain, account, access_mask, inheritance, GRANT_ACCESS);
}

bool TNT_FileACL::RevokeAccessByName(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                                     DWORD inheritance) {
    // REVOKE_ACCESS removes the account's existing allow entries as a whole; it does not subtract
    // access_mask from them.
    return Change(domain, account, access_mask, inheritance, REVOKE_ACCESS);
}

bool TNT_FileACL::DenyAccessByName(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                                   DWORD inheritance) {
    return Change(domain, account, access_mask, inheritance, DENY_ACCESS);
}

bool TNT_FileACL::Change(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                         DWORD inheritance, ACCESS_MODE mode) {
    if (FSObject.empty()) return false;
    PACL old_acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!GetSecurityInfoByName(FSObject, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_acl,
                               nullptr, &descriptor))
        return false;
    // Without a domain the bare name, which the system looks up on this
    // machine; a leading backslash alone names no domain it knows.
    const std::wstring trustee = domain.empty() ? account : domain + L"\\" + account;
    // Domain "PC1" with account "vantora" names "PC1\vantora"; an empty domain names just
    // "vantora".
    EXPLICIT_ACCESS_W entry{};
    BuildExplicitAccessWN(entry, trustee, access_mask, mode, inheritance);
    PACL new_acl = nullptr;
    // The order matters: a null DACL written to an object would open it to everyone, so new_acl is
    // checked before it is stored.
    bool done = SetACEinACL(entry, old_acl, new_acl) && new_acl && IsValidAcl(new_acl) &&
                SetSecurityInfoByName(FSObject, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, new_acl,
                                      nullptr);
    // old_acl points into descriptor, so it is not freed by itself, and descriptor has to live
    // until the merge is done.
    if (new_acl) LocalFree(new_acl);
    if (descriptor) LocalFree(descriptor);
    return done;
}
