#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/startup/instance_guard.h"

namespace {

TEST(InstanceSemaphoreName, DirectoryFoldedAndCut) {
    char name[128];
    instance_semaphore_name("C:\\Mail/Tolvane", name, sizeof name);
    EXPECT_STREQ(name, "tolvane32.vessoq.run.c..mail.tolvane");
    std::string long_dir = "D:\\" + std::string(80, 'X');
    instance_semaphore_name(long_dir.c_str(), name, sizeof name);
    EXPECT_EQ(std::string(name), "tolvane32.vessoq.run.d.." + std::string(57, 'x'));
}

TEST(InstanceSemaphore, SecondTakeOnTheSameDirectoryIsRefused) {
    std::string dir = "Z:\\instance-test\\" + std::to_string(GetCurrentProcessId());
    HANDLE first, second, other;
    ASSERT_EQ(take_instance_semaphore(dir.c_str(), &first), INSTANCE_TAKEN);
    // Held in the global namespace, where a service's core and a desktop's meet.
    char name[128];
    instance_semaphore_name(dir.c_str(), name, sizeof name);
    HANDLE global = OpenSemaphoreA(SYNCHRONIZE, FALSE, (std::string("Global\\") + name).c_str());
    EXPECT_NE(global, nullptr);
    if (global) CloseHandle(global);
    HANDLE session = OpenSemaphoreA(SYNCHRONIZE, FALSE, (std::string("Local\\") + name).c_str());
    EXPECT_EQ(session, nullptr) << "the semaphore is in the session's own namespace";
    if (session) CloseHandle(session);
    // The name ignores case: the same directory written differently is the same core.
    EXPECT_EQ(take_instance_semaphore(("z" + dir.substr(1)).c_str(), &second), INSTANCE_ALREADY_RUNNING);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(take_instance_semaphore((dir + "-other").c_str(), &other), INSTANCE_TAKEN);
    CloseHandle(other);
    CloseHandle(first);
    // Once the first core has gone, the directory is free again.
    ASSERT_EQ(take_instance_semaphore(dir.c_str(), &first), INSTANCE_TAKEN);
    CloseHandle(first);
}

}  // namespace
