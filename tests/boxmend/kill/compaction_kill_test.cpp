#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "mailcore/store/formats/version2/version2_check.h"
#include "tests/boxmend/support/boxmend_run.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace v2fixture;

constexpr int kMessages = 5000;
constexpr int kKills = 12;

TEST(BoxmendCompactionKill, EveryMessageSurvivesExactlyOnce) {
    testsupport::ScratchDir dir{"kill"};
    std::string path = dir.file("FOLDER.ZFM");
    std::mt19937 random(20261217);
    std::vector<message> messages;
    std::vector<std::string> live;
    for (int i = 0; i < kMessages; ++i) {
        bool deleted = i % 10 == 3;
        messages.push_back({make_message(i, 600 + random() % 1800), deleted ? MSG_DELETED : 0u});
        if (!deleted) live.push_back(messages.back().bytes);
    }
    live = sorted(live);
    layout folder = build(messages);

    write(path, folder);
    std::string new_master = dir.file("FOLDER.ZM$");
    // Polls until the run has begun writing its new files (or has ended).
    auto wait_for_work = [&](HANDLE process) {
        for (int i = 0; i < 10000 && !testsupport::file_exists(new_master); ++i)
            if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0) return false;
        return true;
    };
    // How long the copying takes here, on the first run, which is not killed.
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(start_boxmend({"-QU", "-COMPRESS", path}, &process));
    ASSERT_TRUE(wait_for_work(process.hProcess));
    auto copying = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD copy_ms = static_cast<DWORD>(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copying).count()) + 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    write(path, folder);  // again with its deleted messages

    int killed_mid_work = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        ASSERT_TRUE(start_boxmend({"-QU", "-COMPRESS", path}, &process));
        // Every third kill lands at any moment of the run, start-up included;
        // the others once the new files are being written.
        DWORD delay = random() % (copy_ms + 1);
        if (kill % 3 == 0 || wait_for_work(process.hProcess)) WaitForSingleObject(process.hProcess, delay);
        const bool ended_first = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        TerminateProcess(process.hProcess, 99);
        // A run that ended before its kill shows the first run's time was
        // long (the machine was busier then): later delays come from a
        // shorter span, so the kills keep landing inside the work.
        if (ended_first) copy_ms = copy_ms / 2 + 1;
        WaitForSingleObject(process.hProcess, 10000);
        if (testsupport::file_exists(new_master) || testsupport::file_exists(dir.file("FOLDER.ZC$")))
            ++killed_mid_work;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    boxmend_result last = run_boxmend({"-COMPRESS", path});
    EXPECT_EQ(last.exit_code, 0) << last.output;
    EXPECT_TRUE(last.printed("successfully compacted")) << last.output;

    EXPECT_EQ(v2_check_folder(path.c_str(), nullptr, nullptr, nullptr), V2_CHECK_OK);
    std::vector<std::string> after = sorted(live_messages(path));
    EXPECT_EQ(after.size(), live.size());
    EXPECT_TRUE(after == live) << "messages lost, changed or doubled";
    EXPECT_EQ(read_index(path).size(), live.size());
    for (const char* left : {"FOLDER.ZI$", "FOLDER.ZM$", "FOLDER.ZC$"})
        EXPECT_FALSE(testsupport::file_exists(dir.file(left))) << left;
    // The kills must land inside the work, not before or after it.
    EXPECT_GE(killed_mid_work, kKills / 3);
}

}  // namespace
