// The daily run over the membership files.
#include <gtest/gtest.h>

#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_rewrite.h"
#include "tests/store/lists/list_fixture.h"

using namespace listtest;

namespace {

class Expiry : public ListSystem {
protected:
    // A member line written straight into the file, with its dates.
    static std::string line(char status, const char* address, int subscribed_days_ago, int until_days_ago = 0) {
        member_record m{};
        m.size = sizeof m;
        init_member_record(&m, address, "");
        m.status = static_cast<int32_t>(std::strchr(kMemberStatusLetters, status) - kMemberStatusLetters);
        get_packed_date(&m.subscribed.date);
        add_seconds_to_packed_date(&m.subscribed.date, -subscribed_days_ago * 86400);
        if (until_days_ago) {
            get_packed_date(&m.until.date);
            add_seconds_to_packed_date(&m.until.date, -until_days_ago * 86400);
        }
        char text[kMemberLineSize];
        return format_member_line(text, &m);
    }
};

TEST_F(Expiry, OldMembersGoWithANoticeAndEndedVacationsComeBack) {
    testsupport::write_file(dir.file("AUTOEXP.TOL"), "~P0 left ~P2 after ~P6 days.\n");
    load("club\n    FILE: " + dir.file("CLUB.MLF") + "\n    AUTOEXPIRATION: 30\n\nkeep\n    FILE: " +
         dir.file("KEEP.MLF") + "\n");
    const std::string header = "# Tolvane List Membership File for list 'club@lists.example'\r\n";
    testsupport::write_file(dir.file("CLUB.MLF"), header + line('A', "old@x.org", 31) + line('A', "new@x.org", 29) +
                                                      line('V', "back@x.org", 1, 1) + line('D', "gone@x.org", 1));
    testsupport::write_file(dir.file("KEEP.MLF"), header + line('A', "forever@x.org", 3000));
    ASSERT_EQ(expire_list_members(), 1);
    std::string club = testsupport::read_file(dir.file("CLUB.MLF"));
    EXPECT_EQ(club.find("old@x.org"), std::string::npos) << club;
    EXPECT_EQ(club.find("gone@x.org"), std::string::npos) << club;  // compacted
    EXPECT_NE(club.find("A\tnew@x.org"), std::string::npos) << club;
    EXPECT_NE(club.find("A\tback@x.org"), std::string::npos) << club;
    EXPECT_EQ(club.rfind(header, 0), 0u);
    EXPECT_NE(testsupport::read_file(dir.file("KEEP.MLF")).find("A\tforever@x.org"), std::string::npos);
    std::vector<queued> mails = queued_messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, "old@x.org");
    EXPECT_NE(mails[0].data.find("old@x.org left club after 30 days."), std::string::npos) << mails[0].data;
    EXPECT_NE(mails[0].data.find("Subject: Re: Automatic unsubscription notification"), std::string::npos);
}

// The compaction copies whole lines, however long: a long line is kept
// byte for byte, and no piece of it is taken for a deleted member's line.
TEST_F(Expiry, TheCompactionKeepsLongLinesWhole) {
    load("club\n    FILE: " + dir.file("CLUB.MLF") + "\n");
    const std::string header = "# Tolvane List Membership File for list 'club@lists.example'\r\n";
    // 100 KB of comment; every 1,023rd byte of the line is a "D", where a
    // reader of 1,023-byte pieces would see a deleted member's line begin.
    std::string long_line = line('A', "long@x.org", 1);
    long_line.insert(long_line.size() - 2, std::string(100000, 'x'));
    for (size_t at = 1023; at < long_line.size() - 2; at += 1023) long_line[at] = 'D';
    const std::string after = line('A', "after@x.org", 1);
    testsupport::write_file(dir.file("CLUB.MLF"), header + line('D', "gone@x.org", 1) + long_line + after);
    ASSERT_EQ(expire_list_members(), 1);
    std::string club = testsupport::read_file(dir.file("CLUB.MLF"));
    EXPECT_TRUE(club == header + long_line + after) << club.size() << " bytes";
}

}  // namespace
