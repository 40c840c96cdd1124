// The core's service command line, and services created through the real
// service control manager and read back from it and from the registry.
#include <gtest/gtest.h>

#include <cstring>

#include "service_inspection.h"
#include "tools/svcrig/core_service.h"

namespace {

struct command_case {
    const char* installer_path;
    bool interact;
    const char* arguments;
    const char* expected;
};

TEST(CoreServiceCommand, QuotedCorePathBesideTheInstallerWithSwitchAndArguments) {
    const command_case cases[] = {
        {"C:\\Program Files\\Tolvane\\svcrig.exe", false, "", "\"C:\\Program Files\\Tolvane\\tolvane.exe\" -s"},
        {"C:\\Program Files\\Tolvane\\svcrig.exe", true, "", "\"C:\\Program Files\\Tolvane\\tolvane.exe\" -sw"},
        {"C:\\Mail\\svcrig.exe", false, "-D D:\\queue", "\"C:\\Mail\\tolvane.exe\" -s -D D:\\queue"},
        {"C:\\Mail\\svcrig.exe", true, "-O", "\"C:\\Mail\\tolvane.exe\" -sw -O"},
        {"C:/Mail/Tools/svcrig.exe", false, "", "\"C:\\Mail\\Tools\\tolvane.exe\" -s"},
        // A program in a drive's root keeps the root: "C:tolvane.exe" would
        // name a file in whatever folder is current on C:.
        {"C:\\svcrig.exe", false, "", "\"C:\\tolvane.exe\" -s"},
        {"\\\\mailhost\\share\\svcrig.exe", false, "", "\"\\\\mailhost\\share\\tolvane.exe\" -s"},
        {"svcrig.exe", false, "", "\"tolvane.exe\" -s"},
    };
    for (const command_case& c : cases) {
        EXPECT_EQ(core_service_command(c.installer_path, c.interact, c.arguments), c.expected)
            << c.installer_path << " / " << c.arguments;
    }
}

// A path that GetModuleFileNameW cut at its buffer's end (260 characters or
// more) gives no installer path, so the program refuses instead of
// registering a bare "tolvane.exe".
TEST(CoreServiceCommand, InstallerPathMustBeWhole) {
    const std::wstring whole = L"C:\\Mail Server\\svcrig.exe";
    EXPECT_EQ(installer_path_from_module_name(whole.c_str(), static_cast<DWORD>(whole.size()), MAX_PATH),
              "C:\\Mail Server\\svcrig.exe");
    std::wstring cut = L"C:\\" + std::wstring(MAX_PATH, L'd');
    EXPECT_EQ(installer_path_from_module_name(cut.c_str(), MAX_PATH, MAX_PATH), "");
    EXPECT_EQ(installer_path_from_module_name(cut.c_str(), MAX_PATH - 1, MAX_PATH), std::string("C:\\") + std::string(MAX_PATH - 4, 'd'));
    EXPECT_EQ(installer_path_from_module_name(L"", 0, MAX_PATH), "");
    // A character the ANSI code page has no letter for (Wine's default code
    // page here is 1252).
    const std::wstring foreign = L"C:\\\u4e2d\\svcrig.exe";
    EXPECT_EQ(installer_path_from_module_name(foreign.c_str(), static_cast<DWORD>(foreign.size()), MAX_PATH), "");
}

class CoreServiceInstall : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& name : created_) delete_service(name);
    }
    service_settings settings(const std::string& name, int interact, int automatic) {
        created_.push_back(name);
        service_settings s;
        default_service_settings(&s);
        std::strcpy(s.name, name.c_str());
        s.interact_with_desktop = interact;
        s.start_automatically = automatic;
        return s;
    }

private:
    std::vector<std::string> created_;
};

TEST_F(CoreServiceInstall, TypeStartAndCommandFollowTheChoices) {
    struct choice_case {
        const char* tag;
        int interact;
        int automatic;
        DWORD type;
        DWORD start;
        DWORD registry_start;
    } cases[] = {
        {"Plain", 0, 0, 0x10, SERVICE_DEMAND_START, 3},
        {"Desk", 1, 0, 0x110, SERVICE_DEMAND_START, 3},
        {"Auto", 0, 1, 0x10, SERVICE_AUTO_START, 2},
        {"Both", 1, 1, 0x110, SERVICE_AUTO_START, 2},
    };
    for (const choice_case& c : cases) {
        std::string name = unique_service_name(c.tag);
        SCOPED_TRACE(name);
        std::string command = core_service_command("C:\\Mail Server\\svcrig.exe", c.interact, "");
        ASSERT_EQ(install_core_service(settings(name, c.interact, c.automatic), command), INSTALL_DONE);

        installed_service found = inspect_service(name);
        ASSERT_TRUE(found.exists);
        EXPECT_EQ(found.type, c.type);
        EXPECT_EQ(found.start_type, c.start);
        EXPECT_EQ(found.error_control, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
        EXPECT_EQ(found.command_line, command);
        EXPECT_EQ(found.display_name, name);
        EXPECT_EQ(found.account, "LocalSystem");
        EXPECT_EQ(found.group, "");
        EXPECT_EQ(found.dependencies, "");
        EXPECT_EQ(found.description, "Tolvane Mail Transport System core process");

        EXPECT_EQ(service_registry_text(name, "ImagePath"), command);
        EXPECT_EQ(service_registry_text(name, "Description"), "Tolvane Mail Transport System core process");
        EXPECT_EQ(service_registry_number(name, "Type"), c.type);
        EXPECT_EQ(service_registry_number(name, "Start"), c.registry_start);
    }
}

TEST_F(CoreServiceInstall, RestartPolicyHandedToTheServiceManager) {
    core_failure_actions failure;
    fill_core_failure_actions(&failure);
    EXPECT_EQ(failure.record.dwResetPeriod, 6000u);
    EXPECT_EQ(failure.record.lpRebootMsg, nullptr);
    EXPECT_EQ(failure.record.lpCommand, nullptr);
    ASSERT_EQ(failure.record.cActions, 3u);
    for (DWORD i = 0; i < 3; i++) {
        EXPECT_EQ(failure.record.lpsaActions[i].Type, SC_ACTION_RESTART);
        EXPECT_EQ(failure.record.lpsaActions[i].Delay, 60000u);
    }
}

// What the service manager kept of the restart actions. Wine's accepts them
// without keeping them, so there this test cannot judge anything and says
// so as a skip (CTest lists it as skipped); the record handed over is
// checked above on every system.
TEST_F(CoreServiceInstall, RestartActionsKeptByTheServiceManager) {
    std::string name = unique_service_name("Restart");
    ASSERT_EQ(install_core_service(settings(name, 0, 1), core_service_command("C:\\Mail\\svcrig.exe", 0, "")),
              INSTALL_DONE);
    installed_service found = inspect_service(name);
    ASSERT_TRUE(found.exists);
    if (!found.failure_actions_known) {
        GTEST_SKIP() << "this service manager keeps no failure actions (Wine answers the query with an error)";
    }
    EXPECT_EQ(found.failure_reset_seconds, 6000u);
    ASSERT_EQ(found.failure_actions.size(), 3u);
    for (const SC_ACTION& action : found.failure_actions) {
        EXPECT_EQ(action.Type, SC_ACTION_RESTART);
        EXPECT_EQ(action.Delay, 60000u);
    }
}

TEST_F(CoreServiceInstall, ATakenNameFailsAndLeavesTheServiceAsItWas) {
    std::string name = unique_service_name("Taken");
    std::string first = core_service_command("C:\\First\\svcrig.exe", false, "");
    ASSERT_EQ(install_core_service(settings(name, 0, 0), first), INSTALL_DONE);

    EXPECT_EQ(install_core_service(settings(name, 1, 1), core_service_command("C:\\Second\\svcrig.exe", true, "")),
              INSTALL_CREATE_FAILED);
    installed_service found = inspect_service(name);
    EXPECT_EQ(found.command_line, first);
    EXPECT_EQ(found.type, 0x10u);
    EXPECT_EQ(found.start_type, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST_F(CoreServiceInstall, AnEmptyNameIsRefusedByTheServiceManager) {
    EXPECT_EQ(install_core_service(settings("", 0, 0), "\"C:\\Mail\\tolvane.exe\" -s"), INSTALL_CREATE_FAILED);
}

}  // namespace
