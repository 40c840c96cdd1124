// One extra access-control entry for a named Windows account on a file or
// folder: the object's DACL is read, the entry merged in by the system
// (SetEntriesInAclW) and the result written back. The service-account
// dialog lets a server's restricted account modify its data folder this way.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>

class TNTACL_Helper {
public:
    TNTACL_Helper() = default;
    virtual ~TNTACL_Helper() = default;

    // The entry points at trustee's text, which must outlive it.
    static bool BuildExplicitAccessWN(EXPLICIT_ACCESS_W& entry, const std::wstring& trustee, DWORD permissions,
                                      ACCESS_MODE mode, DWORD inheritance);
    // new_acl is allocated by the system; the caller frees it with LocalFree.
    static bool SetACEinACL(EXPLICIT_ACCESS_W& entry, PACL old_acl, PACL& new_acl);
    // The object type argument is ignored: always a file-system object.
    static bool GetSecurityInfoByName(const std::wstring& object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                                      PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                      PSECURITY_DESCRIPTOR* descriptor);
    static bool SetSecurityInfoByName(const std::wstring& object, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                                      PSID owner, PSID group, PACL dacl, PACL sacl);
};

class TNT_FileACL : public TNTACL_Helper {
public:
    std::wstring FSObject;  // the file or folder whose DACL is changed

    bool GrantAccessByName(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                           DWORD inheritance);
    bool RevokeAccessByName(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                            DWORD inheritance);
    bool DenyAccessByName(const std::wstring& domain, const std::wstring& account, DWORD access_mask,
                          DWORD inheritance);

private:
    bool Change(const std::wstring& domain, const std::wstring& account, DWORD access_mask, DWORD inheritance,
                ACCESS_MODE mode);
};

// What the panel grants a server's account on its data folder: read, write,
// append, execute, attributes, extended attributes, delete and read
// control; not deleting children, changing the DACL or the owner.
inline constexpr DWORD kServiceFolderAccess = 0x301BF;
