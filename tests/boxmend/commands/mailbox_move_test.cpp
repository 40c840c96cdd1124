/*
 * Runs -MOVE and -WAIT on scratch mailboxes and looks at the files on disk as well as the exit
 * code and messages. The move tests start from the same six files, of which three move and three
 * stay. They expect all or nothing: after a refusal or a failed copy the source is still there and
 * no copies are left behind.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/boxmend/support/boxmend_run.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// The three files that move hold 3000 + 118 + 4 = 3122 bytes, which the program reports as "3
// files, 3KB". Changing a size or adding a file here means changing that expected line too.
void fill_mailbox(const testsupport::ScratchDir& box) {
    write_file(box.file("FOL01234.ZFM"), std::string(3000, 'm'));
    write_file(box.file("FOL01234.ZFI"), std::string(118, 'i'));
    write_file(box.file("HIERARCH.ZF"), "tree");
    write_file(box.file("zephml.ini"), "stays");
    write_file(box.file("HOMEBOX.ZF"), "stays");
    write_file(box.file("NEW00001.CNM"), "stays");
}

TEST(BoxmendMove, MovesEverythingButTheMarkersAndNewMail) {
    testsupport::ScratchDir source{"mvs"}, target{"mvt"};
    fill_mailbox(source);
    std::string destination = target.file("a\\b\\box");  // parents created too
    boxmend_result result = run_boxmend({"-MOVE", source.path(), destination});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(result.printed("Moving 3 files, 3KB")) << result.output;
    EXPECT_TRUE(result.printed("Mailbox successfully moved.")) << result.output;
    for (const char* name : {"FOL01234.ZFM", "FOL01234.ZFI", "HIERARCH.ZF"}) {
        EXPECT_TRUE(file_exists(destination + "\\" + name)) << name;
        EXPECT_FALSE(file_exists(source.file(name))) << name;
    }
    EXPECT_EQ(read_file(destination + "\\FOL01234.ZFM"), std::string(3000, 'm'));
    for (const char* name : {"zephml.ini", "HOMEBOX.ZF", "NEW00001.CNM"}) {
        EXPECT_TRUE(file_exists(source.file(name))) << name;
        EXPECT_FALSE(file_exists(destination + "\\" + name)) << name;
    }
}

TEST(BoxmendMove, RefusesToOverwriteAndReportsEvenWhenQuiet) {
    testsupport::ScratchDir source{"mvs"}, target{"mvt"};
    fill_mailbox(source);
    // The file already at the destination must keep its own content, not merely exist.
    write_file(target.file("FOL01234.ZFI"), "the destination's own index");
    boxmend_result result = run_boxmend({"-QU", "-MOVE", source.path(), target.path()});
    EXPECT_EQ(result.exit_code, 4) << result.output;
    EXPECT_TRUE(result.printed("#004 MOVE: 'FOL01234.ZFI' already exists in the destination")) << result.output;
    EXPECT_EQ(read_file(target.file("FOL01234.ZFI")), "the destination's own index");
    // Only the index clashes, yet the .ZFM must not arrive either: the search for clashes has to
    // come before the first copy, whatever the order of the scan.
    EXPECT_FALSE(file_exists(target.file("FOL01234.ZFM")));
    EXPECT_TRUE(file_exists(source.file("FOL01234.ZFM")));

    // A missing source has its own code, 3, apart from the 4 of a clash or a failed copy.
    result = run_boxmend({"-QU", "-MOVE", source.file("missing"), target.path()});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_TRUE(result.printed("#003 MOVE: source directory does not exist.")) << result.output;
}

TEST(BoxmendMove, AFailedCopyTakesBackTheCopiesAndLeavesTheSourceWhole) {
    testsupport::ScratchDir source{"mvs"}, target{"mvt"};
    fill_mailbox(source);
    // A file nobody may read: its copy fails, whichever place it has in the scan.
    HANDLE held = CreateFileA(source.file("HIERARCH.ZF").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    boxmend_result result = run_boxmend({"-MOVE", source.path(), target.path()});
    // Share mode 0 makes every other attempt to read the file fail, so the handle must stay open
    // until the program has ended.
    CloseHandle(held);
    EXPECT_EQ(result.exit_code, 4) << result.output;
    EXPECT_TRUE(result.printed("#004 MOVE: An error occurred copying 'HIERARCH.ZF' - move aborted.")) << result.output;
    // Sources may be deleted only after all copies have succeeded, and copies made before the
    // failure must be removed again. Checking all three names covers both, wherever the held file
    // came in the scan.
    for (const char* name : {"FOL01234.ZFM", "FOL01234.ZFI", "HIERARCH.ZF"}) {
        EXPECT_TRUE(file_exists(source.file(name))) << name;
        EXPECT_FALSE(file_exists(target.file(name))) << name;
    }
}

TEST(BoxmendWait, ReturnsAtOnceWhenFreeAndGivesUpAfterElevenSecondsOfLocks) {
    testsupport::ScratchDir box{"wait"};
    boxmend_result free_box = run_boxmend({"-WAIT", box.path()});
    EXPECT_EQ(free_box.exit_code, 0) << free_box.output;
    EXPECT_LT(free_box.seconds, 5.0);

    // Nothing removes this lock during the run, so the wait has to run out.
    write_file(box.file("MAILBOXM.LCK"), "");
    // The -CHECK pattern matches no file and would print #041 if it were reached, which makes its
    // absence a sign that the run stopped.
    boxmend_result locked = run_boxmend({"-WAIT", box.path(), "-CHECK", box.file("*.ZFM")});
    EXPECT_EQ(locked.exit_code, 35) << locked.output;
    EXPECT_TRUE(locked.printed("#035 -WAIT command timed out waiting for lock to expire")) << locked.output;
    EXPECT_FALSE(locked.printed("#041")) << "the run stops at the time-out";
    // The lower bound proves the full wait; the five seconds above it allow for starting the
    // program on a slow machine.
    EXPECT_GE(locked.seconds, 11.0);
    EXPECT_LT(locked.seconds, 16.0);
}

}  // namespace
