// The module list of [Protocols] and every call between the core and a
// module, with the stand-in module copied under several names (each copy is
// a module of its own).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/services/services_table.h"
#include "tests/support/test_support.h"

namespace {

// Returns only lines closed by a newline; a rest without one is dropped, and an empty text gives
// no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Gives each test its own program and base directories. PROTB.DLL lies only in elsewhere, below
// the base directory, so it can load only through its full path.
class ProtocolModules : public ::testing::Test {
protected:
    testsupport::ScratchDir program{"prog"};
    testsupport::ScratchDir base{"base"};

    void SetUp() override {
        set_program_directory(program.path().c_str());
        set_base_directory(base.path().c_str());
        CreateDirectoryA(base.file("elsewhere").c_str(), nullptr);
        for (const char* name : {"PROTA.DLL", "OWNWIN.DLL", "FOLD.DLL", "REFUSE.DLL", "LATER.DLL"})
            ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_PROTOCOL_MODULE.DLL", program.file(name).c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_PROTOCOL_MODULE.DLL", base.file("elsewhere\\PROTB.DLL").c_str(),
                              FALSE));
    }
    void TearDown() override {
        // Unloading comes before the scratch directories are destroyed, as Windows does not delete
        // the file of a loaded DLL.
        shutdown_protocol_modules();
        // StatePauseWithNoModulesStillPausesTheCore ends with the core paused; 0x80 is the same
        // 128 with which the state test continues it, so the pause does not carry over into the
        // next test.
        core_command_handler(1026, 0x80, nullptr);
    }
    // Starts each load with a fresh log, so calls() holds only what this load and later calls
    // wrote. Returns the number of modules kept.
    int load(const std::string& protocols) {
        DeleteFileA(log().c_str());
        testsupport::write_file(base.file("TOLVANE.INI"), "[General]\r\nMYNAME: test.example\r\n\r\n" + protocols);
        return load_protocol_modules();
    }
    std::string log() const { return base.file("MODULES.LOG"); }
    std::vector<std::string> calls() const { return lines_of(testsupport::read_file(log())); }
    void forget_calls() const { DeleteFileA(log().c_str()); }
    bool loaded(const std::string& path) const { return GetModuleHandleA(path.c_str()) != nullptr; }
    // Holds the cases the parser must handle: a section name in small letters, a comment after a
    // name, lines with only a comment or nothing, a tab after a path. Of the six entries
    // REFUSE.DLL and MISSING.DLL fall out, which leaves four; LATER.DLL belongs to another
    // section.
    std::string standard_list() const {
        return "[protocols]\r\nPROTA.DLL   # the first module\r\n   # a comment only\r\n\r\n" + base.file("elsewhere\\PROTB.DLL") +
               "\t\r\nREFUSE.DLL\r\nMISSING.DLL\r\nFOLD.DLL\r\nOWNWIN.DLL\r\n[Other]\r\nLATER.DLL\r\n";
    }
};

TEST_F(ProtocolModules, ProtocolsLinesLoadInOrderAndRefusedOrMissingOnesAreLeftOut) {
    ASSERT_EQ(load(standard_list()), 4);
    ASSERT_EQ(protocol_module_count(), 4);
    const char* names[] = {"PROTA", "PROTB", "FOLD", "OWNWIN"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(protocol_module_at(i)->name, names[i]);
    // A bare name comes from the program directory, a path is taken as written.
    EXPECT_EQ(std::string(protocol_module_at(0)->dll_path), program.file("PROTA.DLL"));
    EXPECT_EQ(std::string(protocol_module_at(1)->dll_path), base.file("elsewhere\\PROTB.DLL"));
    EXPECT_EQ(protocol_module_at(0)->instance, GetModuleHandleA(program.file("PROTA.DLL").c_str()));

    std::vector<std::string> seen = calls();
    ASSERT_GE(seen.size(), 5u);
    // 930 bytes on the 32-bit target; the 64-bit test build widens the slots.
    std::string table = "table=" + std::to_string(sizeof(services_table)) + "/4.218";
    EXPECT_EQ(seen[0], "PROTA INIT " + table + " record=zeroed path=" + program.file("PROTA.DLL") + " instance=own");
    // rfind with position 0 tests for a prefix. Index 2 is the third entry: PROTA, PROTB, then
    // REFUSE, each with one line for its INIT.
    EXPECT_EQ(seen[2].rfind("REFUSE INIT " + table + " record=zeroed", 0), 0u) << seen[2];
    // Refused: unloaded, no window, never called again.
    EXPECT_FALSE(loaded(program.file("REFUSE.DLL")));
    EXPECT_FALSE(loaded(program.file("LATER.DLL")));
    EXPECT_EQ(set_module_state("REFUSE", 0, 0), -1);
    int refused_calls = 0;
    for (const std::string& line : seen) refused_calls += line.rfind("REFUSE", 0) == 0;
    EXPECT_EQ(refused_calls, 1);
}

TEST_F(ProtocolModules, WithoutAFrameAModuleAskingForAWindowIsRefusedAndRunsOn) {
    ASSERT_EQ(load(standard_list()), 4);
    // A module of the frame gets no child window and is not asked for its
    // dialog; one that makes its own window is asked with a null parent.
    std::vector<std::string> seen = calls();
    int dialogs = 0;
    for (const std::string& line : seen)
        if (line.find("DIALOG") != std::string::npos) {
            ++dialogs;
            EXPECT_EQ(line, "OWNWIN DIALOG parent=null");
        }
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(protocol_module_at(0)->window, nullptr);
    EXPECT_EQ(create_module_window(nullptr), nullptr);

    forget_calls();
    // Command 77 makes the module call back into the core, which calls its state entry in turn;
    // that is why the STATE line comes before the COMMAND line. The name is matched without regard
    // to case.
    EXPECT_EQ(send_module_command("prota", 77, 0, nullptr), 77);
    EXPECT_EQ(calls(), (std::vector<std::string>{"PROTA STATE set=0 word=0", "PROTA COMMAND 77 window=refused state=0"}));
}

TEST_F(ProtocolModules, StateChangesAreFoldedAndReachEveryModuleWithTheCorePause) {
    ASSERT_EQ(load(standard_list()), 4);
    // bits is what the caller passes, call what the module receives, and result what comes back.
    // Bits 2 reach PROTA as 1026, which is 1024 + 2; the module answers the same 1026, and
    // set_module_state returns 0 for it.
    struct Case {
        const char* module;
        int set;
        int bits;
        const char* call;
        int result;
    };
    for (const Case& c : {Case{"prota", 1, 1, "PROTA STATE set=1 word=1", 1},       // offline
                          Case{"PROTA", 1, 2, "PROTA STATE set=1 word=1026", 0},    // online, paused
                          Case{"Prota", 0, 7, "PROTA STATE set=0 word=0", 0},       // a query sends 0
                          Case{"FOLD", 0, 0, "FOLD STATE set=0 word=0", 5}}) {      // 0x10001 -> 5
        forget_calls();
        EXPECT_EQ(set_module_state(c.module, c.set, c.bits), c.result) << c.call;
        EXPECT_EQ(calls(), std::vector<std::string>{c.call});
    }
    EXPECT_EQ(set_module_state("NOSUCH", 1, 1), -1);

    // The service's PAUSE and CONTINUE.
    forget_calls();
    // The star addresses each loaded module in list order and the core itself; unlike
    // set_module_state it passes the word on unchanged.
    EXPECT_EQ(send_module_state("*", 1, 64, 0), 1);
    EXPECT_TRUE(core_is_paused());
    EXPECT_EQ(send_module_state("*", 1, 128, 0), 1);
    EXPECT_FALSE(core_is_paused());
    EXPECT_EQ(calls(), (std::vector<std::string>{"PROTA STATE set=1 word=64", "PROTB STATE set=1 word=64",
                                                 "FOLD STATE set=1 word=64", "OWNWIN STATE set=1 word=64",
                                                 "PROTA STATE set=1 word=128", "PROTB STATE set=1 word=128",
                                                 "FOLD STATE set=1 word=128", "OWNWIN STATE set=1 word=128"}));
    // One module: _mpmi_state only without an extra argument.
    EXPECT_EQ(send_module_state("PROTB", 1, 5, 0), 5);
    // An extra argument for a module that is loaded gives -2, which sets it apart from -1 for an
    // unknown name.
    EXPECT_EQ(send_module_state("PROTB", 1, 5, 9), -2);
    EXPECT_EQ(send_module_state("NOSUCH", 1, 5, 0), -1);

    // The frame's offline and online commands: query, then set with bit 1.
    ASSERT_EQ(set_module_state("PROTA", 1, 0), 0);
    forget_calls();
    set_modules_offline(1);
    std::vector<std::string> seen = calls();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "PROTA STATE set=0 word=0");
    EXPECT_EQ(seen[1], "PROTA STATE set=1 word=1");
    // The module kept the 1 it was sent, so a query now returns it.
    EXPECT_EQ(set_module_state("PROTA", 0, 0), 1);
    set_modules_offline(0);
    EXPECT_EQ(set_module_state("PROTA", 0, 0), 0);
}

// The star succeeds even with an empty list, while a named module that is not loaded gives -1.
TEST_F(ProtocolModules, StatePauseWithNoModulesStillPausesTheCore) {
    ASSERT_EQ(load("[Protocols]\r\n"), 0);
    EXPECT_EQ(send_module_state("*", 1, 64, 0), 1);
    EXPECT_TRUE(core_is_paused());
    EXPECT_EQ(send_module_state("SMTP", 1, 64, 0), -1);
}

TEST_F(ProtocolModules, CommandsGoToTheNamedModuleOrTheCore) {
    ASSERT_EQ(load(standard_list()), 4);
    std::string argument = "killfile@example.test";
    // The module answers a command with its number plus 1000, so 1001 proves that the call reached
    // it and its answer came back unchanged.
    EXPECT_EQ(send_module_command("protb", 1, 3, argument.data()), 1001);
    EXPECT_EQ(calls().back(), "PROTB COMMAND 1 flags=3 argument=killfile@example.test");
    EXPECT_EQ(send_module_command("CORE", 1024, 1, nullptr), 0);
    EXPECT_TRUE(core_is_paused());
    EXPECT_EQ(send_module_command("core", 1024, 0, nullptr), 0);
    EXPECT_FALSE(core_is_paused());
    EXPECT_EQ(send_module_command("NOSUCH", 1, 0, nullptr), -1);

    // Core command 1: the module's own command entry.
    auto entry = reinterpret_cast<module_command_entry>(core_command(1, reinterpret_cast<intptr_t>("ProtA"), 0));
    ASSERT_NE(entry, nullptr);
    // Called directly, without the core in between: 2 gives 1002.
    EXPECT_EQ(entry(2, 0, nullptr), 1002);
    EXPECT_EQ(core_command(1, reinterpret_cast<intptr_t>("REFUSE"), 0), 0);
}

TEST_F(ProtocolModules, ConfigurationMenuNumbersModuleEntriesInTheirOwnRange) {
    ASSERT_EQ(load(standard_list()), 4);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 150, "Before");
    AppendMenuA(menu, MF_STRING, 160, "Anchor");
    // The new items go in front of the one with id 160. Positions are then 0 for Before, 1 for the
    // separator, 2 to 5 for the modules and 6 for the anchor, which makes seven.
    EXPECT_EQ(add_module_menu_items(menu), 4);
    // Separator, four entries, then the anchor.
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    EXPECT_EQ(GetMenuItemID(menu, 1), 0u);
    char text[64];
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetMenuItemID(menu, 2 + i), MODULE_MENU_FIRST_COMMAND + i);
        GetMenuStringA(menu, 2 + i, text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(std::string(text), std::string(protocol_module_at(i)->name) + " settings");
    }
    EXPECT_EQ(GetMenuItemID(menu, 6), 160u);
    DestroyMenu(menu);

    forget_calls();
    // First command plus 1 is list index 1, PROTB. The module logs its own name and then the one
    // in the record it was given, so the doubled name shows that the right record was passed.
    EXPECT_EQ(configure_module(MODULE_MENU_FIRST_COMMAND + 1), 1);
    EXPECT_EQ(calls(), std::vector<std::string>{"PROTB CONFIG PROTB"});
}

TEST_F(ProtocolModules, ShutDownReachesEveryModuleInOrderAndUnloadsIt) {
    ASSERT_EQ(load(standard_list()), 4);
    forget_calls();
    shutdown_protocol_modules();
    EXPECT_EQ(calls(), (std::vector<std::string>{"PROTA SHUTDOWN 0", "PROTB SHUTDOWN 0", "FOLD SHUTDOWN 0",
                                                 "OWNWIN SHUTDOWN 0"}));
    EXPECT_FALSE(loaded(program.file("PROTA.DLL")));
    EXPECT_FALSE(loaded(base.file("elsewhere\\PROTB.DLL")));
    EXPECT_EQ(protocol_module_count(), 0);
}

TEST_F(ProtocolModules, MissingFileOrSectionLoadsNothing) {
    DeleteFileA(base.file("TOLVANE.INI").c_str());
    EXPECT_EQ(load_protocol_modules(), 0);
    // A file without [Protocols] gives 0 just as a missing file does; its other entries are not
    // taken for module names.
    EXPECT_EQ(load("[Domains]\r\n*: test.example\r\n"), 0);
    EXPECT_FALSE(loaded(program.file("PROTA.DLL")));
}

}  // namespace
