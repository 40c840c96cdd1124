// Membership files: member lines, the file through its handle, passwords and
// the import of plain address lists.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <set>

#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_import.h"
#include "mailcore/store/lists/membership_rewrite.h"
#include "tests/store/lists/list_fixture.h"

using namespace listtest;

namespace {

// Exercises membership files from the single line up to the whole file. Lines are parsed and
// formatted on their own; the other tests go through a handle that needs the list's lock, which
// open_members takes and frees with its scope. A change that fits is written over the old line,
// otherwise the old line is marked D and a new one is appended, so deleted lines pile up until a
// rewrite drops them. The remaining tests cover passwords, the access rights of the files that
// hold them, and the import of plain address lists.
class Membership : public ListSystem {
protected:
    void SetUp() override {
        // The base goes first: the lines below need its directory and its settings.
        ListSystem::SetUp();
        load("club\n    FILE: " + dir.file("CLUB.LST") + "\n    DEF_PASSWORD: given\n\nauto\n    FILE: " +
             dir.file("AUTO") + "\n    AUTO_PASSWORD: Y\n");
        club = list("club");
    }
    // The definition names CLUB.LST, but the members are kept in CLUB.MLF: the store puts its own
    // extension in place of the given one.
    std::string members_file() { return testsupport::read_file(dir.file("CLUB.MLF")); }
    // The size field has to be set before a record is passed in: a record with size 0 is refused
    // by read_next_member with -1.
    static member_record member(const char* address, const char* name = "") {
        member_record m{};
        m.size = sizeof m;
        init_member_record(&m, address, name);
        return m;
    }
    list_definition club{};
};

TEST(MemberLine, ParsesAsTheFieldsSay) {
    // The rows go from a full ten-field line to shorter ones. The status letter may be in lower
    // case, and the shortest line accepted is one whose third field is closed by a TAB.
    struct {
        const char* line;
        int valid;
        int status;
        const char* address;
        const char* options;
        int postings;
    } cases[] = {
        {"A\tann@x.org\tAnn\tD---------------\t00000012\t260101120000\t000000000000\t000000000000\tpw\tnote\r\n", 1,
         MEMBER_ACTIVE, "ann@x.org", "D---------------", 12},
        // Four fields, the last without a TAB: valid, but the options are not
        // taken because the last field is not the tenth.
        {"A\tann@x.org\tAnn\tD---------------", 1, MEMBER_ACTIVE, "ann@x.org", "----------------", 0},
        {"x\tbarred@x.org\t\t", 1, MEMBER_EXCLUDED, "barred@x.org", "----------------", 0},
        {"A\tann@x.org\tAnn", 0, 0, "", "", 0},   // the third field needs its TAB
        {"Q\tann@x.org\tAnn\t", 0, 0, "", "", 0},  // no such status
        {"\tann@x.org\tAnn\t", 0, 0, "", "", 0},
        {"# comment\tx\ty\t", 0, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        member_record m{};
        m.size = sizeof m;
        EXPECT_EQ(parse_member_line(c.line, &m), c.valid) << c.line;
        // For a refused line just the return value is checked; the expected fields in those rows
        // are placeholders.
        if (!c.valid) continue;
        EXPECT_EQ(m.status, c.status) << c.line;
        EXPECT_STREQ(m.address, c.address);
        // The options are read as exactly sixteen characters, without relying on a terminator
        // after them.
        EXPECT_EQ(std::string(m.options, 16), c.options) << c.line;
        EXPECT_EQ(m.postings, c.postings);
    }
    member_record m{};
    m.size = sizeof m;
    ASSERT_EQ(parse_member_line(cases[0].line, &m), 1);
    // The year is counted from 1900, so 2026 is stored as 2026 - 1900 = 126. The month is not
    // shifted: "01" is 1, unlike in the C library's tm.
    EXPECT_EQ(m.subscribed.date.year, 126);  // "26" is 2026
    EXPECT_EQ(m.subscribed.date.month, 1);
    EXPECT_EQ(m.subscribed.date.hour, 12);
    char line[kMemberLineSize];
    // Formatting has to give back the exact bytes that were parsed, with the postings padded to
    // eight digits and the line end included.
    EXPECT_STREQ(format_member_line(line, &m), cases[0].line);
    // A text that would add a field or a line is made blank.
    std::snprintf(m.name, sizeof m.name, "Evil\tX\r\nA\tinjected@x.org");
    format_member_line(line, &m);
    member_record back{};
    back.size = sizeof back;
    ASSERT_EQ(parse_member_line(line, &back), 1);
    EXPECT_STREQ(back.name, "Evil X  A injected@x.org");
    EXPECT_STREQ(back.password, "pw");
}

TEST_F(Membership, OpenNeedsTheListLockAndAMembershipFile) {
    EXPECT_EQ(open_membership_file(&club, 0), nullptr);  // no lock held
    {
        // Mode 1 opens for reading and mode 0 for changes. The braces end the object's life, so
        // its lock and file are released before the next one is made.
        open_members members(&club, 1);
        EXPECT_EQ(members.get(), nullptr);  // read-only does not create
    }
    {
        open_members members(&club, 0);
        ASSERT_NE(members.get(), nullptr);
    }
    std::string text = members_file();
    // rfind with position 0 tests just the start of the text, so this means the file begins with
    // the header.
    EXPECT_EQ(text.rfind("# Tolvane List Membership File for list 'club@lists.example'\r\n", 0), 0u) << text;
    testsupport::write_file(dir.file("CLUB.MLF"), "A\tann@x.org\tAnn\t\r\n");
    open_members members(&club, 0);
    EXPECT_EQ(members.get(), nullptr);  // no header: refused
    // The refused file has to stay as it was, with no header put in front of someone else's data.
    EXPECT_EQ(testsupport::read_file(dir.file("CLUB.MLF")), "A\tann@x.org\tAnn\t\r\n");
}

TEST_F(Membership, AddFindUpdateAndDelete) {
    open_members members(&club, 0);
    membership_handle* h = members.get();
    ASSERT_NE(h, nullptr);
    member_record ann = member("ann@x.org", "Ann");
    EXPECT_EQ(add_member(h, &ann), 1);
    // The result tells why nothing was added: 0 for an address that is a member already, -2
    // further down for one that is excluded.
    EXPECT_EQ(add_member(h, &ann), 0);
    member_record bob = member("bob@x.org", "Bob");
    std::snprintf(bob.password, sizeof bob.password, "own");
    EXPECT_EQ(add_member(h, &bob), 1);
    member_record barred = member("barred@x.org");
    barred.status = MEMBER_EXCLUDED;
    // The first call stores the excluded line itself, so it succeeds; the second then meets that
    // line.
    EXPECT_EQ(add_member(h, &barred), 1);
    EXPECT_EQ(add_member(h, &barred), -2);

    member_record found{};
    found.size = sizeof found;
    ASSERT_EQ(find_member(h, &found, "ANN@X.ORG"), 1);
    EXPECT_STREQ(found.name, "Ann");
    // Ann came without a password and got the list's default on being added; Bob's own password is
    // left alone.
    EXPECT_STREQ(found.password, "given");  // the list's DEF_PASSWORD
    EXPECT_NE(found.subscribed.date.month, 0);
    EXPECT_EQ(get_member_record_position(h), found.position);
    ASSERT_EQ(find_member(h, &found, "bob@x.org"), 1);
    EXPECT_STREQ(found.password, "own");
    EXPECT_EQ(find_member(h, &found, "nobody@x.org"), 0);

    // Same length: rewritten in place. Longer: old line D, new line appended,
    // and found at its new position.
    ASSERT_EQ(find_member(h, &found, "ann@x.org"), 1);
    // The position is kept from a fresh look-up, since the searches above have used the same
    // record for other addresses.
    int32_t first_position = found.position;
    // One option character replaces another, so the line keeps its length and can stay where it
    // is.
    found.options[0] = 'D';
    EXPECT_EQ(update_member(h, &found), 1);
    ASSERT_EQ(find_member(h, &found, "ann@x.org"), 1);
    EXPECT_EQ(found.position, first_position);
    // The name grows from 3 to 27 characters, so the line no longer fits in its old place and has
    // to move to the end.
    std::snprintf(found.name, sizeof found.name, "Ann with a much longer name");
    EXPECT_EQ(update_member(h, &found), 1);
    ASSERT_EQ(find_member(h, &found, "ann@x.org"), 1);
    EXPECT_GT(found.position, first_position);
    EXPECT_STREQ(found.name, "Ann with a much longer name");
    EXPECT_EQ(found.options[0], 'D');

    EXPECT_EQ(delete_member(h, "bob@x.org"), 1);
    EXPECT_EQ(delete_member(h, "bob@x.org"), 0);
    EXPECT_EQ(delete_member(h, nullptr), 0);
    EXPECT_EQ(find_member(h, &found, "bob@x.org"), 0);
    // A member known only as a D line is added again as a new line.
    EXPECT_EQ(add_member(h, &bob), 1);

    // Reading: every line but D; flag 1 with D lines; flag 2 only active ones.
    auto addresses = [&](int flags) {
        std::vector<std::string> out;
        // Seeking to -1 goes back to the first member, so that the three readings below start at
        // the same place.
        seek_membership_file(h, -1);
        member_record m{};
        m.size = sizeof m;
        while (read_next_member(h, &m, flags) == 1) out.push_back(std::string(1, kMemberStatusLetters[m.status]) + m.address);
        return out;
    };
    // File order, not the order of joining: barred now leads because ann's longer line and bob's
    // second line were appended after it.
    EXPECT_EQ(addresses(0), (std::vector<std::string>{"Xbarred@x.org", "Aann@x.org", "Abob@x.org"}));
    EXPECT_EQ(addresses(1), (std::vector<std::string>{"Dann@x.org", "Dbob@x.org", "Xbarred@x.org", "Aann@x.org",
                                                      "Abob@x.org"}));
    EXPECT_EQ(addresses(2), (std::vector<std::string>{"Aann@x.org", "Abob@x.org"}));
    member_record small{};
    small.size = 0;
    EXPECT_EQ(read_next_member(h, &small, 0), -1);
    // A missing handle gives -1, which sets it apart from the 0 of a member that exists or is not
    // found.
    EXPECT_EQ(add_member(nullptr, &ann), -1);
    EXPECT_EQ(find_member(nullptr, &found, "x"), -1);
}

TEST_F(Membership, LongAndUnendedLinesCostOnlyThemselves) {
    const std::string header = "# Tolvane List Membership File for list 'club@lists.example'\r\n";
    // Over 70000 characters on one line. The second copy stands directly before the unended last
    // line, so the reader has to find the true line end twice.
    std::string junk = "A\tjunk@x.org\t" + std::string(70000, 'x') + "\r\n";
    testsupport::write_file(dir.file("CLUB.MLF"),
                            header + junk + "A\tafter@x.org\tAfter\t\r\n" + junk + "N\tlast@x.org\tLast\t");
    open_members members(&club, 0);
    membership_handle* h = members.get();
    ASSERT_NE(h, nullptr);
    std::vector<std::string> read;
    member_record m{};
    m.size = sizeof m;
    seek_membership_file(h, -1);
    while (read_next_member(h, &m, 0) == 1) read.emplace_back(m.address);
    // The long lines, cut at 1023 characters, lack their third TAB: not members.
    EXPECT_EQ(read, (std::vector<std::string>{"after@x.org", "last@x.org"}));
    // Positions found by reading name the lines: a change lands on its line.
    EXPECT_EQ(std::string(m.address), "last@x.org");
    m.status = MEMBER_ACTIVE;
    EXPECT_EQ(update_member(h, &m), 1);
    member_record added{};
    added.size = sizeof added;
    init_member_record(&added, "new@x.org", "");
    // The file's original last line had no line end. The new member must still start on its own
    // line and not run on behind the old text.
    EXPECT_EQ(add_member(h, &added), 1);
    std::string text = members_file();
    // The leading line break proves that the changed line starts a line of its own; the old N line
    // must be gone, whichever way the update was written.
    EXPECT_NE(text.find("\r\nA\tlast@x.org\tLast\t"), std::string::npos);
    EXPECT_NE(text.find("\r\nA\tnew@x.org\t"), std::string::npos);  // on a line of its own
    EXPECT_EQ(text.find("N\tlast@x.org"), std::string::npos);
}

TEST_F(Membership, ARewriteDropsDeletedLinesAndKeepsTheRest) {
    {
        // The inner scope closes the file and frees the lock before the rewrite takes the lock for
        // itself.
        open_members members(&club, 0);
        for (const char* a : {"a@x.org", "b@x.org", "c@x.org"}) {
            member_record m = member(a);
            add_member(members.get(), &m);
        }
        // Deleting just marks the line D, so the address is still in the file until the rewrite
        // below.
        delete_member(members.get(), "b@x.org");
    }
    ASSERT_EQ(lock_list("club", 0), 1);
    EXPECT_EQ(rewrite_membership_file(&club, 0, nullptr), 1);
    unlock_list("club");
    std::string text = members_file();
    EXPECT_EQ(text.find("b@x.org"), std::string::npos) << text;
    EXPECT_NE(text.find("a@x.org"), std::string::npos);
    EXPECT_NE(text.find("c@x.org"), std::string::npos);
    EXPECT_EQ(text.rfind("# Tolvane List Membership File", 0), 0u);
}

TEST_F(Membership, GeneratedPasswordsAreLongAndUnpredictable) {
    // This list has AUTO_PASSWORD set and no DEF_PASSWORD, so a member added without a password
    // gets a generated one.
    list_definition automatic = list("auto");
    open_members members(&automatic, 0);
    member_record m = member("new@x.org");
    ASSERT_EQ(add_member(members.get(), &m), 1);
    member_record found{};
    found.size = sizeof found;
    ASSERT_EQ(find_member(members.get(), &found, "new@x.org"), 1);
    EXPECT_GE(std::strlen(found.password), 16u) << found.password;
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        char password[48];
        // The last argument alternates between 0 and 1: with 1 the password has to contain a
        // digit, with 0 it must have none. The length returned leaves out the terminator.
        int length = generate_list_password(password, sizeof password, i % 2);
        ASSERT_GT(length, 0);
        EXPECT_EQ(length, static_cast<int>(std::strlen(password)));
        EXPECT_EQ(std::strpbrk(password, "0123456789") != nullptr, i % 2 == 1) << password;
        seen.insert(password);
    }
    // A set drops duplicates, so a size of 50 means that none of the fifty passwords came up
    // twice.
    EXPECT_EQ(seen.size(), 50u);
    char cut[6];
    // Six bytes hold five characters and the terminator: a short buffer cuts the password instead
    // of failing.
    EXPECT_EQ(generate_list_password(cut, sizeof cut, 0), 5);
}

TEST_F(Membership, ListPasswordsByKind) {
    // A password file holds one password on a line, and the second line must match as well as the
    // first.
    testsupport::write_file(dir.file("PW.TXT"), "first\nSecond\n");
    // Works on a copy, so the kinds can be set up without storing anything in the table.
    list_definition d = club;
    std::snprintf(d.password, sizeof d.password, "Plain");
    d.password_is_file = 0;
    std::snprintf(d.posting_password, sizeof d.posting_password, "%s", dir.file("PW.TXT").c_str());
    d.p_password_file = 1;
    // This file does not exist. A password file that cannot be read has to refuse what is offered,
    // not let it through.
    std::snprintf(d.sub_password, sizeof d.sub_password, "%s", dir.file("MISSING.TXT").c_str());
    d.s_password_file = 1;
    struct {
        int kind;
        const char* text;
        int accepted;
    } cases[] = {
        {LIST_PASSWORD, "plain", 1},          {LIST_PASSWORD, "plainer", 0},
        {LIST_POSTING_PASSWORD, "second", 1}, {LIST_POSTING_PASSWORD, "third", 0},
        {LIST_SUB_PASSWORD, "anything", 0},   {LIST_SUB_PASSWORD, "", 0},
    };
    // Case is ignored but the whole text has to match: "plain" passes for "Plain", while "plainer"
    // does not.
    for (const auto& c : cases) EXPECT_EQ(check_list_password(&d, c.kind, c.text), c.accepted) << c.text;
    d.password[0] = '\0';
    EXPECT_EQ(check_list_password(&d, LIST_PASSWORD, "whatever"), 1);
}

// Lists the accounts of an access list as text, in its own order. A null list gives an empty
// result, and an entry whose SID cannot be converted still counts, as "?".
std::vector<std::string> sids_of(PACL acl) {
    std::vector<std::string> out;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) continue;
        char* text = nullptr;
        ConvertSidToStringSidA(&ace->SidStart, &text);
        out.emplace_back(text ? text : "?");
        // ConvertSidToStringSidA allocates the string for the caller, and LocalFree is the
        // matching release; it accepts null, so a failed conversion needs no test.
        LocalFree(text);
    }
    return out;
}

TEST_F(Membership, FilesWithPasswordsAreForTheCoreAndAdministratorsOnly) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    BYTE user[256];
    DWORD size = sizeof user;
    // The SID is written into the same buffer behind the structure, and User.Sid points at it. The
    // buffer has to stay until the conversion below, but the token can be closed at once.
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
    CloseHandle(token);
    char* user_text = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &user_text);
    const std::string self = user_text;
    LocalFree(user_text);
    // The list the files get: this process's own account, LocalSystem and
    // the Administrators group, nobody else.
    PACL acl = build_private_file_acl();
    // The freshly built list is compared in exact order; the ones read back from disk below are
    // checked by count and membership instead.
    EXPECT_EQ(sids_of(acl), (std::vector<std::string>{self, "S-1-5-18", "S-1-5-32-544"}));
    LocalFree(acl);

    { open_members members(&club, 0); }
    // The scope above has created CLUB.MLF and this call writes LISTS.TOL, so both files exist
    // before their rights are read.
    ASSERT_EQ(save_lists(), 1);
    for (const char* name : {"CLUB.MLF", "LISTS.TOL"}) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL set = nullptr;
        // The access list returned points into the descriptor, so it is read first and just the
        // descriptor is freed.
        ASSERT_EQ(GetNamedSecurityInfoA(dir.file(name).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &set, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // Read back, the owner and the system are there and the plain users
        // are not (Wine keeps such a list only as Unix permission bits, where
        // any other account reads as Everyone).
        std::vector<std::string> sids = sids_of(set);
        EXPECT_EQ(sids.size(), 3u) << name;
        EXPECT_EQ(std::count(sids.begin(), sids.end(), self), 1) << name;
        EXPECT_EQ(std::count(sids.begin(), sids.end(), "S-1-5-18"), 1) << name;
        // This is the well-known SID of the local Users group.
        EXPECT_EQ(std::count(sids.begin(), sids.end(), "S-1-5-32-545"), 0) << name;
        LocalFree(descriptor);
    }
}

TEST_F(Membership, ImportOfPlainAddressLists) {
    // The literal is split after \x01 because a hex escape takes as many hex digits as follow, and
    // "d" is one: unsplit, it would be read as 0x1D. The lines show a named address, a leading
    // comma for no mail, a blank line, and a trailing mark that sets the digest option.
    testsupport::write_file(dir.file("PLAIN.TXT"),
                            "Ann <ann@x.org>\n,quiet@x.org\n\ndigest@x.org\x01" "d\n");
    // The result 1 means success, not a number of members: three addresses are imported here.
    ASSERT_EQ(import_membership_list(&club, dir.file("PLAIN.TXT").c_str()), 1);
    // Opened read-only, which does not create a file, so the members found here come from a file
    // the import made.
    open_members members(&club, 1);
    member_record m{};
    m.size = sizeof m;
    ASSERT_EQ(find_member(members.get(), &m, "ann@x.org"), 1);
    EXPECT_STREQ(m.name, "Ann");
    EXPECT_EQ(m.status, MEMBER_ACTIVE);
    ASSERT_EQ(find_member(members.get(), &m, "quiet@x.org"), 1);
    EXPECT_EQ(m.status, MEMBER_NOMAIL);
    ASSERT_EQ(find_member(members.get(), &m, "digest@x.org"), 1);
    EXPECT_EQ(m.options[0], 'D');
    EXPECT_EQ(import_membership_list(&club, dir.file("NOFILE.TXT").c_str()), 0);
}

}  // namespace
