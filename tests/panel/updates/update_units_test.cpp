// The update layers that need no server: archive names, the php.ini
// instruction, the update list, the progress text and the file digest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "panel/core/archive/entry_path.h"
#include "panel/core/crypto/file_sha256.h"
#include "panel/core/updates/php_ini_instruction.h"
#include "panel/core/updates/update_list.h"
#include "panel/core/updates/updates_install.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::wide;

// A result has two fields, and exactly one of them must be filled: an accepted name gives its
// cleaned path in relative and an empty problem, a refused one gives an empty relative and a text
// in problem.
TEST(ArchiveEntryPath, AcceptsNamesBelowTheTargetAndRefusesEveryOtherPlace) {
    struct Case {
        const wchar_t* name;
        const wchar_t* relative;  // null: refused
    };
    // The accepted rows also fix the cleaning: slashes become backslashes, and empty or "."
    // segments drop out, so "conf//extra/./a.conf" becomes "conf\extra\a.conf". "./" is refused
    // because nothing is left after that. Dots inside a name are fine, but a segment of dots alone
    // is not, even with a blank behind it. Device names match as a whole name before the
    // extension, so "COM1" is refused while "COM10" and "console.txt" pass.
    const Case cases[] = {
        {L"bin/httpd.exe", L"bin\\httpd.exe"},
        {L"bin\\httpd.exe", L"bin\\httpd.exe"},
        {L"conf//extra/./a.conf", L"conf\\extra\\a.conf"},
        {L"modules/", L"modules"},
        {L"a..b/c...d.txt", L"a..b\\c...d.txt"},
        {L"..\\..\\x.dll", nullptr},
        {L"../x.dll", nullptr},
        {L"bin/../../x.dll", nullptr},
        {L"bin/.../x.dll", nullptr},
        {L"bin/.. /x.dll", nullptr},
        {L"\\Windows\\x.dll", nullptr},
        {L"/etc/passwd", nullptr},
        {L"C:\\Windows\\x.dll", nullptr},
        {L"C:x.dll", nullptr},
        {L"\\\\server\\share\\x.dll", nullptr},
        {L"//server/share/x.dll", nullptr},
        {L"php.ini:stream", nullptr},
        {L"", nullptr},
        {L"./", nullptr},
        // Devices in any folder and with any extension; names Windows would
        // change (a trailing dot or blank) or cannot hold.
        {L"COM1", nullptr},
        {L"bin/lpt9.log", nullptr},
        {L"conf/NUL.txt", nullptr},
        {L"con", nullptr},
        {L"AUX .txt", nullptr},
        {L"CONOUT$", nullptr},
        {L"COM10", L"COM10"},
        {L"console.txt", L"console.txt"},
        {L"readme.", nullptr},
        {L"bin /x.dll", nullptr},
        {L"a?b", nullptr},
        {L"a\x01b", nullptr},
    };
    for (const Case& c : cases) {
        // The rows share the same expectations, so without the trace a failure would not tell
        // which name caused it.
        SCOPED_TRACE(formkit::narrow(c.name));
        panel::EntryPath checked = panel::CheckEntryPath(c.name);
        if (c.relative) {
            EXPECT_EQ(checked.relative, c.relative);
            EXPECT_TRUE(checked.problem.empty());
        } else {
            EXPECT_TRUE(checked.relative.empty());
            EXPECT_FALSE(checked.problem.empty());
        }
    }
}

// ApplyPhpIniInstruction edits the ini text in place and returns whether it changed it; both are
// checked for each row.
TEST(PhpIniInstruction, TogglesOnlyTheLeadingSemicolonOfTheExtensionLine) {
    struct Case {
        const char* extra;
        const char* before;
        const char* after;
    };
    const char* kLine = "zend_extension_ts=\"C:\\php\\ext\\eAccelerator_ts.dll\"";
    std::string line = kLine;
    // eacc_on adds the semicolon and eacc_off removes it, so "on" is what disables the line in
    // php.ini. In "  ;%L" only the semicolon goes; the two blanks before it stay.
    const Case cases[] = {
        // Comments the active line out; a commented one stays.
        {"eacc_on", "a=1\r\n%L\r\nb=2\r\n", "a=1\r\n;%L\r\nb=2\r\n"},
        {"eacc_on", ";%L\n", ";%L\n"},
        {"eacc_on", "  ; %L\n", "  ; %L\n"},
        // An active line with a trailing comment is still active: it gets its ";".
        {"eacc_on", "%L ; cache\n", ";%L ; cache\n"},
        // Makes the line active again, losing only the leading ";".
        {"eacc_off", ";%L ; cache\n", "%L ; cache\n"},
        {"eacc_off", "  ;%L", "  %L"},
        {"eacc_off", "%L ; cache\n", "%L ; cache\n"},
        // Other lines that name the DLL are no extension line.
        {"eacc_on", "; see eAccelerator_ts.dll\n", "; see eAccelerator_ts.dll\n"},
        {"eacc_on", "extension=eAccelerator_ts.dll\n", "extension=eAccelerator_ts.dll\n"},
        // Any other instruction changes nothing.
        {"", "%L\n", "%L\n"},
        {"eacc", "%L\n", "%L\n"},
    };
    // Puts the real extension line in place of each %L. The search restarts at the beginning after
    // each replacement and ends only because the line itself holds no "%L".
    auto expand = [&](std::string text) {
        for (size_t at; (at = text.find("%L")) != std::string::npos;) text.replace(at, 2, line);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extra) + " | " + c.before);
        std::string ini = expand(c.before);
        bool changed = panel::ApplyPhpIniInstruction(ini, wide(c.extra));
        EXPECT_EQ(ini, expand(c.after));
        // The expected return value follows from the row itself: the text must count as changed
        // exactly when before and after differ. One side is made a std::string so that contents
        // are compared, not the addresses of two literals.
        EXPECT_EQ(changed, std::string(c.before) != c.after);
    }
}

// The fixture has four software elements, but the one inside <other> is not a direct child of the
// root and must not be listed, which leaves three.
TEST(UpdateList, ReadsTheSoftwareChildrenOfTheRootInOrder) {
    testsupport::ScratchDir dir("upd");
    const std::string path = dir.file("updates.xml");
    testsupport::write_file(path,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n"
                            "<software><program>Vantora</program><version>0.91</version><url>http://h/v.7z</url>"
                            "<sha256>AB</sha256></software>\n"
                            "<other><software><program>Nested</program></software></other>\n"
                            "<software><program>PHP</program><version>5.3</version><extra>eacc_on</extra></software>\n"
                            "<software><program>Caf\xc3\xa9</program></software>\n"
                            "</updates>\n");
    auto entries = panel::ReadUpdateList(wide(path));
    // An assertion, since the lines below index the entries and must not run on a shorter list.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].program, L"Vantora");
    EXPECT_EQ(entries[0].version, L"0.91");
    EXPECT_EQ(entries[0].url, L"http://h/v.7z");
    // A child element that is absent reads as an empty string, not as an error.
    EXPECT_EQ(entries[0].extra, L"");
    EXPECT_EQ(entries[0].sha256, L"AB");
    EXPECT_EQ(entries[1].program, L"PHP");
    EXPECT_EQ(entries[1].extra, L"eacc_on");
    EXPECT_EQ(entries[1].url, L"");
    // The two UTF-8 bytes C3 A9 in the file arrive as the one wide character U+00E9.
    EXPECT_EQ(entries[2].program, L"Caf\u00e9");

    // The root is never closed. The list is all or nothing: the complete software entry before the
    // break is not returned either. A missing file gives the same empty list, so the result alone
    // does not tell the two apart.
    testsupport::write_file(path, "<updates><software><program>PHP</program></software>");
    EXPECT_TRUE(panel::ReadUpdateList(wide(path)).empty());
    EXPECT_TRUE(panel::ReadUpdateList(wide(dir.file("missing.xml"))).empty());

    // The address gets exactly one slash before the file name, whether or not the folder came with
    // one.
    EXPECT_EQ(panel::UpdateListAddress(L"http://h/dl"), L"http://h/dl/updates.xml");
    EXPECT_EQ(panel::UpdateListAddress(L"http://h/dl/"), L"http://h/dl/updates.xml");
}

TEST(UpdateInstaller, ProgressTextCountsWholeThousandsOfBytes) {
    // Division by 1000, not 1024, with the rest cut off: 2500 gives 2 and 999 gives 0.
    EXPECT_EQ(DownloadProgressText(2500, 10000), L"2/10 KB");
    EXPECT_EQ(DownloadProgressText(999, 0), L"0/0 KB");
    // Both counts lie above 4294967295, so a 32-bit value anywhere on the way would wrap and show
    // a wrong figure.
    EXPECT_EQ(DownloadProgressText(5000000000ull, 6000000000ull), L"5000000/6000000 KB");
}

TEST(FileDigest, Sha256OfAFileAndTheComparisonOfDigestTexts) {
    testsupport::ScratchDir dir("upd");
    testsupport::write_file(dir.file("abc"), "abc");
    // The digest comes back as 64 lower-case hexadecimal digits.
    const std::wstring digest = panel::FileSha256(wide(dir.file("abc")));
    EXPECT_EQ(digest, L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Upper case, a leading blank and a trailing line feed do not matter in the comparison.
    EXPECT_TRUE(panel::SameSha256(L" BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n", digest));
    // The first eight digits alone are no match; the full length has to agree.
    EXPECT_FALSE(panel::SameSha256(L"ba7816bf", digest));
    // A list entry without a sha256 element holds just such an empty text, and it must not pass as
    // a match.
    EXPECT_FALSE(panel::SameSha256(L"", digest));
    // A file that cannot be read is reported by an empty digest.
    EXPECT_TRUE(panel::FileSha256(wide(dir.file("missing"))).empty());
}
