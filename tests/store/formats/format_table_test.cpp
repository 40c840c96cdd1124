/*
 * Exercises the table of mail format modules and the calls that reach a module through it. The
 * fixture installs two modules before each test, the real single-file one and a fake built here,
 * and discards them afterwards, so a test can count on those two slots being filled. The tests
 * then look modules up by display name, ask folders for properties, send control codes by slot
 * number and read the capability word of a message's folder. The fake's control function counts
 * its calls, which lets a test prove that a request did not end up there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"

namespace {

// Shared by the whole file and not cleared by the fixture, so a test that checks it sets it to 0
// first.
int g_control_calls = 0;

// Returns 1 for the one code it answers, and then only if there is a buffer; every other request
// gives 0, which callers see as "no such property".
int fake_control(int code, void*, intptr_t, void* out) {
    ++g_control_calls;
    if (code == FMCTL_LOCATION_DIRECTORY && out) {
        strcpy(static_cast<char*>(out), "C:\\MAIL");
        return 1;
    }
    return 0;
}

// Plays the module's side of registration: it checks the host block it is handed, fills in the
// module block and returns 1, the result SetUp expects back from install_format_module.
int register_fake_version2(format_module_host* host, format_module* out, const char*, int, void** instance) {
    EXPECT_EQ(host->size, 28);
    EXPECT_EQ(host->version, 0x0302);
    *out = format_module{};
    out->capabilities = 0x0E;
    out->version = 1;
    strcpy(out->display_name, "Zephrin Mail v2.x");
    out->control = fake_control;
    *instance = nullptr;
    return 1;
}

class FormatTable : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(install_format_module(FORMAT_SLOT_SINGLE_FILE, single_file_register, ""), 1);
        ASSERT_EQ(install_format_module(FORMAT_SLOT_VERSION2, register_fake_version2, "C:\\MAIL"), 1);
    }
    void TearDown() override { discard_format_modules(); }
};

TEST_F(FormatTable, FindsModulesByDisplayName) {
    // A null name finds the version 2 module; the search by name below ignores case and must
    // return the same block.
    format_module* version2 = find_format_module(nullptr);
    ASSERT_NE(version2, nullptr);
    EXPECT_EQ(version2->slot, FORMAT_SLOT_VERSION2);
    EXPECT_EQ(find_format_module("zephrin MAIL v2.X"), version2);
    EXPECT_EQ(find_format_module("Unix mailbox"), nullptr);
}

TEST_F(FormatTable, FolderWithoutModuleHasNone) {
    folder_record folder{};
    folder.module_slot = 20;
    // Starts non-null so that the check below proves the lookup clears the instance when there is
    // no module.
    void* instance = &folder;
    EXPECT_EQ(get_folder_format_module(&folder, &instance), nullptr);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(get_folder_format_module(nullptr, nullptr), nullptr);
    char out[64];
    EXPECT_EQ(folder_get_property(&folder, FMCTL_LOCATION_DIRECTORY, sizeof out, out), 0);
    folder.module_slot = 7;  // an empty slot
    EXPECT_EQ(folder_get_property(&folder, FMCTL_LOCATION_DIRECTORY, sizeof out, out), 0);
}

TEST_F(FormatTable, PropertiesAndControlCodes) {
    folder_record folder{};
    folder.module_slot = FORMAT_SLOT_VERSION2;
    char out[64] = "unchanged";
    EXPECT_EQ(folder_get_property(&folder, FMCTL_FOLDER_FILE_NAME, sizeof out, out), 0);  // empty file name
    strcpy(folder.file_name, "FOL01A2.ZFM");
    // fake_control returns 0 to this code, so the text can only come from the folder record.
    EXPECT_EQ(folder_get_property(&folder, FMCTL_FOLDER_FILE_NAME, sizeof out, out), 1);
    EXPECT_STREQ(out, "FOL01A2.ZFM");
    // This one is answered by fake_control, reached through the folder's module_slot.
    EXPECT_EQ(folder_get_property(&folder, FMCTL_LOCATION_DIRECTORY, sizeof out, out), 1);
    EXPECT_STREQ(out, "C:\\MAIL");
    EXPECT_EQ(folder_get_property(&folder, 4711, sizeof out, out), 0);

    // The single-message-file module has no control entry: 0 to every code.
    g_control_calls = 0;
    EXPECT_EQ(invoke_format_module_control(FORMAT_SLOT_SINGLE_FILE, FMCTL_LOCATION_DIRECTORY, sizeof out, out), 0);
    EXPECT_EQ(invoke_format_module_control(FORMAT_SLOT_UNIX_MAILBOX, FMCTL_RESCAN, 0, nullptr), 0);
    // Still 0 because neither request may fall through to the version 2 module, the only one here
    // with a counting control function.
    EXPECT_EQ(g_control_calls, 0);
}

TEST_F(FormatTable, FormatTypeIsTheCapabilityWord) {
    message_summary summary{};
    // A zeroed summary has no folder, and that gives type 0 instead of a failure.
    EXPECT_EQ(folder_get_format_type(&summary), 0u);
    // The test creates no file at this path beforehand; attaching has to succeed without that.
    ASSERT_EQ(single_file_folder_attach(&summary, "C:\\x.msg", 0), 1);
    EXPECT_EQ(folder_get_format_type(&summary), 0x03u);
    single_file_folder_detach(&summary);
    EXPECT_EQ(format_module_query(FORMAT_QUERY_FOLDER_INSTANCE, 0, nullptr, 0), nullptr);
}

}  // namespace
