// TOLVANE.VIF and the list upgrade it runs.
#include <gtest/gtest.h>

#include "mailcore/store/version_file/version_file.h"
#include "tests/store/lists/list_fixture.h"

using namespace listtest;

namespace {

// Each test sets up its files in the fixture's directory, calls read_version_file and then looks
// at what it left on disk.
class VersionFile : public ListSystem {
protected:
    // The file's text with its line ends as "\n".
    std::string vif() {
        std::string text = testsupport::read_file(dir.file("TOLVANE.VIF")), out;
        for (char c : text)
            if (c != '\r') out += c;
        return out;
    }
    // A membership file that cannot be opened counts as "not a member", because the null check
    // comes before the search.
    bool member_of(const char* list_name, const char* address) {
        list_definition d = list(list_name);
        open_members members(&d, 1);
        member_record m{};
        m.size = sizeof m;
        return members.get() && find_member(members.get(), &m, address) == 1;
    }
};

// One string for all five lines, so a match also proves their order and that nothing stands
// between them.
const char* const kCurrent =
    "Binary_Version: 473\nList_Version: 100\nStore_Version: 100\nQuillon_Version: 100\nProtocol_Version: 101\n";

TEST_F(VersionFile, AMissingFileIsWrittenWithTheCurrentVersions) {
    load("");
    ASSERT_EQ(read_version_file(), 1);
    std::string text = vif();
    EXPECT_EQ(text.rfind("# Tolvane/32 Version Information File.\n", 0), 0u) << text;
    EXPECT_NE(text.find("# This file is not intended to be user-modified.\n\n"), std::string::npos);
    EXPECT_NE(text.find(kCurrent), std::string::npos) << text;
}

TEST_F(VersionFile, AnOldListVersionConvertsEveryListOnce) {
    testsupport::write_file(dir.file("OLD.MLF"), "ann@x.org\n,quiet@x.org\n");
    testsupport::write_file(dir.file("SECOND.LST"), "Bob <bob@x.org>\n");
    load("old\n    FILE: " + dir.file("OLD.MLF") + "\n\nsecond\n    FILE: " + dir.file("SECOND.LST") + "\n");
    testsupport::write_file(dir.file("TOLVANE.VIF"), "# old\nbinary_version: 400\nlist_version: ff\n");
    ASSERT_EQ(read_version_file(), 1);
    EXPECT_TRUE(member_of("old", "ann@x.org"));
    EXPECT_TRUE(member_of("old", "quiet@x.org"));
    EXPECT_TRUE(member_of("second", "bob@x.org"));
    // The old-format .MLF was kept as .V2X; the other source stays as it was.
    EXPECT_EQ(testsupport::read_file(dir.file("OLD.V2X")), "ann@x.org\n,quiet@x.org\n");
    EXPECT_EQ(testsupport::read_file(dir.file("SECOND.LST")), "Bob <bob@x.org>\n");
    EXPECT_NE(vif().find(kCurrent), std::string::npos) << vif();

    // Current versions: nothing is converted again.
    std::string members = testsupport::read_file(dir.file("SECOND.MLF"));
    testsupport::write_file(dir.file("SECOND.LST"), "Bob <bob@x.org>\ncarol@x.org\n");
    ASSERT_EQ(read_version_file(), 1);
    EXPECT_EQ(testsupport::read_file(dir.file("SECOND.MLF")), members);
}

}  // namespace
