// The administrator's member edits written into a file the road changed
// meanwhile, and the list copy's filtered membership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_changes.h"
#include "mailcore/store/lists/membership_copy.h"
#include "tests/store/lists/list_fixture.h"

using namespace listtest;

namespace {

// Checks that edits made from an earlier reading of a membership file are merged into the file as
// it stands when they are applied, and that a copy to another list drops or alters lines by its
// filter. Tests write the member file as raw text built by line(), call the store with the list
// locked, and then search the resulting text, so they see the exact bytes on disk. The helpers
// take and free the lock themselves; the copy test holds it across its calls.
std::string line(const char* status, const char* address, const char* name = "", const char* password = "") {
    // Ten TAB-separated fields, the last one empty. The fourth is sixteen option characters, the
    // fifth a count of 3 postings, then come the subscription date, the last posting and a zero
    // date, with the password ninth.
    return std::string(status) + "\t" + address + "\t" + name + "\t----------------\t3\t200101120000\t200301120000\t" +
           "000000000000\t" + password + "\t\r\n";
}

class MembershipEdits : public ListSystem {
protected:
    void SetUp() override {
        ListSystem::SetUp();
        load("club\n    FILE: " + dir.file("CLUB.mlf") + "\n    DEF_PASSWORD: given\n");
        club = list("club");
    }
    void write_members(const std::vector<std::string>& lines) {
        std::string text = "# Tolvane List Membership File for list 'club@lists.example'\r\n# a comment\r\n";
        for (const std::string& l : lines) text += l;
        testsupport::write_file(dir.file("CLUB.mlf"), text);
    }
    std::string file() { return testsupport::read_file(dir.file("CLUB.mlf")); }
    std::vector<member_record> read_members() {
        std::vector<member_record> members;
        EXPECT_EQ(lock_list("club", 0), 1);
        EXPECT_EQ(load_membership(&club, &members), 1);
        unlock_list("club");
        return members;
    }
    int apply(const std::vector<membership_change>& changes) {
        EXPECT_EQ(lock_list("club", 0), 1);
        int done = apply_membership_changes(&club, changes);
        unlock_list("club");
        return done;
    }
    list_definition club{};
};

TEST_F(MembershipEdits, EditsApplyToTheFileAsItNowStandsAndKeepTheRoadsChanges) {
    write_members({line("A", "ann@x.org", "Ann"), line("A", "bob@x.org", "Bob"), line("D", "old@x.org"),
                   line("A", "cid@x.org", "Cid")});
    // This is the stale view the edits are based on; the second write_members below replaces the
    // file behind its back.
    std::vector<member_record> read = read_members();
    ASSERT_EQ(read.size(), 3u);  // the deleted line is no member
    // Meanwhile the robot adds dan and removes cid, and bob's line moves.
    write_members({line("A", "ann@x.org", "Ann"), line("D", "cid@x.org", "Cid"), line("A", "dan@x.org", "Dan"),
                   line("A", "BOB@x.org", "Bob")});

    // The indexes follow the members read, not the file lines: old is skipped, so cid is 2
    // although it stands on the fourth line.
    member_record ann = read[0];
    std::snprintf(ann.name, sizeof ann.name, "Ann Renamed");
    member_record cid = read[2];
    cid.status = MEMBER_NOMAIL;
    member_record eve{};
    init_member_record(&eve, "eve@x.org", "Eve");
    member_record twice{};
    init_member_record(&twice, "dan@x.org", "Second Dan");
    // The changes hold pointers to the records above, which have to live until apply returns. The
    // address beside a record is the key sought in the file, compared without case, so ANN finds
    // ann and bob finds BOB.
    ASSERT_EQ(apply({{MEMBER_CHANGED, "ANN@x.org", &ann},
                     {MEMBER_REMOVED, "bob@x.org", &read[1]},
                     {MEMBER_CHANGED, "cid@x.org", &cid},  // the robot removed cid: dropped
                     {MEMBER_NEW, nullptr, &eve},
                     {MEMBER_NEW, nullptr, &twice}}),  // dan is a member already
              1);
    std::string text = file();
    EXPECT_EQ(text.find("# Tolvane List Membership File"), 0u);
    EXPECT_NE(text.find("# a comment\r\n"), std::string::npos);
    EXPECT_NE(text.find("A\tann@x.org\tAnn Renamed\t"), std::string::npos) << text;
    // A removed member's line goes altogether and is not kept as a D line. Both spellings are
    // tried because the file had changed the case.
    EXPECT_EQ(text.find("bob@x.org"), std::string::npos) << text;
    EXPECT_EQ(text.find("BOB@x.org"), std::string::npos) << text;
    // The whole D line has to come back unchanged: the edit to no-mail must not bring the removed
    // member back.
    EXPECT_NE(text.find(line("D", "cid@x.org", "Cid")), std::string::npos) << text;
    EXPECT_NE(text.find(line("A", "dan@x.org", "Dan")), std::string::npos) << text;
    EXPECT_EQ(text.find("Second Dan"), std::string::npos) << text;
    // A new member gets the list's default password.
    EXPECT_NE(text.find("A\teve@x.org\tEve\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tgiven\t"), std::string::npos) << text;
}

TEST_F(MembershipEdits, NoEditsWriteNothingAndAMissingFileIsMadeWithItsHeader) {
    // With no edits the call succeeds without creating the file, which neither load() nor SetUp
    // has made.
    EXPECT_EQ(apply({}), 1);
    EXPECT_EQ(GetFileAttributesA(dir.file("CLUB.mlf").c_str()), INVALID_FILE_ATTRIBUTES);
    member_record ann{};
    init_member_record(&ann, "ann@x.org", "Ann");
    ASSERT_EQ(apply({{MEMBER_NEW, nullptr, &ann}}), 1);
    std::string text = file();
    EXPECT_EQ(text.find("# Tolvane List Membership File for list 'club@lists.example'\r\n"), 0u) << text;
    EXPECT_NE(text.find("A\tann@x.org\tAnn\t"), std::string::npos) << text;
}

TEST_F(MembershipEdits, ACopyFiltersMembersAsItsOptionsSay) {
    write_members({line("A", "a@x.org"), line("N", "n@x.org"), line("V", "v@x.org"), line("X", "x@x.org"),
                   line("S", "s@x.org"), line("D", "d@x.org"), "not a member line\r\n"});
    // The copy is just a definition in memory with another name and file. It is not in the table,
    // so the lock taken below is on the source list.
    list_definition copy = club;
    std::snprintf(copy.name, sizeof copy.name, "copy");
    std::snprintf(copy.file, sizeof copy.file, "%s", dir.file("COPY.mlf").c_str());
    // The kept letters follow the order of the probe string, not the file. With active_only, A and
    // V stay while N, X and S go; also_nomail brings N back, so "av" becomes "anv". The D line is
    // dropped in these three cases.
    struct {
        bool active_only, also_nomail;
        const char* kept;
    } cases[] = {
        {false, false, "anvxs"},
        {true, false, "av"},
        {true, true, "anv"},
    };
    ASSERT_EQ(lock_list("club", 0), 1);
    for (const auto& c : cases) {
        membership_copy_filter filter;
        filter.active_only = c.active_only;
        filter.also_nomail = c.also_nomail;
        filter.reset_postings = true;
        filter.password = "common";
        ASSERT_EQ(copy_membership_file(&club, &copy, &filter), 1);
        std::string text = testsupport::read_file(dir.file("COPY.mlf"));
        // The header is rewritten for the new list's name, while the comment line below it is
        // carried over.
        EXPECT_EQ(text.find("# Tolvane List Membership File for list 'copy@lists.example'\r\n# a comment\r\n"), 0u)
            << text;
        std::string kept;
        // The letter doubles as the local part of the address, and the TABs around it tie the
        // match to the address field.
        for (char status : std::string("anvxsd"))
            if (text.find(std::string("\t") + status + "@x.org\t") != std::string::npos) kept += status;
        EXPECT_EQ(kept, c.kept) << text;
        EXPECT_EQ(text.find("not a member line"), std::string::npos);
        EXPECT_EQ(text.find("200301120000"), std::string::npos) << "the last posting stays";
        EXPECT_NE(text.find("\tcommon\t"), std::string::npos);
    }
    // Without a filter the file is copied as it stands.
    ASSERT_EQ(copy_membership_file(&club, &copy, nullptr), 1);
    unlock_list("club");
    // Byte for byte: the header still names club, and the D line and the line that is no member
    // are there too.
    EXPECT_EQ(testsupport::read_file(dir.file("COPY.mlf")), file());
}

}  // namespace
