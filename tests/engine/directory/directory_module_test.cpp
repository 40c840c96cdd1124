/*
 * Checks how the core answers questions about users, mailboxes, addresses and the clock without a
 * directory module, with one, and with one that refuses to start. The fixture makes its temporary
 * folder both base and program directory, so a test copies QN_TEST.DLL there before loading. Once
 * loaded, the module is steered and inspected through its own test exports, and an environment
 * variable makes it refuse. The last test sends a whole delivery through the module's user.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/resource/resource_file.h"
#include "tests/engine/addresses/address_fixture.h"

using namespace addresstest;

namespace {

// Cuts the program's full path at its last backslash, which leaves the folder without a trailing
// one.
std::string test_program_folder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *std::strrchr(path, '\\') = '\0';
    return path;
}

class DirectoryModule : public MailSystem {
protected:
    // The resource file is opened once for the whole suite and must lie beside the test program.
    static void SetUpTestSuite() {
        ASSERT_EQ(open_resource_file((test_program_folder() + "\\TOLVANE.DAT").c_str(), 1, nullptr), 1);
    }
    static void TearDownTestSuite() { close_resource_file(nullptr); }

    void SetUp() override {
        MailSystem::SetUp();
        add_user("info", "U;info;Info Desk");
        set_base_directory(dir.path().c_str());
        set_program_directory(dir.path().c_str());
        // A null value removes the variable. The environment belongs to the process, so a value
        // left behind would make the module refuse in later tests.
        SetEnvironmentVariableA("QN_TEST_REFUSE", nullptr);
    }
    void TearDown() override {
        // Windows does not let a loaded DLL's file be deleted, so the module is released before
        // the base fixture cleans up.
        unload_directory_module();
        SetEnvironmentVariableA("QN_TEST_REFUSE", nullptr);
        MailSystem::TearDown();
    }
    void place_module() {
        ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\QN_TEST.DLL", dir.file("QN_TEST.DLL").c_str(), FALSE));
    }
    // Looks up an export in the already loaded module and returns null if the name is missing, so
    // callers check before calling. T must include SERVICE_CALL, because the cast through void*
    // hides any mismatch from the compiler.
    template <typename T>
    T module_export(const char* name) {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("QN_TEST.DLL"), name)));
    }
    std::string mailbox_of(const char* user, int* result) {
        char path[260];
        *result = get_mailbox_path(path, user, "");
        return path;
    }
};

TEST_F(DirectoryModule, WithoutAModuleTheBuiltInUsersAnswer) {
    load_directory_module(false);
    EXPECT_EQ(directory_standalone(), 1);
    int result;
    // The lookup ignores case, and the path uses the stored spelling, info.
    EXPECT_EQ(mailbox_of("INFO", &result), dir.file("MAIL\\info"));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(check_user_group("", "info", "MAILUSERS"), -1);
    user_info info;
    get_user_info("info", "", &info);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.forward_to[0], '\0');
    char name[64], address[64], full[64];
    EXPECT_EQ(find_user("", "Info", name, sizeof name, address, sizeof address, full, sizeof full), 1);
    EXPECT_STREQ(address, "info@local.dom");
    EXPECT_STREQ(full, "Info Desk");
    EXPECT_EQ(begin_user_access("info", "", nullptr), 1);
}

TEST_F(DirectoryModule, AModuleTakesOverAndMinusNIgnoresIt) {
    place_module();
    load_directory_module(true);  // -N
    EXPECT_EQ(directory_standalone(), 1);
    // A null handle shows that the DLL was not even loaded, which is stronger than its answers
    // being ignored.
    EXPECT_EQ(GetModuleHandleA("QN_TEST.DLL"), nullptr);
    unload_directory_module();

    load_directory_module(false);
    ASSERT_EQ(directory_standalone(), 0);
    auto base_seen = module_export<const char*(SERVICE_CALL*)()>("QN_TestBaseSeen");
    ASSERT_NE(base_seen, nullptr);
    // The module copied this folder from its initialisation record, so the core must have set it
    // before calling QN_Initialise.
    EXPECT_EQ(std::string(base_seen()), dir.path());
    int result;
    // This is the module's fixed answer, given as long as QN_TEST_MAILBOX is not set.
    EXPECT_EQ(mailbox_of("moduser", &result), "C:\\MODULE\\MODUSER");
    EXPECT_EQ(result, 1);
    mailbox_of("info", &result);
    EXPECT_EQ(result, 0);  // the built-in users are not asked while a module is active
    mailbox_of("busy", &result);
    // The module's -255 reaches the caller unchanged and stays distinct from 0, an unknown user.
    EXPECT_EQ(result, -255);
    char text[80] = "anything";
    EXPECT_EQ(check_user_password("moduser", nullptr, text, 1), 0);  // no password entry: never verified
    user_info info;
    get_user_info("moduser", "", &info);
    EXPECT_STREQ(info.forward_to, "elsewhere@remote.org");
    EXPECT_EQ(info.flags, static_cast<uint32_t>(USER_KEEP_FORWARDED_COPY));

    char user[kResolvedUserSize], host[kResolvedHostSize];
    EXPECT_EQ(classify_address("moduser@local.dom", user, host), 1);
    EXPECT_EQ(classify_address("busy@local.dom", user, host), -255);
    // The domain is local but the module does not know info, and its 0 becomes -1 here.
    EXPECT_EQ(classify_address("info@local.dom", user, host), -1);
}

TEST_F(DirectoryModule, ARefusedInitialisationLeavesTheCoreStandalone) {
    place_module();
    // The module reads the variable inside QN_Initialise, so it has to be set before loading.
    SetEnvironmentVariableA("QN_TEST_REFUSE", "1");
    load_directory_module(false);
    EXPECT_EQ(directory_standalone(), 1);
    EXPECT_EQ(GetModuleHandleA("QN_TEST.DLL"), nullptr);
    int result;
    // After the refusal the built-in users answer again, in contrast to the test above, where info
    // was unknown.
    mailbox_of("info", &result);
    EXPECT_EQ(result, 1);
}

TEST_F(DirectoryModule, TheModuleClockCountsOnlyWithAPossibleTime) {
    place_module();
    load_directory_module(false);
    ASSERT_EQ(directory_standalone(), 0);
    auto set_date = module_export<void(SERVICE_CALL*)(const packed_date*, int16_t)>("QN_TestSetDate");
    ASSERT_NE(set_date, nullptr);
    // The fields start with year, month, day, hour and minute. Year 30 comes back as 130 below,
    // the form the rows use with 126.
    const packed_date good{30, 6, 15, 23, 59, 0, 6};
    set_date(&good, 7);
    packed_date now;
    EXPECT_EQ(get_packed_date(&now), 7);
    EXPECT_EQ(now.year, 130);
    EXPECT_EQ(now.hour, 23);
    // Each of the first six rows puts one field just out of range and still claims success with 5.
    // The last has a valid date but result 0, so the return code alone must reject it.
    struct row {
        const char* what;
        packed_date date;
        int16_t result;
    } rows[] = {
        {"month 0", {126, 0, 15, 12, 0, 0, 1}, 5},
        {"month 13", {126, 13, 15, 12, 0, 0, 1}, 5},
        {"day 0", {126, 6, 0, 12, 0, 0, 1}, 5},
        {"day 32", {126, 6, 32, 12, 0, 0, 1}, 5},
        {"hour 24", {126, 6, 15, 24, 0, 0, 1}, 5},
        {"minute 60", {126, 6, 15, 12, 60, 0, 1}, 5},
        {"no answer", {126, 6, 15, 12, 0, 0, 1}, 0},
    };
    for (const row& r : rows) {
        set_date(&r.date, r.result);
        // The module would have answered 5 or 0, so a 1 can only come from the local clock.
        EXPECT_EQ(get_packed_date(&now), 1) << r.what;  // the local clock answered
    }
}

TEST_F(DirectoryModule, DeliveryForwardsWithTheEnvelopeSenderAndEndsTheUserAccess) {
    place_module();
    load_directory_module(false);
    ASSERT_EQ(directory_standalone(), 0);
    CreateDirectoryA(dir.file("QUEUE").c_str(), nullptr);
    queue_configure(dir.file("QUEUE").c_str(), 1800, 16, 0);
    queue_startup();
    job_record* job = create_job(QUEUE_CORE, "bounce-to@remote.org", nullptr, 0);
    ASSERT_NE(job, nullptr);
    add_job_recipient(job, "moduser@local.dom");
    append_job_data_line(job, "From: Someone Else <forged@elsewhere.org>\r\nSubject: hi\r\n\r\nbody\r\n");
    close_job(job);
    ASSERT_EQ(open_job(job), 1);
    char error[kDeliveryErrorSize];
    // The module's mailbox directory does not exist: the forwarded copy goes
    // out, the local copy the user asked to keep cannot be written.
    EXPECT_EQ(deliver_local_or_group(job, "moduser", "", error, "moduser@local.dom", "", nullptr), DELIVERY_DEFERRED);
    EXPECT_STREQ(error, "File creation error delivering to 'moduser'.");
    close_job(job);
    auto open_accesses = module_export<int32_t(SERVICE_CALL*)()>("QN_TestOpenAccesses");
    ASSERT_NE(open_accesses, nullptr);
    // The module counts up when an access begins and down when it ends, so zero means the two
    // balance even though the delivery was deferred.
    EXPECT_EQ(open_accesses(), 0);

    queue_scan* scan = nullptr;
    job_record* forward = nullptr;
    for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan))
        if (j != job) forward = j;
    end_queue_scan(scan);
    ASSERT_NE(forward, nullptr);
    ASSERT_EQ(open_job(forward), 1);
    job_info info{};
    get_job_info(forward, &info);
    EXPECT_STREQ(info.sender, "bounce-to@remote.org");
    // The recipient list is rewound before its first entry is read.
    rewind_job(forward, 1);
    EXPECT_STREQ(next_job_recipient(forward, 0, nullptr), "elsewhere@remote.org");
    close_job(forward);
    queue_shutdown();
}

}  // namespace
