// The command's parsing, output and exit codes over a stand-in policy
// interface that records every call and fails on request.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/grant/grant_command.h"
#include "tools/grant/rights_table.h"

namespace {

// Both the script and the log of the fakes below: a test sets the accounts, holders and error
// codes, runs the command, then reads calls. An error of 0 means that step succeeds.
struct fake_policy_state {
    std::map<std::wstring, sid_bytes> accounts;  // "DOMAIN\name" -> SID
    std::vector<sid_bytes> holders;
    DWORD open_error = 0;
    DWORD change_error = 0;
    DWORD enumerate_error = 0;
    std::vector<std::wstring> calls;
};
// Global because the table's functions are plain function pointers, and the look-ups get no handle
// through which state could reach them.
fake_policy_state fake;

// A null server is logged as "-", so the expected calls can tell "no machine given" from a named
// one.
std::wstring server_text(const wchar_t* server) { return server ? server : L"-"; }

// Without a backslash, find returns npos, and npos + 1 wraps to 0, so the whole string comes back.
// "VM\svc-web" gives "svc-web".
std::wstring bare_name(const std::wstring& qualified) {
    return qualified.substr(qualified.find(L'\\') + 1);
}

// Accepts an account with or without its domain, matching case exactly; if two domains hold the
// same bare name, the first in map order wins. The call is logged before the search, so failed
// look-ups show up in the log too.
DWORD fake_lookup_name(const wchar_t* server, const wchar_t* account, sid_bytes* sid) {
    fake.calls.push_back(L"lookup " + server_text(server) + L" " + account);
    for (const auto& [qualified, bytes] : fake.accounts) {
        if (qualified == account || bare_name(qualified) == account) {
            *sid = bytes;
            return 0;
        }
    }
    return ERROR_NONE_MAPPED;
}

// Leaves no entry in calls, so a test of SHOW judges the naming of holders by the output alone.
DWORD fake_lookup_sid(const wchar_t* server, const sid_bytes& sid, std::wstring* domain, std::wstring* name) {
    for (const auto& [qualified, bytes] : fake.accounts) {
        if (bytes == sid) {
            *domain = qualified.substr(0, qualified.find(L'\\'));
            *name = bare_name(qualified);
            return 0;
        }
    }
    return ERROR_NONE_MAPPED;
}

// Logs the access mask in hex, which lets the tests tell the access asked for by a change (0x810)
// from that asked for by SHOW (0x811). A failed open hands back a null policy, so a command that
// closed it anyway would trip the check in fake_close.
DWORD fake_open(const wchar_t* server, DWORD access, lsa_policy* policy) {
    wchar_t mask[16];
    swprintf(mask, 16, L"%#lx", access);
    fake.calls.push_back(L"open " + server_text(server) + L" " + mask);
    *policy = fake.open_error ? nullptr : &fake;
    return fake.open_error;
}

DWORD fake_add(lsa_policy, const sid_bytes&, const wchar_t* right) {
    fake.calls.push_back(std::wstring(L"add ") + right);
    return fake.change_error;
}

DWORD fake_remove(lsa_policy, const sid_bytes&, const wchar_t* right) {
    fake.calls.push_back(std::wstring(L"remove ") + right);
    return fake.change_error;
}

// An injected error comes before the holders. An empty list is reported as ERROR_NO_MORE_ITEMS
// rather than as success with nothing in it, and the command is expected to turn that into a plain
// message with exit code 0.
DWORD fake_enumerate(lsa_policy, const wchar_t* right, std::vector<sid_bytes>* sids) {
    fake.calls.push_back(std::wstring(L"enumerate ") + right);
    if (fake.enumerate_error) return fake.enumerate_error;
    if (fake.holders.empty()) return ERROR_NO_MORE_ITEMS;
    *sids = fake.holders;
    return 0;
}

void fake_close(lsa_policy policy) {
    EXPECT_EQ(policy, &fake) << "closing a policy that was never opened";
    fake.calls.push_back(L"close");
}

// Just one right has a display name, so the LIST test covers both a filled and an empty second
// column.
std::wstring fake_display_name(const wchar_t* server, const wchar_t* right) {
    return std::wstring(right) == L"SeBackupPrivilege" ? L"Back up files and directories" : L"";
}

// Filled by position: the entries must stay in the order of the fields of lsa_operations.
const lsa_operations fake_table = {fake_lookup_name, fake_lookup_sid, fake_open,  fake_add,
                                   fake_remove,      fake_enumerate,  fake_close, fake_display_name};

struct run_result {
    int exit_code;
    std::string output;
};

// The size gives the length of the text, so nothing here relies on a terminating zero. The context
// is the output string that run puts into the sink.
void append_output(void* context, const char* bytes, size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
}

// Runs the command in this process with the fake table. The program name goes in before the
// pointers are collected, because argv points into the strings of args and an insertion afterwards
// could move them.
run_result run(std::vector<std::wstring> args) {
    args.insert(args.begin(), L"grant.exe");
    std::vector<const wchar_t*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    run_result result{};
    text_sink sink{append_output, &result.output};
    result.exit_code = grant_command(static_cast<int>(argv.size()), argv.data(), &fake_table, sink);
    return result;
}

// The expected form of a system failure: the command's own line, then the system's text for the
// code, indented by six spaces.
std::string error_lines(const char* first, DWORD code) {
    return std::string(first) + "\n      " + system_error_text(code) + "\n";
}

// SetUp replaces the whole state, so errors, holders and calls left by one test never reach the
// next. The SIDs are short made-up byte strings; the fakes only compare them for equality.
class GrantCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fake = fake_policy_state{};
        fake.accounts[L"VM\\svc-web"] = {1, 5, 21, 1};
        fake.accounts[L"BUILTIN\\Users"] = {1, 2, 32, 45};
    }
};

// One command line with everything it must cause. An empty calls list means the command has to
// stop before it touches the policy interface.
struct command_case {
    std::vector<std::wstring> args;
    int exit_code;
    std::string output;
    std::vector<std::wstring> calls;
};

// The rows fix the order of work as well as the text: the account is looked up before the policy
// is opened, and an opened policy is closed last. Mixed-case actions must work, while "addd" must
// not pass for "add". A missing right is reported first and the command still goes on to its next
// error, hence the two messages for a lone "ADD".
TEST_F(GrantCommand, ArgumentsActionsAndExitCodes) {
    const command_case cases[] = {
        {{L"ADD"}, 1, "empty privilege name\nError: Too few parameters!\n", {}},
        {{L"del", L"SeServiceLogonRight"}, 1, "Error: Too few parameters!\n", {}},
        {{L"add", L"SeServiceLogonRight", L"svc-web"}, 0, "",
         {L"lookup - svc-web", L"open - 0x810", L"add SeServiceLogonRight", L"close"}},
        {{L"Del", L"SeBatchLogonRight", L"VM\\svc-web"}, 0, "",
         {L"lookup - VM\\svc-web", L"open - 0x810", L"remove SeBatchLogonRight", L"close"}},
        // Rights outside the listed names are passed on as they are.
        {{L"aDD", L"SeMadeUpRight", L"svc-web", L"MAILHOST"}, 0, "",
         {L"lookup MAILHOST svc-web", L"open MAILHOST 0x810", L"add SeMadeUpRight", L"close"}},
        {{L"show", L"SeServiceLogonRight"}, 0, "No accounts with this right found.\n",
         {L"open - 0x811", L"enumerate SeServiceLogonRight", L"close"}},
        // SHOW takes the last of several trailing arguments as the machine.
        {{L"SHOW", L"SeServiceLogonRight", L"svc-web", L"FIRST", L"LAST"}, 0,
         "No accounts with this right found.\n",
         {L"open LAST 0x811", L"enumerate SeServiceLogonRight", L"close"}},
        {{L"show"}, -1, "empty privilege name\nError: Unknown action!\n", {}},
        {{L"frob"}, -1, "empty privilege name\nError: Unknown action!\n", {}},
        {{L"frob", L"SeServiceLogonRight", L"svc-web"}, -1, "Error: Unknown action!\n", {}},
        {{L"addd", L"SeServiceLogonRight", L"svc-web"}, -1, "Error: Unknown action!\n", {}},
    };
    for (const command_case& c : cases) {
        // The state lasts for the whole test, so without this each row would also see the calls of
        // the rows before it.
        fake.calls.clear();
        run_result r = run(c.args);
        std::wstring joined;
        for (const auto& a : c.args) joined += a + L" ";
        SCOPED_TRACE(std::string(joined.begin(), joined.end()));
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST_F(GrantCommand, EachSystemFailureHasItsCodeAndText) {
    run_result r = run({L"add", L"SeServiceLogonRight", L"nobody"});
    EXPECT_EQ(r.exit_code, GRANT_LOOKUP_FAILED);
    EXPECT_EQ(r.output, error_lines("Error: Could not lookup account (1332)!", ERROR_NONE_MAPPED));
    // The look-up is the only call: an unknown account must end the command before a policy is
    // opened.
    EXPECT_EQ(fake.calls, std::vector<std::wstring>{L"lookup - nobody"});

    fake.open_error = ERROR_ACCESS_DENIED;
    r = run({L"add", L"SeServiceLogonRight", L"svc-web"});
    EXPECT_EQ(r.exit_code, GRANT_POLICY_FAILED);
    EXPECT_EQ(r.output, error_lines("Error: Could not open policy (5)!", ERROR_ACCESS_DENIED));
    r = run({L"show", L"SeServiceLogonRight"});
    EXPECT_EQ(r.exit_code, GRANT_POLICY_FAILED);
    EXPECT_EQ(r.output, error_lines("Error: Could not open policy (5)!", ERROR_ACCESS_DENIED));

    // Cleared because injected errors stay set within a test, and a failing open would hide the
    // failing change.
    fake.open_error = 0;
    fake.change_error = ERROR_INVALID_PARAMETER;
    fake.calls.clear();
    r = run({L"del", L"SeServiceLogonRight", L"svc-web"});
    EXPECT_EQ(r.exit_code, GRANT_CHANGE_FAILED);
    EXPECT_EQ(r.output, error_lines("Error: Could not change user right (87)!", ERROR_INVALID_PARAMETER));
    EXPECT_EQ(fake.calls.back(), L"close") << "the policy stays open after a failed change";

    // change_error is still set here but does no harm, as SHOW neither adds nor removes a right.
    fake.enumerate_error = ERROR_ACCESS_DENIED;
    fake.calls.clear();
    r = run({L"show", L"SeDebugPrivilege"});
    EXPECT_EQ(r.exit_code, GRANT_ENUMERATION_FAILED);
    EXPECT_EQ(r.output, error_lines("Error: Could not enumerate users with right (5)", ERROR_ACCESS_DENIED));
    EXPECT_EQ(fake.calls.back(), L"close");
}

TEST_F(GrantCommand, ShowNamesEachHolderAndGoesOnPastUnknownSids) {
    // The middle SID belongs to no account. Its error text must appear in its place between the
    // two names, and the exit code must still be GRANT_DONE.
    fake.holders = {fake.accounts[L"BUILTIN\\Users"], {1, 9, 9, 9}, fake.accounts[L"VM\\svc-web"]};
    run_result r = run({L"show", L"SeServiceLogonRight"});
    EXPECT_EQ(r.exit_code, GRANT_DONE);
    EXPECT_EQ(r.output, "Accounts with SeServiceLogonRight:\n\n"
                        "BUILTIN\\Users\n" +
                            error_lines("Error: Could not lookup account (1332)!", ERROR_NONE_MAPPED) +
                            "VM\\svc-web\n");
}

TEST_F(GrantCommand, NamesAreShownInTheOemCodePage) {
    std::wstring name = L"J\u00fcrgen";
    fake.accounts[L"VM\\" + name] = {1, 5, 21, 7};
    fake.holders = {fake.accounts[L"VM\\" + name]};
    // The expected byte is asked of the system because it differs between OEM code pages. With a
    // length of 1 no terminator is written, so the zero filling is what ends the string.
    char oem_u_umlaut[4] = {};
    WideCharToMultiByte(CP_OEMCP, 0, L"\u00fc", 1, oem_u_umlaut, sizeof oem_u_umlaut, nullptr, nullptr);
    run_result r = run({L"show", L"SeServiceLogonRight"});
    EXPECT_EQ(r.output, std::string("Accounts with SeServiceLogonRight:\n\nVM\\J") + oem_u_umlaut + "rgen\n");
}

TEST_F(GrantCommand, UsageWithoutArguments) {
    run_result r = run({});
    EXPECT_EQ(r.exit_code, GRANT_DONE);
    EXPECT_NE(r.output.find("v1.01"), std::string::npos);
    EXPECT_NE(r.output.find("Syntax:\n"
                            "GRANT <action> [user right [domain\\user-or-group [server]]]\n"
                            "   action = ADD, DEL, SHOW or LIST\n"
                            "   user right = name of user right to grant, use list to list names\n"
                            "   domain\\user-or-group = user or group to grant user right to\n"
                            "   server = optional, machine to grant privilege on\n"),
              std::string::npos)
        << r.output;
    // Showing the usage must not need the policy at all, so it works without any rights.
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(GrantCommand, ListShowsEveryNameWithItsDisplayName) {
    run_result r = run({L"list"});
    EXPECT_EQ(r.exit_code, GRANT_DONE);
    std::string expected = "empty privilege name\nSome user right names that can be used:\n\n";
    for (const wchar_t* right : user_right_names) {
        std::string name(right, right + wcslen(right));
        // Names are padded to 35 characters and followed by one space. "SeBackupPrivilege" has 17,
        // so it gets 18 spaces of padding. The space at the end of the starts_with text makes it
        // match that whole name and not a longer one.
        name.resize(35, ' ');
        expected += name + " " + (name.starts_with("SeBackupPrivilege ") ? "Back up files and directories" : "") + "\n";
    }
    EXPECT_EQ(r.output, expected);
}

}  // namespace
