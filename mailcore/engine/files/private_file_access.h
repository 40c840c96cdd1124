// Files that keep secrets in clear because their format does (list and member
// passwords): where the core creates them, only the account the core runs as,
// the system and the administrators may open them.
#pragma once

#include <windows.h>

// Replaces the file's access list by one that grants full access to the
// process's own account, LocalSystem and the Administrators group, and
// inherits nothing. 1 done, 0 failed.
int restrict_file_access(const char* path);

// The access list restrict_file_access sets: full access for the process's
// own account, LocalSystem and Administrators, in that order. Null when it
// cannot be built; the caller frees it with LocalFree.
PACL build_private_file_acl();
