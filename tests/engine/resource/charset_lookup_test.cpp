/*
 * Checks how a charset name is turned into a 256-byte table that maps each byte to windows-1252.
 * The fixture opens the main resource file as the default one and points the base directory at an
 * empty scratch folder. A test may then place a charset file there, which is asked before the
 * built-in tables. One byte, 0xA4, is enough to tell the charsets used here apart.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/charset_lookup.h"
#include "mailcore/engine/resource/resource_file.h"
#include "resource_test_files.h"
#include "tests/support/test_support.h"

namespace {

class CharsetLookup : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(open_resource_file(program_folder_file("TOLVANE.DAT").c_str(), 1, nullptr), 1);
        set_base_directory(base.path().c_str());
    }
    void TearDown() override { close_resource_file(nullptr); }

    // Byte 0xA4 of the charset as a windows-1252 byte, or -1 when unknown.
    static int euro_slot(const char* name) {
        unsigned length = 0;
        // The table belongs to the caller, so it is released with tracked_free once the byte has
        // been read.
        unsigned char* table = lookup_charset_table(name, &length);
        if (!table) return -1;
        EXPECT_EQ(length, 256u);
        int value = table[0xA4];
        // ASCII letters must map to themselves whichever source the table came from.
        EXPECT_EQ(table['A'], 'A');
        tracked_free(table);
        return value;
    }

    void install_charset_file(const std::string& generated) {
        ASSERT_TRUE(CopyFileA(program_folder_file(generated).c_str(), base.file(kCharsetFileName).c_str(), FALSE));
    }

    testsupport::ScratchDir base{"cs"};
};

TEST_F(CharsetLookup, WithoutCharsetFileUsesItem29) {
    EXPECT_EQ(euro_slot("ISO-8859-1"), 0xA4);
    // Byte 0xA4 is the euro in ISO-8859-15, and windows-1252 has the euro at 0x80.
    EXPECT_EQ(euro_slot("iso-8859-15"), 0x80);  // the euro sign, case-insensitive name
    EXPECT_EQ(euro_slot("windows-1252"), 0xA4);
    EXPECT_EQ(euro_slot("ISO-8859-2"), -1);     // only the charset file knows it
    EXPECT_EQ(euro_slot(""), -1);
}

TEST_F(CharsetLookup, CharsetFileIsAskedFirst) {
    install_charset_file("WZF-LMTT.RSC");
    EXPECT_EQ(euro_slot("ISO-8859-2"), 0xA4);  // U+00A4 is in both charsets
    EXPECT_EQ(euro_slot("IBM437"), 0xF1);      // n-tilde
}

TEST_F(CharsetLookup, NameMissingFromCharsetFileFallsBack) {
    install_charset_file("resource_charsets.rsc");  // knows ISO-8859-2 only
    EXPECT_EQ(euro_slot("ISO-8859-2"), 0xA4);
    EXPECT_EQ(euro_slot("ISO-8859-15"), 0x80);
}

TEST_F(CharsetLookup, DamagedCharsetFileFallsBack) {
    // The explicit length is needed because the data begins with a zero byte, which would
    // otherwise end the string at once.
    ASSERT_TRUE(testsupport::write_file(base.file(kCharsetFileName), std::string("\x00\x01\x05", 3)));
    EXPECT_EQ(euro_slot("ISO-8859-15"), 0x80);
}

}  // namespace
