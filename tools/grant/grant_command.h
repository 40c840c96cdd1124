// The account-rights tool's command: grant action [right [account [server]]]
// with action ADD, DEL, SHOW or LIST (any case). The result is the process
// exit code.
#pragma once

#include "tools/grant/console_output.h"
#include "tools/grant/lsa_operations.h"

#include <ntsecapi.h>

enum grant_exit_code {
    GRANT_DONE = 0,             // also help, list, or nobody holds the right
    GRANT_TOO_FEW_ARGUMENTS = 1,
    GRANT_LOOKUP_FAILED = 2,
    GRANT_POLICY_FAILED = 3,
    GRANT_ENUMERATION_FAILED = 4,
    GRANT_CHANGE_FAILED = 5,
    GRANT_UNKNOWN_ACTION = -1,
};

// The policy access masks: look up names and create accounts to change a
// right; viewing local information as well to see who holds one.
constexpr DWORD GRANT_CHANGE_ACCESS = POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT;
constexpr DWORD GRANT_SHOW_ACCESS = GRANT_CHANGE_ACCESS | POLICY_VIEW_LOCAL_INFORMATION;

// argv[0] is the program name, as in wmain.
int grant_command(int argc, const wchar_t* const* argv, const lsa_operations* lsa, const text_sink& out);
