// grant.exe as the control panel runs it, against the system's own account
// look-up and policy interface. What a right's holders are is asked of the
// system directly and compared with what grant shows, so the test holds on
// Windows, where the policy keeps rights, and under Wine, whose policy calls
// are stubs that succeed and keep nothing. The program's own logic is tested
// against a recording policy interface in grant_command_test.cpp.
#include <windows.h>
#include <ntsecapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/start_failure.h"
#include "tests/support/test_support.h"

namespace {

// The output holds standard output and standard error together, without carriage returns.
struct program_result {
    DWORD exit_code;
    std::string output;
};

// Expects grant.exe in the folder of the running test program, whatever the current folder is.
std::wstring grant_path() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    return dir.substr(0, dir.find_last_of(L'\\')) + L"\\grant.exe";
}

// Lets the tests compare with plain "\n" although the program may end its lines with "\r\n".
std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Starts grant.exe with its output going into a pipe, reads until the pipe ends, then collects the
// exit code. The order of closing, reading and waiting matters; see the steps below.
program_result run_grant(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    // Both ends were created inheritable, but the child needs only the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + grant_path() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    // Sharing one pipe keeps error text and normal output in the order they were written.
    si.hStdError = write_end;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // A start that fails returns 999, which no test expects as an exit code, so the caller's check
    // fails too.
    program_result result{999, ""};
    // grant.exe asks for administrator rights in its manifest: this start
    // from an ordinary process relies on Wine ignoring that.
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // Read before CloseHandle, which could overwrite the error.
    const DWORD error = GetLastError();
    // While this process holds a write end, the pipe never reports its end, and the read loop
    // below would hang after the child has exited.
    CloseHandle(write_end);
    EXPECT_TRUE(started) << testsupport::start_failure(error);
    if (!started) {
        CloseHandle(read_end);
        return result;
    }
    char buffer[4096];
    DWORD got;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got) result.output.append(buffer, got);
    CloseHandle(read_end);
    // Waiting comes after reading because a child blocked on a full pipe would never exit. If the
    // wait runs out, the exit code read next is STILL_ACTIVE (259), which fails the caller's
    // check.
    WaitForSingleObject(pi.hProcess, 30000);
    GetExitCodeProcess(pi.hProcess, &result.exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    result.output = without_carriage_returns(result.output);
    return result;
}

std::wstring current_user() {
    wchar_t name[256];
    DWORD chars = 256;
    GetUserNameW(name, &chars);
    return name;
}

// Gives only the start of the output, since what follows can depend on the system, such as the
// error number after "Could not open policy (".
struct program_case {
    std::wstring arguments;
    DWORD exit_code;
    std::string output_starts;
};

// Windows hands exit codes back unsigned, so the command's -1 arrives as 4294967295 and the table
// casts it to match.
TEST(GrantProgram, ExitCodesAndOutputUnderThisSystem) {
    const std::wstring user = current_user();
    const program_case cases[] = {
        {L"", 0, "GRANT v1.01"},
        {L"ADD", 1, "empty privilege name\nError: Too few parameters!\n"},
        {L"frob", static_cast<DWORD>(-1), "empty privilege name\nError: Unknown action!\n"},
        {L"add SeServiceLogonRight no-such-account-here", 2, "Error: Could not lookup account (1332)!\n      "},
        {L"show SeServiceLogonRight " + user + L" no-such-server-here", 3, "Error: Could not open policy ("},
        {L"list", 0, "empty privilege name\nSome user right names that can be used:\n\nSeCreateTokenPrivilege "},
    };
    for (const program_case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
        program_result r = run_grant(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(r.output.starts_with(c.output_starts)) << r.output;
        if (c.output_starts.empty()) {
            EXPECT_EQ(r.output, "");
        }
    }
}

// The holders of a right as the system's policy reports them, each as
// "DOMAIN\name"; empty when it reports none.
std::vector<std::string> holders_by_system(const wchar_t* right) {
    std::vector<std::string> names;
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    if (LsaOpenPolicy(nullptr, &attributes, POLICY_LOOKUP_NAMES | POLICY_VIEW_LOCAL_INFORMATION, &policy) != 0) {
        // Recorded as a failure because the empty list returned next would otherwise read as
        // "nobody holds this right".
        ADD_FAILURE() << "the system's policy does not open";
        return names;
    }
    // Lengths in an LSA string count bytes, not characters, and leave out the terminator:
    // "SeServiceLogonRight" has 19 characters, so both are 38.
    LSA_UNICODE_STRING name{static_cast<USHORT>(wcslen(right) * sizeof(wchar_t)),
                            static_cast<USHORT>(wcslen(right) * sizeof(wchar_t)), const_cast<wchar_t*>(right)};
    void* buffer = nullptr;
    ULONG count = 0;
    // Any failure status leaves the list empty, including the one that says no account holds the
    // right.
    if (LsaEnumerateAccountsWithUserRight(policy, &name, &buffer, &count) == 0 && buffer) {
        auto* entries = static_cast<LSA_ENUMERATION_INFORMATION*>(buffer);
        for (ULONG i = 0; i < count; i++) {
            char account[256], domain[256];
            // The look-up overwrites both sizes with the lengths it found, so they are set afresh
            // for each entry.
            DWORD account_size = sizeof account, domain_size = sizeof domain;
            SID_NAME_USE use;
            // A SID that no longer maps to a name is left out, as there is no name to look for in
            // grant's output.
            if (LookupAccountSidA(nullptr, entries[i].Sid, account, &account_size, domain, &domain_size, &use)) {
                names.push_back(std::string(domain) + "\\" + account);
            }
        }
        LsaFreeMemory(buffer);
    }
    LsaClose(policy);
    return names;
}

// Matches a whole line, so "VM\web" is not found in "VM\web2". The first holder matches too,
// because the blank line under the heading supplies the newline before it.
bool shows(const std::string& output, const std::string& holder) {
    return output.find("\n" + holder + "\n") != std::string::npos;
}

// ADD, SHOW and DEL for the test's own account, judged by what the system
// itself then reports. Where the system keeps the right (Windows, run as an
// administrator), the account must appear after ADD and be gone after DEL.
TEST(GrantProgram, AddShowAndDelAgreeWithTheSystemsPolicy) {
    const std::wstring user = current_user();
    char self[256], domain[256];
    DWORD self_size = sizeof self, domain_size = sizeof domain;
    SID_NAME_USE use;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid;
    ASSERT_TRUE(GetUserNameA(self, &self_size));
    ASSERT_TRUE(LookupAccountNameA(nullptr, self, sid, &sid_size, domain, &domain_size, &use));
    // The domain comes from the system's look-up, so the name has the same "DOMAIN\name" form as
    // the entries of holders_by_system.
    const std::string me = std::string(domain) + "\\" + self;

    // Compares SHOW with the system's answer at that moment and returns whether the system named
    // any holder. When it names none, expect_me is not judged and only the "No accounts" message
    // is checked, which is how the test passes where rights are not kept.
    auto check_show = [&](bool expect_me) {
        std::vector<std::string> holders = holders_by_system(L"SeServiceLogonRight");
        program_result shown = run_grant(L"show SeServiceLogonRight");
        EXPECT_EQ(shown.exit_code, 0u);
        if (holders.empty()) {
            EXPECT_EQ(shown.output, "No accounts with this right found.\n");
            return false;
        }
        EXPECT_TRUE(shown.output.starts_with("Accounts with SeServiceLogonRight:\n\n")) << shown.output;
        for (const std::string& holder : holders) EXPECT_TRUE(shows(shown.output, holder)) << holder;
        EXPECT_EQ(std::find(holders.begin(), holders.end(), me) != holders.end(), expect_me) << me;
        return true;
    };

    program_result added = run_grant(L"add SeServiceLogonRight " + user);
    EXPECT_EQ(added.exit_code, 0u) << added.output;
    EXPECT_EQ(added.output, "");
    bool kept = check_show(true);
    program_result removed = run_grant(L"del SeServiceLogonRight " + user);
    EXPECT_EQ(removed.exit_code, 0u) << removed.output;
    EXPECT_EQ(removed.output, "");
    check_show(false);
    // Printed so that a pass on such a system is not mistaken for proof that the right was really
    // granted. It does not fail the test.
    if (!kept) {
        std::printf("note: this system's policy reports no holder right after ADD succeeded (Wine's stubs); "
                    "grant's output was checked against that answer\n");
    }
}

TEST(GrantProgram, LookupFailureCarriesTheSystemText) {
    program_result r = run_grant(L"add SeServiceLogonRight no-such-account-here");
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_NONE_MAPPED, 0, text,
                   sizeof text, nullptr);
    // The system's message ends in a line break, which grant's output does not repeat before its
    // own newline. Once the carriage returns are gone, the loop trims the newlines and spaces left
    // at the end.
    std::string expected = without_carriage_returns(text);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) expected.pop_back();
    // If the system had no text for the code, the comparison below would prove nothing about it.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.output, "Error: Could not lookup account (1332)!\n      " + expected + "\n");
}

TEST(GrantProgram, ListNamesTheServiceLogonRightTheControlPanelGrants) {
    program_result r = run_grant(L"LIST");
    size_t lines = std::count(r.output.begin(), r.output.end(), '\n');
    // Three lines come before the names: the "empty privilege name" message, the heading and a
    // blank line. With 27 names, one to a line, that makes 30.
    EXPECT_EQ(lines, 3u + 27u) << r.output;
    // The newline in front ties the name to the start of a line, and the spaces after it check the
    // padding of the column.
    EXPECT_NE(r.output.find("\nSeServiceLogonRight                 "), std::string::npos) << r.output;
}

}  // namespace
