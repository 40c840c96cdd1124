// The service-account dialog over a recording account table: which
// accounts, groups, rights, folders and service logons it asks the system
// for, in which order, with which password, and what it says when a step
// fails. No outside tool is run and no password is on a command line.
// Wine's account and policy functions are stubs that change nothing, so the
// calls are checked here; the folder grant runs for real below.
#include <windows.h>
#include <aclapi.h>
#include <lmerr.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/core/main_window/tform1.h"
#include "panel/core/registry/machine_key.h"
#include "panel/core/servers/service_key.h"
#include "panel/dialogs/service_account/account_operations.h"
#include "panel/dialogs/service_account/change_service_user.h"
#include "panel/dialogs/service_account/nt_file_acl.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

// Fixture that swaps the account table for stubs. Each stub that stands for a change appends one
// line with its arguments to calls_, so a test can compare both the order and the exact values.
// dialog_ is constructed before SetUp installs the table, so the dialog has to look the operations
// up when a button is clicked; a copy taken in its constructor would miss the stubs.
class ServiceAccount : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = bench_.ServicesRoot();
        panel::AccountOperations ops;
        // The stubs copy this lambda, which holds only the fixture pointer, so they must not be
        // called once the fixture is gone.
        auto log = [this](std::wstring line) { calls_.push_back(formkit::narrow(line)); };
        // The status is read through this at call time, so a test can change add_user_status_
        // after SetUp and still steer the next click.
        ops.add_user = [this, log](const std::wstring& u, const std::wstring& p) {
            log(L"add_user " + u + L" " + p);
            return add_user_status_;
        };
        ops.set_password = [log](const std::wstring& u, const std::wstring& p) {
            log(L"set_password " + u + L" " + p);
            return DWORD{0};
        };
        ops.delete_user = [log](const std::wstring& u) {
            log(L"delete_user " + u);
            return DWORD{0};
        };
        // Answers that the group exists already. The fix must take that as success, since the
        // first test expects the steps after this one to run.
        ops.add_local_group = [log](const std::wstring& g) {
            log(L"add_local_group " + g);
            return DWORD{ERROR_ALIAS_EXISTS};
        };
        ops.add_group_member = [log](const std::wstring& g, const std::wstring& u) {
            log(L"add_group_member " + g + L" " + u);
            return DWORD{0};
        };
        ops.remove_group_member = [log](const std::wstring& g, const std::wstring& u) {
            log(L"remove_group_member " + g + L" " + u);
            return DWORD{0};
        };
        // Only the SID of the built-in Users group resolves, and to its German name, which shows
        // that the fix finds the group by SID and not by an English name. The lookup is not
        // logged, so it is absent from the expected lists.
        ops.account_name = [](const std::wstring& sid) { return sid == L"S-1-5-32-545" ? L"Benutzer" : L""; };
        ops.add_account_right = [log](const std::wstring& a, const std::wstring& r) {
            log(L"add_account_right " + a + L" " + r);
            return DWORD{0};
        };
        // The password comes last in the line, so an empty one leaves a trailing blank, as in
        // "set_service_logon MySQL LocalSystem ".
        ops.set_service_logon = [log](const std::wstring& s, const std::wstring& a, const std::wstring& p) {
            log(L"set_service_logon " + s + L" " + a + L" " + p);
            return DWORD{0};
        };
        ops.grant_folder = [log](const std::wstring& f, const std::wstring& a) {
            log(L"grant_folder " + f + L" " + a);
            return DWORD{0};
        };
        panel::SetAccountOperations(ops);
    }
    // Puts an empty table in place, because the stubs point into this fixture, which is destroyed
    // next.
    void TearDown() override { panel::SetAccountOperations({}); }

    // Records the given logon account in the service's key below the bench's services root and
    // selects that service in the main window, which is where the dialog learns what it is to
    // change.
    void service_account(const std::wstring& service, const std::wstring& account) {
        const std::wstring key = root_ + L"\\CurrentControlSet\\Services\\" + service;
        HKEY handle = nullptr;
        ASSERT_EQ(panel::CreateMachineKey(key, KEY_SET_VALUE, &handle), ERROR_SUCCESS);
        // REG_SZ data is counted in bytes with the terminator: "LocalSystem" has 11 characters, so
        // 12 * 2 = 24 bytes.
        RegSetValueExW(handle, L"ObjectName", 0, REG_SZ, reinterpret_cast<const BYTE*>(account.c_str()),
                       static_cast<DWORD>((account.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
        bench_.main().ServiceToChange = service;
    }
    // The fix makes up the password itself, so a test can learn it only by decrypting the stored
    // setting.
    std::string password() {
        return bench_.main().DecryptString(formkit::narrow(bench_.main().GetSetting(L"general", L"service_p")));
    }
    void quick_fix() {
        bench_.Show(dialog_);
        bench_.Click(dialog_.Button5);
        bench_.Hide(dialog_);
    }

    // Declared ahead of dialog_, whose initializer calls bench_.main(). Members are built in this
    // order and destroyed in reverse, so the dialog goes before the main window it refers to.
    bench::DialogBench bench_;
    std::wstring root_;
    std::vector<std::string> calls_;
    DWORD add_user_status_ = 0;
    TChangeServiceUser dialog_{app(), bench_.main()};
};

TEST_F(ServiceAccount, QuickFixMakesTheAccountStepByStepWithoutCommandLines) {
    service_account(L"MySQL", L"LocalSystem");
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.Label2.text(), L"LocalSystem");
    EXPECT_TRUE(dialog_.Button5.visible());
    EXPECT_FALSE(dialog_.Button6.visible());
    bench_.Screenshot(dialog_, "change_service_user");
    bench_.Click(dialog_.Button5);

    // Read after the click, because the fix creates and stores the password. The same value must
    // then appear in both add_user and set_service_logon.
    const std::string pw = password();
    ASSERT_EQ(pw.size(), 7u);
    const std::string folder = bench_.folder() + "MySQL\\data";
    // The account has to exist before it can join a group or receive rights, and the service is
    // switched to it last, when the folder and the logon right are in place.
    const std::vector<std::string> expected = {
        "add_user vantora " + pw,
        "add_local_group _vantora",
        "add_group_member _vantora vantora",
        "remove_group_member Benutzer vantora",
        "grant_folder " + folder + " vantora",
        "add_account_right vantora SeServiceLogonRight",
        "set_service_logon MySQL .\\vantora " + pw,
    };
    EXPECT_EQ(calls_, expected);
    EXPECT_NE(bench_.BoxTexts().find("erstellt"), std::string::npos) << bench_.BoxTexts();
    EXPECT_TRUE(bench_.Calls().empty()) << "an outside tool was run";
    EXPECT_TRUE(bench_.started.empty());
    HKEY hidden = nullptr;
    // The logon screen reads the machine's own view, never Wow6432Node.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList", 0,
                            KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hidden),
              ERROR_SUCCESS);
    // Starts at 1 so that the 0 expected below can only come from the registry. A value of 0 under
    // UserList hides the account from the logon screen.
    DWORD value = 1, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(hidden, L"vantora", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    RegCloseKey(hidden);

    // A second fix reuses the stored password and sets it on the account
    // that is there already.
    calls_.clear();
    // add_user is still tried first and logged as calls_[0], so the password reset for the
    // existing account is calls_[1].
    add_user_status_ = NERR_UserExists;
    quick_fix();
    ASSERT_GE(calls_.size(), 2u);
    EXPECT_EQ(calls_[1], "set_password vantora " + pw);
    EXPECT_EQ(calls_.back(), "set_service_logon MySQL .\\vantora " + pw);
}

// With add_user refused, the log must end after that one line, and neither the success message nor
// a stored password may remain.
TEST_F(ServiceAccount, AFailedStepStopsTheFixAndIsReported) {
    service_account(L"Tolvane32Monitoring", L"LocalSystem");
    add_user_status_ = ERROR_ACCESS_DENIED;
    quick_fix();
    ASSERT_EQ(calls_.size(), 1u);
    // Only the start of the line is compared: rfind with position 0 matches at the beginning or
    // not at all. The password is unknown here because it was not stored.
    EXPECT_EQ(calls_[0].rfind("add_user vantora ", 0), 0u) << calls_[0];
    // ERROR_ACCESS_DENIED is 5, and the message shows the number.
    EXPECT_NE(bench_.BoxTexts().find("Fehler 5"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(bench_.BoxTexts().find("erstellt"), std::string::npos) << bench_.BoxTexts();
    EXPECT_TRUE(bench_.main().GetSetting(L"general", L"service_p").empty());
}

TEST_F(ServiceAccount, TheMailServiceGetsNoFolderAndAnExpertAccountStaysOneArgument) {
    service_account(L"Tolvane32Monitoring", L"LocalSystem");
    quick_fix();
    for (const std::string& call : calls_) EXPECT_EQ(call.find("grant_folder"), std::string::npos) << call;

    calls_.clear();
    bench_.Show(dialog_);
    // This name and password pair is turned down before any operation is called, so the log stays
    // empty and only a message appears.
    bench_.Type(dialog_.Combobox1, L"x");
    bench_.Type(dialog_.Edit1, L"pw");
    bench_.Click(dialog_.Button3);
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(bench_.BoxTexts().find("Benutzername und Kennwort"), std::string::npos) << bench_.BoxTexts();

    // The service changes while the dialog stays open. The calls below name ApacheServer, so the
    // click uses the current ServiceToChange and not the one from when the dialog was shown.
    service_account(L"ApacheServer", L"LocalSystem");
    // The folder to grant is derived from this setting: the file name is dropped and the rest
    // placed under Apache2, so logs/access.log gives Apache2\logs.
    bench_.main().UpdateSetting(L"apache_settings", L"accesslog", L"logs/access.log");
    bench_.Type(dialog_.Combobox1, L"web \"runner\"");
    bench_.Type(dialog_.Edit1, L"p w\"1");
    bench_.Click(dialog_.Button3);
    bench_.Hide(dialog_);
    // Blanks and quotes arrive unaltered, and only the service logon gets the ".\" prefix. Here
    // the account is taken as existing: there is no add_user or group step, and the folder comes
    // after the logon.
    const std::vector<std::string> expected = {
        "add_account_right web \"runner\" SeServiceLogonRight",
        "set_service_logon ApacheServer .\\web \"runner\" p w\"1",
        "grant_folder " + bench_.folder() + "Apache2\\logs web \"runner\"",
    };
    EXPECT_EQ(calls_, expected);
    EXPECT_NE(bench_.BoxTexts().find("angegeben Konto zugewiesen"), std::string::npos) << bench_.BoxTexts();
}

TEST_F(ServiceAccount, TheProductsAccountIsResetAndCanBeDeleted) {
    service_account(L"MySQL", L".\\vantora");
    // Stored encrypted, as the dialog would leave it, so that the check for an empty setting at
    // the end has something to clear.
    bench_.main().UpdateSetting(L"general", L"service_p", formkit::widen(bench_.main().EncryptString("old-pw")));
    bench_.Show(dialog_);
    EXPECT_FALSE(dialog_.Button5.visible());
    EXPECT_TRUE(dialog_.Button6.visible());
    // The click opens a modal question and does not return until it closes, so the second function
    // answers it meanwhile. The reference cast throws if a different form appears.
    bench_.WhileModal([&] { bench_.Click(dialog_.Button6); },
                      [&](formkit::Form& form) {
                          auto& question = dynamic_cast<TChangeServiceUserFrage&>(form);
                          bench_.Click(question.Button2);
                      });
    bench_.Hide(dialog_);
    // The service goes back to LocalSystem before the account is deleted; the other way round it
    // would for a moment be set to an account that no longer exists.
    const std::vector<std::string> expected = {"set_service_logon MySQL LocalSystem ", "delete_user vantora"};
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(bench_.main().GetSetting(L"general", L"service_p").empty());
    EXPECT_NE(bench_.BoxTexts().find("Standardkonto"), std::string::npos) << bench_.BoxTexts();
}

// The folder grant through the system's own security functions. Wine
// accepts a new DACL for a file but keeps none (a later read shows the old
// one), so the merged list is checked as the helpers build it, and the
// whole grant by its answers. (Wine's SetEntriesInAclW also adds a second
// grant as an entry of its own where Windows merges it, so that is not
// checked here.)
TEST(FolderAccess, GrantMergesOneEntryAndFailuresChangeNothing) {
    testsupport::ScratchDir dir("acl");
    const std::wstring folder = paneltest::wide(dir.path());
    TNT_FileACL acl;
    EXPECT_FALSE(acl.GrantAccessByName(L"", L"Administrators", kServiceFolderAccess, SUB_CONTAINERS_AND_OBJECTS_INHERIT))
        << "an empty object";
    acl.FSObject = folder + L"\\missing";
    EXPECT_FALSE(acl.GrantAccessByName(L"", L"Administrators", kServiceFolderAccess, SUB_CONTAINERS_AND_OBJECTS_INHERIT));
    acl.FSObject = folder;
    EXPECT_FALSE(acl.GrantAccessByName(L"", L"no-such-account-7731", kServiceFolderAccess,
                                       SUB_CONTAINERS_AND_OBJECTS_INHERIT));
    // Same mask and inheritance as the refused calls above, so those failed because of the object
    // or the account name.
    EXPECT_TRUE(acl.GrantAccessByName(L"", L"Administrators", kServiceFolderAccess, SUB_CONTAINERS_AND_OBJECTS_INHERIT));

    PACL old_acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // old_acl lies inside descriptor, so it is not freed by itself and descriptor must live until
    // the merge has read it.
    ASSERT_TRUE(TNTACL_Helper::GetSecurityInfoByName(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                     nullptr, &old_acl, nullptr, &descriptor));
    // The entry the grant adds: the mask and inheritance as given, for the
    // account's SID.
    auto merge = [](PACL into) {
        EXPLICIT_ACCESS_W entry{};
        const std::wstring trustee = L"Administrators";  // the entry points at this text
        TNTACL_Helper::BuildExplicitAccessWN(entry, trustee, kServiceFolderAccess, GRANT_ACCESS,
                                             SUB_CONTAINERS_AND_OBJECTS_INHERIT);
        PACL merged = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // PACL. The caller checks for null instead.
        EXPECT_TRUE(TNTACL_Helper::SetACEinACL(entry, into, merged));
        return merged;
    };
    // Counts the allow entries for the Administrators SID with exactly the granted mask and both
    // inheritance flags. A null list counts as 0.
    auto grants = [](PACL list) {
        BYTE admins[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof admins;
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
        int found = 0;
        for (DWORD i = 0; list && i < list->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            // Other entry types may be laid out differently, so Mask and SidStart are read only
            // after the type is known.
            if (!GetAce(list, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            // The SID is stored in place from SidStart on, so the address of that field is the
            // SID. Other flags, such as the one for inherited entries, are masked out.
            if (EqualSid(&ace->SidStart, admins) && ace->Mask == kServiceFolderAccess &&
                (ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ==
                    (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
                ++found;
        }
        return found;
    };
    PACL once = merge(old_acl);
    ASSERT_NE(once, nullptr);
    EXPECT_TRUE(IsValidAcl(once));
    EXPECT_EQ(grants(once), 1);
    // The merged list is a separate allocation from the system, so it is released apart from
    // descriptor.
    LocalFree(once);
    LocalFree(descriptor);
}

}  // namespace
