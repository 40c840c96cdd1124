// The text-file editor: a file goes through the edit control and back
// unchanged, OK keeps a .BAK copy, Cancel touches nothing, and an edit is
// saved with CR LF line ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "mailcore/ui/framework/text_file_editor.h"
#include "tests/support/test_support.h"
#include "tests/ui/support/window_bench.h"

namespace {

// Each case runs edit_text_file inside uibench::WhileModal: the first lambda opens the dialog and
// blocks, the second works the open window, and the call's result lands in saved, 1 after OK and 0
// after Cancel. Text is read and set through control 101. The files in the scratch folder are then
// compared byte for byte, so line ends count as much as words. Lines of 1000 characters would show
// any wrapping or cutting on the way.
const std::string kLongLine(1000, 'x');

std::string Fixture() {
    std::string text = "# rules\r\n";
    // The alphabet repeats, so a piece that is moved or swapped shows up, which a line of one
    // letter would hide. The 1000th letter is 'l', as 999 % 26 is 11.
    for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
    text += "\r\nshort line\r\n\r\nlast\r\n";
    return text;
}

TEST(TextFileEditor, OkRoundTripsLongLinesByteForByteAndKeepsABackup) {
    testsupport::ScratchDir dir("fedit");
    const std::string path = dir.file("RULES.TOL");
    const std::string original = Fixture();
    ASSERT_TRUE(testsupport::write_file(path, original));
    std::string shown, title;
    int saved = static_cast<int>(uibench::WhileModal(
        [&] { return edit_text_file(path.c_str()); },
        [&](HWND dialog) {
            // Both texts are read before the click, since the windows are gone once OK has closed
            // the dialog.
            shown = uibench::WindowText(GetDlgItem(dialog, 101));
            title = uibench::WindowText(dialog);
            uibench::ClickButton(dialog, IDOK);
        }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(shown, original) << "each line whole, followed by CR LF";
    EXPECT_EQ(title, "Edit file - RULES.TOL");
    EXPECT_EQ(testsupport::read_file(path), original);
    EXPECT_EQ(testsupport::read_file(dir.file("RULES.BAK")), original);
    EXPECT_EQ(testsupport::file_names(dir.path() + "\\*").size(), 2u) << "no temporary file is left";
}

TEST(TextFileEditor, CancelLeavesTheFileAloneAndAnEditIsSavedWithCrLf) {
    testsupport::ScratchDir dir("fedit");
    const std::string path = dir.file("TASKS.TOL");
    ASSERT_TRUE(testsupport::write_file(path, "one\r\ntwo\r\n"));
    int saved = static_cast<int>(uibench::WhileModal([&] { return edit_text_file(path.c_str()); },
                                                     [](HWND dialog) {
                                                         uibench::SetEditText(dialog, 101, "changed");
                                                         uibench::ClickButton(dialog, IDCANCEL);
                                                     }));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(testsupport::read_file(path), "one\r\ntwo\r\n");
    EXPECT_FALSE(testsupport::file_exists(dir.file("TASKS.BAK")));

    saved = static_cast<int>(uibench::WhileModal([&] { return edit_text_file(path.c_str()); },
                                                 [](HWND dialog) {
                                                     // The text set here has no line end after "three",
                                                     // yet the saved file must end with one.
                                                     uibench::SetEditText(dialog, 101, "one\r\n" + kLongLine + "\r\nthree");
                                                     uibench::ClickButton(dialog, IDOK);
                                                 }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(testsupport::read_file(path), "one\r\n" + kLongLine + "\r\nthree\r\n");
    // The backup is the text from before this save; the first test can't show that, as nothing was
    // edited there.
    EXPECT_EQ(testsupport::read_file(dir.file("TASKS.BAK")), "one\r\ntwo\r\n");
}

TEST(TextFileEditor, MissingFilesAndPaths) {
    testsupport::ScratchDir dir("fedit");
    // A file that does not exist yet opens empty and is made by OK; without
    // an extension there is no backup to keep.
    const std::string path = dir.file("NOTES");
    int saved = static_cast<int>(uibench::WhileModal([&] { return edit_text_file(path.c_str()); },
                                                     [](HWND dialog) {
                                                         EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 101)), "");
                                                         uibench::SetEditText(dialog, 101, "new");
                                                         uibench::ClickButton(dialog, IDOK);
                                                     }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(testsupport::read_file(path), "new\r\n");
    EXPECT_EQ(testsupport::file_names(dir.path() + "\\*").size(), 1u);
    // No WhileModal here: an empty or null path has to return 0 without a dialog, or the test
    // would hang with nothing to close it.
    EXPECT_EQ(edit_text_file(""), 0);
    EXPECT_EQ(edit_text_file(nullptr), 0);
}

}  // namespace
