/*
 * Parses the account-rights command line and carries out one action through the table of LSA
 * operations, printing to the sink it is given. ADD and DEL share one path that resolves the
 * account to a SID, opens the policy and changes the right. SHOW opens the policy and turns each
 * SID it finds back into a name, while LIST needs no policy handle. Failures print the error code
 * with the system's text, and the returned value becomes the process exit code.
 */
#include "tools/grant/grant_command.h"

#include <cwchar>

#include "tools/grant/rights_table.h"

namespace {

void print_usage(const text_sink& out) {
    sink_print(out, "GRANT v1.01 - grants or removes Windows user rights of accounts\n\n");
    sink_print(out, "Syntax:\n");
    sink_print(out, "GRANT <action> [user right [domain\\user-or-group [server]]]\n");
    sink_print(out, "   action = ADD, DEL, SHOW or LIST\n");
    sink_print(out, "   user right = name of user right to grant, use list to list names\n");
    sink_print(out, "   domain\\user-or-group = user or group to grant user right to\n");
    sink_print(out, "   server = optional, machine to grant privilege on\n");
}

// An "Error:" line with the code, then the system's own text for it.
int fail(const text_sink& out, const char* format, DWORD code, int exit_code) {
    // The format must hold exactly one %d, which is why the unsigned code is cast to int.
    sink_print(out, format, static_cast<int>(code));
    sink_print(out, "\n      %s\n", system_error_text(code).c_str());
    return exit_code;
}

int lookup_failed(const text_sink& out, DWORD code) {
    return fail(out, "Error: Could not lookup account (%d)!", code, GRANT_LOOKUP_FAILED);
}

// The account is looked up before the policy is opened, so an unknown name returns
// GRANT_LOOKUP_FAILED with no handle to release.
int change_right(const lsa_operations* lsa, const text_sink& out, bool add, const wchar_t* right,
                 const wchar_t* account, const wchar_t* server) {
    sid_bytes sid;
    DWORD error = lsa->lookup_account_name(server, account, &sid);
    if (error) return lookup_failed(out, error);

    lsa_policy policy = nullptr;
    error = lsa->open_policy(server, GRANT_CHANGE_ACCESS, &policy);
    if (error) return fail(out, "Error: Could not open policy (%d)!", error, GRANT_POLICY_FAILED);

    error = add ? lsa->add_account_right(policy, sid, right) : lsa->remove_account_right(policy, sid, right);
    // Closing before the result is tested releases the policy on both outcomes; the error is
    // already held in a local.
    lsa->close_policy(policy);
    if (error) return fail(out, "Error: Could not change user right (%d)!", error, GRANT_CHANGE_FAILED);
    return GRANT_DONE;
}

int show_holders(const lsa_operations* lsa, const text_sink& out, const wchar_t* right,
                 const wchar_t* server) {
    lsa_policy policy = nullptr;
    DWORD error = lsa->open_policy(server, GRANT_SHOW_ACCESS, &policy);
    if (error) return fail(out, "Error: Could not open policy (%d)!", error, GRANT_POLICY_FAILED);

    std::vector<sid_bytes> holders;
    error = lsa->accounts_with_right(policy, right, &holders);
    // This code means that nobody holds the right. It is an answer and not a failure, so it is
    // tested before the general error case and exits with 0.
    if (error == ERROR_NO_MORE_ITEMS) {
        lsa->close_policy(policy);
        sink_print(out, "No accounts with this right found.\n");
        return GRANT_DONE;
    }
    if (error) {
        lsa->close_policy(policy);
        return fail(out, "Error: Could not enumerate users with right (%d)", error, GRANT_ENUMERATION_FAILED);
    }

    sink_print(out, "Accounts with %s:\n\n", oem_from_wide(right).c_str());
    for (const sid_bytes& sid : holders) {
        std::wstring domain, name;
        error = lsa->lookup_account_sid(server, sid, &domain, &name);
        // A SID that cannot be resolved costs only its own line: the error is printed, the loop
        // goes on and the exit code stays GRANT_DONE.
        if (error) {
            lookup_failed(out, error);
            continue;
        }
        sink_print(out, "%s\\%s\n", oem_from_wide(domain).c_str(), oem_from_wide(name).c_str());
    }
    lsa->close_policy(policy);
    return GRANT_DONE;
}

int list_rights(const lsa_operations* lsa, const text_sink& out, const wchar_t* server) {
    sink_print(out, "Some user right names that can be used:\n\n");
    for (const wchar_t* right : user_right_names) {
        // The name is padded to 35 columns so that the display names line up. A right without a
        // display name leaves the second column empty.
        sink_print(out, "%-35s %s\n", oem_from_wide(right).c_str(),
                   oem_from_wide(lsa->privilege_display_name(server, right)).c_str());
    }
    return GRANT_DONE;
}

}  // namespace

int grant_command(int argc, const wchar_t* const* argv, const lsa_operations* lsa, const text_sink& out) {
    if (argc < 2) {
        print_usage(out);
        return GRANT_DONE;
    }
    const wchar_t* action = argv[1];
    // The count includes the program name, so "grant ADD right account server" has argc 5 and the
    // server in argv[4]. Null selects the local machine.
    const wchar_t* server = argc > 4 ? argv[4] : nullptr;
    const wchar_t* right = L"";
    if (argc > 2) {
        right = argv[2];
    } else {
        // A missing right does not end the command here: "grant LIST" prints this line and then
        // its list.
        sink_print(out, "empty privilege name\n");
    }

    bool add = _wcsicmp(action, L"ADD") == 0;
    if (add || _wcsicmp(action, L"DEL") == 0) {
        // Both the right and the account are required, which with the program name and the action
        // makes four entries.
        if (argc < 4) {
            sink_print(out, "Error: Too few parameters!\n");
            return GRANT_TOO_FEW_ARGUMENTS;
        }
        return change_right(lsa, out, add, right, argv[3], server);
    }
    // SHOW without a right does not match here and ends as an unknown action.
    if (_wcsicmp(action, L"SHOW") == 0 && argc > 2) {
        // The server is the last argument once there are more than four entries: argv[4] when argc
        // is 5, argv[5] when it is 6.
        return show_holders(lsa, out, right, argc > 4 ? argv[argc - 1] : nullptr);
    }
    if (_wcsicmp(action, L"LIST") == 0) {
        return list_rights(lsa, out, server);
    }
    sink_print(out, "Error: Unknown action!\n");
    return GRANT_UNKNOWN_ACTION;
}
