// grant.exe as the control panel runs it, against the system's own account
// look-up and policy interface. Under Wine the policy calls are stubs that
// succeed (and nobody holds any right); the test pins what the program
// makes of that, and the failures Wine does produce.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct program_result {
    DWORD exit_code;
    std::string output;
};

std::wstring grant_path() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    return dir.substr(0, dir.find_last_of(L'\\')) + L"\\grant.exe";
}

std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

program_result run_grant(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + grant_path() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    program_result result{999, ""};
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write_end);
    EXPECT_TRUE(started) << GetLastError();
    if (!started) {
        CloseHandle(read_end);
        return result;
    }
    char buffer[4096];
    DWORD got;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got) result.output.append(buffer, got);
    CloseHandle(read_end);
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

struct program_case {
    std::wstring arguments;
    DWORD exit_code;
    std::string output_starts;
};

TEST(GrantProgram, ExitCodesAndOutputUnderThisSystem) {
    const std::wstring user = current_user();
    const program_case cases[] = {
        {L"", 0, "GRANT v1.01"},
        {L"ADD", 1, "empty privilege name\nError: Too few parameters!\n"},
        {L"frob", static_cast<DWORD>(-1), "empty privilege name\nError: Unknown action!\n"},
        {L"add SeServiceLogonRight " + user, 0, ""},
        {L"del SeServiceLogonRight " + user, 0, ""},
        {L"add SeServiceLogonRight no-such-account-here", 2, "Error: Could not lookup account (1332)!\n      "},
        {L"show SeServiceLogonRight", 0, "No accounts with this right found.\n"},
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

TEST(GrantProgram, LookupFailureCarriesTheSystemText) {
    program_result r = run_grant(L"add SeServiceLogonRight no-such-account-here");
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_NONE_MAPPED, 0, text,
                   sizeof text, nullptr);
    std::string expected = without_carriage_returns(text);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) expected.pop_back();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.output, "Error: Could not lookup account (1332)!\n      " + expected + "\n");
}

TEST(GrantProgram, ListNamesTheServiceLogonRightTheControlPanelGrants) {
    program_result r = run_grant(L"LIST");
    size_t lines = std::count(r.output.begin(), r.output.end(), '\n');
    EXPECT_EQ(lines, 3u + 27u) << r.output;
    EXPECT_NE(r.output.find("\nSeServiceLogonRight                 "), std::string::npos) << r.output;
}

}  // namespace
