// The TOLVANE.DAT the build ships: every item the core's code asks for is
// there with the type and layout its reader expects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/ini_lines.h"
#include "resource_test_files.h"

namespace {

// The suite opens the main resource file once, with the index, and its tests share it read-only. A
// null file argument stands for that main file in the open, load and close calls alike, so the
// helpers below pass nullptr throughout.
class ShippedItems : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(open_resource_file(program_folder_file("TOLVANE.DAT").c_str(), 1, nullptr), 1);
    }
    static void TearDownTestSuite() { close_resource_file(nullptr); }

    // Copies the strings out before tracked_free releases the list they are read from. A list that
    // fails to load gives an empty vector, which the size checks of the callers then report.
    static std::vector<std::string> strings(int item) {
        std::vector<std::string> out;
        resource_string_list* list = load_resource_string_list(item, nullptr);
        if (!list) return out;
        for (int i = 0; i < list->count; ++i) out.emplace_back(list->strings[i]);
        tracked_free(list);
        return out;
    }

    static std::string bytes(int item, unsigned type) { return item_bytes(item, type, nullptr); }
};

// Opens the same file a second time into a local resource_file with the index argument 0, then
// reads item by item through both handles and compares type-independent length and content. The
// local handle needs its own close; the suite closes the main one.
TEST_F(ShippedItems, EveryItemReadsTheSameWithoutTheIndex) {
    resource_file streamed{};
    ASSERT_EQ(open_resource_file(program_folder_file("TOLVANE.DAT").c_str(), 0, &streamed), 1);
    ASSERT_EQ(streamed.count, main_resource_file()->count);
    // Item numbers start at 0 and the last one is count - 2, so a count of 5 would mean items 0 to
    // 3.
    for (int item = 0; item <= streamed.count - 2; ++item) {
        unsigned a = 0, b = 0;
        void* indexed = load_resource_item(item, RESOURCE_ANY_TYPE, nullptr, &a);
        void* direct = load_resource_item(item, RESOURCE_ANY_TYPE, &streamed, &b);
        ASSERT_NE(indexed, nullptr) << item;
        ASSERT_NE(direct, nullptr) << item;
        EXPECT_EQ(a, b) << item;
        EXPECT_EQ(memcmp(indexed, direct, a), 0) << item;
        tracked_free(indexed);
        tracked_free(direct);
    }
    close_resource_file(&streamed);
}

// The 36 bytes are a 32-byte name field, a 16-bit height at offset 32 and the remaining two bytes
// from offset 34, the first of which holds flag bits. The name must be 1 to 31 characters long, so
// that its terminator still lies inside the field.
TEST_F(ShippedItems, FontsAreThirtySixByteSpecs) {
    for (int item : {2, 7, 10}) {
        std::string spec = bytes(item, RESOURCE_ANY_TYPE);
        ASSERT_EQ(spec.size(), 36u) << item;
        EXPECT_GT(strnlen(spec.data(), 32), 0u) << item;
        EXPECT_LT(strnlen(spec.data(), 32), 32u) << item;
        int16_t height;
        // Copied out because the string's buffer promises no alignment for a 16-bit read at this
        // offset. The height is signed, and a negative one passes as well.
        memcpy(&height, spec.data() + 32, 2);
        EXPECT_NE(height, 0) << item;
    }
    EXPECT_EQ(bytes(7, RESOURCE_ANY_TYPE)[34] & 4, 4);  // the editor font is fixed pitch
}

// Pins the number of formats in each list and the first and last of them, which catches a list
// that was shortened or shifted. Then each format goes through a round trip: it is printed with a
// sample value and split again into key and value.
TEST_F(ShippedItems, IniLineFormatsGiveKeyColonBlankValue) {
    const std::regex line("[A-Z_0-9]+: %[sd]");
    const struct {
        int item;
        size_t count;
        const char* first;
        const char* last;
    } sections[] = {
        {4, 8, "MYNAME: %s", "SECONDARY_QUEUE: %s"},      // [General]
        {5, 46, "FAILFILE: %s", "ALERT_USERS: %s"},       // [Tolvane]
        {6, 9, "QUILLON: %s", "ADMIN_PASSWORDS: %s"},     // [Quillon]
        {34, 5, "STATFLAGS: %d", "STM_HOURS: %d"},        // [Statistics]
    };
    for (const auto& s : sections) {
        std::vector<std::string> formats = strings(s.item);
        // Has to stop the test on a wrong size, since front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(formats.size(), s.count) << s.item;
        EXPECT_EQ(formats.front(), s.first);
        EXPECT_EQ(formats.back(), s.last);
        for (const std::string& f : formats) {
            ASSERT_TRUE(std::regex_match(f, line)) << f;
            // What the writer prints, the section reader splits back.
            char written[kIniLineLength], key[kIniLineLength], value[kIniLineLength];
            // The pattern check above has proved that the format has one conversion, %s or %d, so
            // its last letter decides the argument type. The sample path has a colon of its own:
            // "MYNAME: C:\\MAIL\\QUEUE" must split into MYNAME and the whole path, which shows
            // that the first colon divides and the blank after it is dropped.
            if (f.back() == 's') snprintf(written, sizeof written, f.c_str(), "C:\\MAIL\\QUEUE");
            else snprintf(written, sizeof written, f.c_str(), 42);
            ASSERT_EQ(split_ini_line(written, key, value, ':'), 1) << written;
            EXPECT_EQ(std::string(key), f.substr(0, f.find(':')));
            EXPECT_STREQ(value, f.back() == 's' ? "C:\\MAIL\\QUEUE" : "42");
        }
    }
}

// The list writer prints keyword line n with format n of item 3; the list
// reader takes an indented line as part of the entry and splits it at its
// first colon.
TEST_F(ShippedItems, ListDefinitionFormatsGiveIndentedKeywordLines) {
    std::vector<std::string> formats = strings(3);
    ASSERT_EQ(formats.size(), 51u);
    const std::regex line("[ \t]+([A-Z_]+): %([sdcu])");
    // Pairs of position and keyword. Formats are chosen by position, so a line inserted or removed
    // in the item would print values under the wrong keyword; these entries, spread over the list,
    // expose such a shift.
    const std::pair<int, const char*> fixed[] = {{2, "FILE"},           {7, "MODERATOR"}, {14, "ANONYMOUS"},
                                                 {16, "DIGEST_NAME"},   {19, "DIGEST_DEFAULT"},
                                                 {27, "PASSWORD_FILE"}, {28, "PASSWORD"}, {44, "VERP_MODE"},
                                                 {48, "LIST_ID"},       {49, "DEF_PASSWORD"},
                                                 {50, "AUTO_PASSWORD"}};
    for (auto [index, keyword] : fixed) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(formats[index], parts, line)) << index << ": " << formats[index];
        EXPECT_EQ(parts[1], keyword) << index;
    }
    // Starts at 2 because formats 0 and 1 are not held to the keyword pattern.
    for (size_t index = 2; index < formats.size(); ++index) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(formats[index], parts, line)) << index << ": " << formats[index];
        char written[256];
        // The second group is the conversion letter. The default branch serves both d and u, for
        // which the positive int 42 is a valid argument.
        switch (parts[2].str()[0]) {
        case 's': snprintf(written, sizeof written, formats[index].c_str(), "LIST.TOL"); break;
        case 'c': snprintf(written, sizeof written, formats[index].c_str(), 'Y'); break;
        default: snprintf(written, sizeof written, formats[index].c_str(), 42); break;
        }
        char key[kIniLineLength], value[kIniLineLength];
        ASSERT_EQ(split_ini_line(written, key, value, ':'), 1) << written;
        // The captured keyword excludes the indent, so equality also shows that the splitter
        // strips leading blanks and tabs from the key.
        EXPECT_EQ(key, parts[1].str());
        EXPECT_STRNE(value, "");
    }
}

// Item 13 lists the main types, and item 14 + n lists the subtypes of type n: MULTIPART is type 1,
// so its subtypes are in item 15, with DIGEST at position 2. Seven types fill items 14 to 20,
// which puts the encodings at 21. Reordering item 13 would detach the types from their subtype
// lists.
TEST_F(ShippedItems, MimeVocabulariesAtTheirFixedPositions) {
    std::vector<std::string> types = strings(13);
    ASSERT_EQ(types.size(), 7u);
    EXPECT_EQ(types[0], "TEXT");
    EXPECT_EQ(types[1], "MULTIPART");
    EXPECT_EQ(types[2], "MESSAGE");
    EXPECT_EQ(types[3], "APPLICATION");
    EXPECT_EQ(strings(14 + 1).at(2), "DIGEST");
    EXPECT_EQ(strings(14 + 2).at(0), "RFC822");
    EXPECT_EQ(strings(14 + 3).at(3), "MAC-BINHEX40");
    for (int type = 0; type < 7; ++type) EXPECT_FALSE(strings(14 + type).empty()) << type;
    EXPECT_EQ(strings(21), (std::vector<std::string>{"7BIT", "8BIT", "QUOTED-PRINTABLE", "BASE64"}));
}

TEST_F(ShippedItems, FixedLayoutItems) {
    EXPECT_EQ(strings(8).size(), 25u);  // directory-module entry names
    std::string full_name = bytes(11, RESOURCE_FORMAT);
    EXPECT_LE(full_name.size(), 30u);
    EXPECT_EQ(full_name.back(), '\0');
    for (int text : {9, 31, 35, 37}) EXPECT_EQ(bytes(text, RESOURCE_TEXT).back(), '\0') << text;
    // rfind with start position 0 can match at the beginning alone, which makes it a prefix test.
    EXPECT_EQ(bytes(31, RESOURCE_TEXT).rfind("This is a message in MIME format with multiple parts.\n", 0), 0u);
    EXPECT_GE(strings(12).size(), 9u);

    std::string fields = bytes(36, RESOURCE_ANY_TYPE);
    int16_t count;
    memcpy(&count, fields.data(), 2);
    EXPECT_GT(count, 0);
    // A 16-bit count is followed by records of 60 bytes, so 3 records would take 182 bytes. The
    // first record begins with its NUL-terminated text directly after the count.
    EXPECT_EQ(fields.size(), 2u + 60u * count);
    EXPECT_STREQ(fields.data() + 2, "From:");

    for (int menu : {32, 33, 38}) {
        std::string entries = bytes(menu, RESOURCE_POPUP_MENU);
        ASSERT_NE(entries, "<null>") << menu;
        memcpy(&count, entries.data(), 2);
        // Menus use the same scheme with 38-byte entries: 4 entries would take 154 bytes.
        EXPECT_EQ(entries.size(), 2u + 38u * count) << menu;
    }
    std::string list_menu = bytes(38, RESOURCE_POPUP_MENU);
    uint16_t command;
    // Skips the 2-byte count and the first 36 bytes of entry 0, whose last two bytes are the
    // command number.
    memcpy(&command, list_menu.data() + 2 + 36, 2);
    EXPECT_EQ(command, 1100);
}

}  // namespace
