// Writing TOLVANE.INI back: owned sections replaced in place, the others
// kept byte for byte, missing ones appended, backups rotated, and a failed
// rewrite leaving the old file as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "config_test_support.h"
#include "mailcore/engine/config/config_hooks.h"
#include "mailcore/engine/config/config_keywords.h"
#include "mailcore/engine/config/config_loader.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/config/ini_rewrite.h"
#include "mailcore/engine/resource/resource_file.h"

namespace {

using testsupport::data_path;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// What a reload gives for the keys the writer drops (their defaults) or
// writes in a normal form (DEBUG as 1).
std::string as_written(std::string dump) {
    // The newline closes each text, so DEBUG=7 cannot match the front of a line such as DEBUG=70.
    const std::pair<const char*, const char*> changes[] = {
        {"SWAPIDS=0\n", "SWAPIDS=1\n"},
        {"AUTOMAINTENANCE=4\n", "AUTOMAINTENANCE=0\n"},
        {"MAILBOX_MODE=2\n", "MAILBOX_MODE=0\n"},
        {"DEBUG=7\n", "DEBUG=1\n"},
    };
    // Only the first match is changed, and a text the dump lacks is skipped, so one table serves
    // both fixtures.
    for (auto [from, to] : changes) {
        size_t at = dump.find(from);
        if (at != std::string::npos) dump.replace(at, strlen(from), to);
    }
    return dump;
}

// Counts the plain files directly in a directory. A directory that cannot be searched gives 0, the
// same as an empty one.
int files_in(const std::string& directory) {
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        // Skipping directories also drops the "." and ".." entries that the "*" pattern finds.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return count;
}

TEST(MainIniSave, OwnedSectionsReplacedInPlaceOthersKeptAndSettingsRoundTrip) {
    const struct {
        const char* fixture;
        const char* saved;  // the expected file after the save
    } cases[] = {
        {"full.ini", "full.saved"},        // every section present; [TolvaneS] and [Quillon] kept
        {"minimal.ini", "minimal.saved"},  // the missing sections appended in order
    };
    for (const auto& c : cases) {
        ConfigDirectory dir;
        dir.use_fixture(c.fixture);
        ASSERT_EQ(load_core_config(), 1) << c.fixture;
        // The dump is taken now because the load after the save fills the same settings record
        // again.
        std::string loaded = dump_core_config();
        // Without the flag save_main_ini returns 0 and writes nothing, as the next test shows.
        set_core_config_changed(true);
        ASSERT_EQ(save_main_ini(), 1) << c.fixture;
        EXPECT_EQ(read_file(dir.ini_path()), read_file(data_path(c.saved))) << c.fixture;
        ASSERT_EQ(load_core_config(), 1) << c.fixture;
        EXPECT_EQ(dump_core_config(), as_written(loaded)) << c.fixture;
    }
}

TEST(MainIniSave, NothingWrittenWhileSettingsUnchanged) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    ASSERT_EQ(load_core_config(), 1);
    // Set by hand so that the result does not depend on what the load leaves in the flag.
    set_core_config_changed(false);
    EXPECT_EQ(save_main_ini(), 0);
    EXPECT_EQ(read_file(dir.ini_path()), read_file(data_path("full.ini")));
    EXPECT_FALSE(file_exists(dir.file("TOLVANE.BAK")));
}

TEST(MainIniSave, SecondSaveTurnsTheFirstBackupIntoTheSecond) {
    ConfigDirectory dir;
    dir.use_fixture("minimal.ini");
    std::string original = read_file(dir.ini_path());
    ASSERT_EQ(load_core_config(), 1);
    set_core_config_changed(true);
    ASSERT_EQ(save_main_ini(), 1);
    EXPECT_EQ(read_file(dir.file("TOLVANE.BAK")), original);
    EXPECT_FALSE(file_exists(dir.file("TOLVANE.BK2")));
    std::string first = read_file(dir.ini_path());

    // The changed flag is not set a second time, so the test relies on the first save not turning
    // the next one into a 0.
    current_core_config().poll = 99;
    ASSERT_EQ(save_main_ini(), 1);
    // Each save moves the contents one place on: the original went from TOLVANE.INI to .BAK to
    // .BK2, the first save's output from TOLVANE.INI to .BAK.
    EXPECT_EQ(read_file(dir.file("TOLVANE.BK2")), original);
    EXPECT_EQ(read_file(dir.file("TOLVANE.BAK")), first);
    EXPECT_NE(read_file(dir.ini_path()).find("POLL: 99\r\n"), std::string::npos);
}

TEST(MainIniSave, FailedRewriteLeavesTheOriginalByteIdentical) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    std::string original = read_file(dir.ini_path());
    ASSERT_EQ(load_core_config(), 1);
    current_core_config().poll = 99;
    set_core_config_changed(true);
    // A read-only file can still be read and copied to its backup but not replaced, which is how
    // the failure is brought about.
    ASSERT_TRUE(SetFileAttributesA(dir.ini_path().c_str(), FILE_ATTRIBUTE_READONLY));
    // -1 stands apart from 0, where no change was pending, and from 1, a finished save.
    EXPECT_EQ(save_main_ini(), -1) << "nothing was written, and the result says so";
    EXPECT_EQ(read_file(dir.ini_path()), original);
    // The writer's result tells the caller; nothing is left behind.
    EXPECT_EQ(rewrite_ini_file(dir.ini_path().c_str(), [](FILE*, const char*, void*) { return 0; }, nullptr),
              INI_REWRITE_NOT_REPLACED);
    EXPECT_EQ(read_file(dir.ini_path()), original);
    // Two failed rewrites have run by now, so a third file here would be a temporary one that
    // either of them left.
    EXPECT_EQ(files_in(dir.file("")), 2);  // TOLVANE.INI and its .BAK
    // Windows does not delete a read-only file, so the attribute must go before the scratch
    // directory can be emptied.
    SetFileAttributesA(dir.ini_path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(MainIniSave, MissingLineFormatsKeepTheirSectionsAsTheyStand) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    ASSERT_EQ(load_core_config(), 1);
    // ConfigDirectory opened TOLVANE.DAT, which holds the line formats. It is closed only after
    // the load, so the settings are complete and just the writer has to do without them.
    close_resource_file(nullptr);
    current_core_config().poll = 99;
    apply_ini_keyword("Domains", "new", "new.example");
    set_core_config_changed(true);
    ASSERT_EQ(save_main_ini(), 1);
    std::string saved = read_file(dir.ini_path());
    // The new value lives in memory only. The old line is still there with the fixture's bare line
    // feed, whereas written lines end in CR LF, so the section was copied and not written again.
    EXPECT_EQ(saved.find("POLL: 99"), std::string::npos);
    EXPECT_NE(saved.find("POLL: 5\n"), std::string::npos);
    EXPECT_NE(saved.find("new: new.example\r\n"), std::string::npos);  // [Domains] needs no formats
}

TEST(MainIniSave, RobotSectionWrittenByItsWriterOnceThereIsOne) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    ASSERT_EQ(load_core_config(), 1);
    // The braces leave the other hooks null, so only the robot section gets a writer.
    core_config_hooks hooks{};
    hooks.write_robot_settings = [](FILE* out, const resource_string_list* formats) {
        // The resource string is itself the printf format and takes the name as its one text
        // argument, giving "QUILLON: newrobot". The hook adds the line end.
        fprintf(out, formats->strings[0], "newrobot");
        fputs("\r\n", out);
    };
    set_core_config_hooks(hooks);
    set_core_config_changed(true);
    ASSERT_EQ(save_main_ini(), 1);
    // Hooks are process-wide, so empty ones go back before the checks; otherwise later tests would
    // write their robot section through this one.
    set_core_config_hooks(core_config_hooks{});
    std::string saved = read_file(dir.ini_path());
    // Finding the header, the new line, one blank line and [Groups] in a row shows the section was
    // replaced where it stood, not appended.
    EXPECT_NE(saved.find("[Quillon]\r\nQUILLON: newrobot\r\n\r\n[Groups]"), std::string::npos);
    EXPECT_EQ(saved.find("QUILLON: robot"), std::string::npos);
}

TEST(IniRewrite, MissingFileIsCreatedWithEverySection) {
    ConfigDirectory dir;
    // No fixture is copied in, so there is no TOLVANE.INI, and the reset clears what earlier tests
    // left in the shared settings.
    reset_core_config();
    apply_ini_keyword("General", "MYNAME", "fresh");
    apply_ini_keyword("Domains", "fresh", "fresh.example");
    set_core_config_changed(true);
    ASSERT_EQ(save_main_ini(), 1);
    ASSERT_EQ(load_core_config(), 1);
    EXPECT_STREQ(current_core_config().myname, "fresh");
    EXPECT_EQ(current_core_config().domains.count, 1);
}

TEST(IniSectionReplace, ReplacesInPlaceOrAppendsAndRefusesAMissingSource) {
    ConfigDirectory dir;
    write_file(dir.file("section.txt"), "Port: 2525\r\nRelay: yes\r\n");
    // The [TOLVANES] header differs in case and has three trailing blanks, and the last line has
    // no line end. The replaced section takes the caller's spelling of the header, and its old
    // "Port: 25" goes.
    const std::string before =
        "[General]\r\nMYNAME: h\r\n\r\n[TOLVANES]   \r\nPort: 25\r\n\r\n[Domains]\r\nh: h.example";
    const struct {
        const char* header;
        const char* source;
        int result;
        std::string after;
    } cases[] = {
        // The file's header has other case and trailing blanks. (An unended
        // last line gets its line end.)
        {"[TolvaneS]", "section.txt", 1,
         "[General]\r\nMYNAME: h\r\n\r\n[TolvaneS]\r\nPort: 2525\r\nRelay: yes\r\n\r\n[Domains]\r\nh: h.example\r\n"},
        // Not there: appended at the end, after the unended last line.
        {"[TolvaneP]", "section.txt", 1, before + "\r\n[TolvaneP]\r\nPort: 2525\r\nRelay: yes\r\n\r\n"},
        {"[TolvaneS]", "missing.txt", 0, before},
    };
    for (const auto& c : cases) {
        // Each case starts from the same bytes, so none depends on the one before it. For the
        // missing source this also proves that a result of 0 leaves the file untouched.
        write_file(dir.ini_path(), before);
        EXPECT_EQ(replace_ini_section(c.header, dir.file(c.source).c_str()), c.result) << c.header;
        EXPECT_EQ(read_file(dir.ini_path()), c.after) << c.header;
    }
}

// Every rewrite reads the whole file and puts a new one in its place, so two that overlapped
// unguarded would drop each other's section. Three threads make 20 rewrites each to provoke that.
TEST(IniSectionReplace, ConcurrentRewritesLoseNoSection) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    ASSERT_EQ(load_core_config(), 1);
    write_file(dir.file("a.txt"), "Value: a\r\n");
    write_file(dir.file("b.txt"), "Value: b\r\n");
    // Set once before the threads start, so that the saves in the third thread have something to
    // write.
    set_core_config_changed(true);
    std::thread first([&] {
        for (int i = 0; i < 20; ++i) replace_ini_section("[ModuleA]", dir.file("a.txt").c_str());
    });
    std::thread second([&] {
        for (int i = 0; i < 20; ++i) replace_ini_section("[ModuleB]", dir.file("b.txt").c_str());
    });
    std::thread third([&] {
        for (int i = 0; i < 20; ++i) save_main_ini();
    });
    first.join();
    second.join();
    third.join();
    std::string saved = read_file(dir.ini_path());
    EXPECT_NE(saved.find("[ModuleA]\r\nValue: a\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[ModuleB]\r\nValue: b\r\n"), std::string::npos);
    // The bare line feed shows that this section, which none of the threads writes, came through
    // the rewrites with its fixture bytes.
    EXPECT_NE(saved.find("[TolvaneS]\n"), std::string::npos);
    // The same position from both ends means one copy: the first call appended [ModuleA] and the
    // later ones replaced it. The check above rules out that both searches found nothing.
    EXPECT_EQ(saved.find("[ModuleA]"), saved.rfind("[ModuleA]"));
}

}  // namespace
