/*
 * Runs the checks made on a single message: comma lists, header addresses and tags, IPv4 networks,
 * wildcard list files, the recipient counter, the subject tag and the core's address services.
 * Cases that need settings fill a new TSkorvelSettings with the fields their check reads, and
 * messages are handed over as lines split by SetText. Checks that use files are pointed at a
 * ScratchDir. Where an answer would come from outside, the test first puts its own functions in a
 * function table: the shared socket table, which has to be restored afterwards, or a local
 * services_table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "antispam/checks/core_addresses.h"
#include "antispam/checks/header_tests.h"
#include "antispam/checks/ip_acl.h"
#include "antispam/checks/list_files.h"
#include "antispam/checks/spam_track.h"
#include "antispam/checks/subject_tag.h"
#include "antispam/lib/comma_list.h"
#include "antispam/lib/line_list.h"
#include "antispam/net/socket_binding.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

// SetText turns the blank line between headers and body into an empty entry. The cases below count
// on that entry to end the headers.
TMyStringList message(const std::string& text) {
    TMyStringList lines;
    lines.SetText(text);
    return lines;
}

TEST(CommaList, ItemsEndAtCommasAndBlanksQuotesGroup) {
    using V = std::vector<std::string>;
    // A blank ends an item just as a comma does, and the colon stays with its word. The header
    // block test below depends on this split.
    EXPECT_EQ(SplitCommaList("x-spam-flag: yes"), (V{"x-spam-flag:", "yes"}));
    // A comma followed by a blank is one separator. Counted as two, they would leave an empty item
    // between the networks.
    EXPECT_EQ(SplitCommaList("10.0.0.0/8, 192.168.1.0/24"), (V{"10.0.0.0/8", "192.168.1.0/24"}));
    EXPECT_EQ(SplitCommaList("\"a b,c\",d"), (V{"a b,c", "d"}));
    // The outer quotes group the item and are dropped, while each doubled quote inside stands for
    // one quote character.
    EXPECT_EQ(SplitCommaList("\"say \"\"hi\"\"\""), (V{"say \"hi\""}));
    // Commas do produce empty items, between two commas and after a last one, so users of the list
    // must cope with them. Blanks alone, as in the next case, produce none.
    EXPECT_EQ(SplitCommaList("a,,b,"), (V{"a", "", "b", ""}));
    EXPECT_EQ(SplitCommaList("  "), V{});
    EXPECT_EQ(SplitCommaList("\"unclosed"), (V{"unclosed"}));
}

TEST(HeaderAddresses, FromSenderAndReturnPath) {
    const TMyStringList m = message(
        "Return-Path: <Bounce@Lists.Example>\r\n"
        "From: \"Big Boss\" <Boss@Example.COM> (the boss)\r\n"
        "Sender: helper@example.com (Helper)\r\n"
        "Subject: hi\r\n"
        "\r\n"
        "From: body@example.com\r\n");
    // From and Sender addresses come back in lower case without display name or comment, so they
    // can be compared directly. The return path loses its angle brackets but keeps its case.
    EXPECT_EQ(HeaderFromAddress(m), "boss@example.com");
    EXPECT_EQ(HeaderSenderAddress(m), "helper@example.com");
    EXPECT_EQ(HeaderReturnPath(m), "Bounce@Lists.Example");

    // A folded From header is unfolded; a header after the body is not read.
    const TMyStringList folded = message("FROM: Someone\r\n <x@y.example>\r\n\r\nSender: body@z\r\n");
    EXPECT_EQ(HeaderFromAddress(folded), "x@y.example");
    // The sole Sender line stands after the blank line, so it is body text. A header that is
    // absent gives an empty string, not an error.
    EXPECT_EQ(HeaderSenderAddress(folded), "");
    EXPECT_EQ(HeaderReturnPath(folded), "");
}

TEST(HeaderTests, VirusTagInsideAHeaderLineOnly) {
    TSkorvelSettings s;
    s.VirusTag = "attach removed";
    // The tag is looked for without regard to case and counts when it stands past the first
    // character of a header line. The last row shows that a continuation line is searched too.
    struct row {
        const char* text;
        bool expected;
    } rows[] = {
        {"X-Virus: Attach Removed\r\n\r\nbody", true},
        {"attach removed: x\r\n\r\nbody", false},              // at the start of the line
        {"Subject: hi\r\n\r\nX-Virus: attach removed", false},  // in the body
        {"Subject: hi\r\n X-Virus: ATTACH REMOVED\r\n\r\n", true},
    };
    for (const auto& r : rows) EXPECT_EQ(HasVirusTag(s, message(r.text)), r.expected) << r.text;
    // An empty tag switches the check off. Without that rule it would be found in any line, since
    // a search for an empty string succeeds everywhere.
    s.VirusTag.clear();
    EXPECT_FALSE(HasVirusTag(s, message("X-Virus: attach removed\r\n\r\n")));
}

TEST(HeaderTests, BlockedHeadersByCommaList) {
    TSkorvelSettings s;
    // This setting splits into the items "x-spam-flag:" and "yes", and either one alone blocks a
    // header line that begins with it, in any case. So the value NO still blocks, Yes-Header
    // blocks through the second item, and "Subject: yes" passes because "yes" is not at its start.
    s.BlockTag = "x-spam-flag: yes";
    EXPECT_TRUE(HasBlockedHeader(s, message("X-Spam-Flag: NO\r\n\r\n")));      // "x-spam-flag:" item
    EXPECT_TRUE(HasBlockedHeader(s, message("Subject: a\r\nYes-Header: 1\r\n\r\n")));
    EXPECT_FALSE(HasBlockedHeader(s, message("Subject: yes\r\n\r\nX-Spam-Flag: YES\r\n")));
    s.BlockTag = "a,,b";  // an empty item blocks nothing
    // The line begins with neither a nor b, so just the empty item could block it, as every line
    // begins with an empty string.
    EXPECT_FALSE(HasBlockedHeader(s, message("Subject: x\r\n\r\n")));
    s.BlockTag.clear();
    EXPECT_FALSE(HasBlockedHeader(s, message("X-Spam-Flag: yes\r\n\r\n")));
}

TEST(IpAcl, NetworksAndPrefixLengths) {
    // The first number goes into the highest byte, so a prefix length can be applied as a mask
    // from the top bit down.
    EXPECT_EQ(IpToInt("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(IpToInt("255.255.255.255"), 0xFFFFFFFFu);
    // A piece that is not a number counts as 0 and the other three keep their places.
    EXPECT_EQ(IpToInt("1.x.3.4"), 0x01000304u);
    struct row {
        const char* entry;
        const char* address;
        bool expected;
    } rows[] = {
        {"127.0.0.1/8", "127.1.2.3", true},
        {"127.0.0.1/8", "128.0.0.1", false},
        {"10.0.0.1", "10.0.0.1", false},       // no prefix length
        {"10.0.0.1/0", "10.0.0.1", false},     // prefix length 0
        {"10.0.0.1/-8", "99.0.0.1", false},    // negative: nothing, not everything
        {"10.0.0.1/40", "10.0.0.1", true},     // 40 counts as 32
        {"10.0.0.1/40", "10.0.0.2", false},
        {"192.168.4.0/22", "192.168.7.255", true},
        {"192.168.4.0/22", "192.168.8.0", false},
        {"host.example/8", "10.0.0.1", false},  // no dotted network
    };
    for (const auto& r : rows) EXPECT_EQ(IpInNet(r.entry, r.address), r.expected) << r.entry << " " << r.address;
    EXPECT_TRUE(IpInAcl("10.0.0.0/8, 192.168.1.0/24", "192.168.1.77"));
    EXPECT_FALSE(IpInAcl("10.0.0.0/8, 192.168.1.0/24", "192.168.2.77"));
}

// Stands in for the system resolver for one name, "dual-stack.test", which
// it lists as ::1 first and 127.0.0.2 second, as resolvers list a name with
// both kinds of address; every other name goes to the real resolver.
class ResolverListingIPv6First {
  public:
    // The real functions are saved before the table is overwritten. In the other order the
    // replacements would forward to themselves without end.
    ResolverListingIPv6First() {
        BindSocketLibrary("");
        TSocketApi& api = SocketBinding().api;
        real_getaddrinfo_ = api.getaddrinfo;
        real_freeaddrinfo_ = api.freeaddrinfo;
        api.getaddrinfo = fake_getaddrinfo;
        api.freeaddrinfo = fake_freeaddrinfo;
    }
    // The socket table is shared, so the real functions go back before the library is released.
    // Otherwise later tests would still resolve through this class.
    ~ResolverListingIPv6First() {
        TSocketApi& api = SocketBinding().api;
        api.getaddrinfo = real_getaddrinfo_;
        api.freeaddrinfo = real_freeaddrinfo_;
        ReleaseSocketLibrary();
    }

  private:
    // info has to stay the first member, because fake_freeaddrinfo casts the addrinfo pointer back
    // to Entry. Both members start zeroed, so the last entry's ai_next is null and ends the list.
    struct Entry {
        addrinfo info{};
        sockaddr_storage address{};
    };
    // Also the canonical name of every entry made here, which tells them
    // from the real resolver's.
    static inline char kOurs[] = "dual-stack.test";

    static int WSAAPI fake_getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                                       addrinfo** results) {
        // The null test must come before strcmp, which cannot take a null pointer.
        if (!node || std::strcmp(node, kOurs) != 0) return real_getaddrinfo_(node, service, hints, results);
        const int family = hints ? hints->ai_family : AF_UNSPEC;
        addrinfo* first = nullptr;
        // link holds the address of the pointer to fill next: first itself to begin with, then the
        // ai_next of the newest entry. The list order is therefore the order of the add calls.
        addrinfo** link = &first;
        auto add = [&](int kind) {
            auto* e = new Entry;
            e->info.ai_family = kind;
            e->info.ai_canonname = kOurs;
            e->info.ai_addr = reinterpret_cast<sockaddr*>(&e->address);
            if (kind == AF_INET6) {
                auto* a = reinterpret_cast<sockaddr_in6*>(&e->address);
                a->sin6_family = AF_INET6;
                a->sin6_addr.s6_addr[15] = 1;
                e->info.ai_addrlen = sizeof *a;
            } else {
                auto* a = reinterpret_cast<sockaddr_in*>(&e->address);
                a->sin_family = AF_INET;
                a->sin_addr.S_un.S_un_b = {127, 0, 0, 2};
                e->info.ai_addrlen = sizeof *a;
            }
            *link = &e->info;
            link = &e->info.ai_next;
        };
        if (family != AF_INET) add(AF_INET6);
        if (family != AF_INET6) add(AF_INET);
        *results = first;
        return first ? 0 : WSAHOST_NOT_FOUND;
    }
    static void WSAAPI fake_freeaddrinfo(addrinfo* list) {
        // The canonical name is compared by pointer, not by text, so a real resolver entry with
        // the same name would not be deleted here. A null list also goes to the real function.
        if (!list || list->ai_canonname != kOurs) return real_freeaddrinfo_(list);
        while (list) {
            addrinfo* next = list->ai_next;
            delete reinterpret_cast<Entry*>(list);
            list = next;
        }
    }

    // The replacements are plain functions without an object, so the saved pointers must be
    // static. Two of these objects must not be alive at once: the second would save the first
    // one's replacements as the real functions.
    static inline decltype(TSocketApi::getaddrinfo) real_getaddrinfo_ = nullptr;
    static inline decltype(TSocketApi::freeaddrinfo) real_freeaddrinfo_ = nullptr;
};

// The origin test compares dotted IPv4 addresses, so a dynamic name counts
// by its IPv4 address even where the resolver lists an IPv6 one first.
TEST(IpAcl, ADynamicNameCountsByItsIPv4AddressWhereIPv6IsListedFirst) {
    ResolverListingIPv6First resolver;
    TSkorvelSettings s;
    s.LocalIP = "10.0.0.0/8";
    s.DynamicHost = "dual-stack.test";
    // LocalIP covers neither address, so both answers rest on the dynamic name. A check that took
    // the first resolver entry, ::1, would miss this one.
    EXPECT_TRUE(IsLocalIp(s, "J1", "127.0.0.2"));
    EXPECT_FALSE(IsLocalIp(s, "J2", "127.0.0.1"));
}

TEST(IpAcl, DynamicHostNamesAreResolvedAndLogged) {
    testsupport::ScratchDir dir;
    TSkorvelSettings s;
    s.LocalIP = "10.0.0.0/8";
    s.Debug = true;
    s.LogFile = dir.file("sk.log");
    EXPECT_FALSE(IsLocalIp(s, "J1", "127.0.0.1"));
    s.DynamicHost = "no-such-host.invalid, localhost";
    // The first name does not resolve, and that must not keep the second from being tried.
    EXPECT_TRUE(IsLocalIp(s, "J2", "127.0.0.1"));
    EXPECT_FALSE(IsLocalIp(s, "J3", "127.0.0.2"));  // a resolved name is one address (/32)
    const std::string log = testsupport::read_file(s.LogFile);
    EXPECT_NE(log.find(" J1 > Missed ACL\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" J2 > Match ACL\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" J3 > Missed ACL\r\n"), std::string::npos) << log;
}

TEST(ListFiles, WildcardPatterns) {
    // A pattern that cannot be read, such as one with an unclosed bracket, has a result of its
    // own, so it is not confused with a plain mismatch.
    struct row {
        const char* pattern;
        const char* text;
        TWildcardResult expected;
    } rows[] = {
        {"*@*", "someone@example.com", wrMatch},
        {"*@*", "no-at-sign", wrNoMatch},
        {"*@EXAMPLE.com", "Boss@example.COM", wrMatch},
        {"?oss@x", "boss@x", wrMatch},
        {"?oss@x", "oss@x", wrNoMatch},
        {"[a-c]*", "bob", wrMatch},
        {"[a-c]*", "dave", wrNoMatch},
        {"[!a-c]*", "dave", wrMatch},
        {"[!a-c]*", "bob", wrNoMatch},
        {"a*b*c", "axxbyyc", wrMatch},
        {"a*b*c", "axxbyy", wrNoMatch},
        {"[abc", "a", wrBadPattern},
        {"", "", wrMatch},
    };
    for (const auto& r : rows) EXPECT_EQ(MatchWildcard(r.pattern, r.text), r.expected) << r.pattern << " " << r.text;
    // A hostile pattern against a long text stays quick (no exponential walk).
    EXPECT_EQ(MatchWildcard(std::string(30, '*') + "b", std::string(20000, 'a')), wrNoMatch);
}

TEST(ListFiles, FileLinesEmptyAndBadLines) {
    testsupport::ScratchDir dir;
    TSkorvelSettings s;
    s.bayDataDir = dir.path() + "\\";
    EXPECT_FALSE(MatchesListFile(s, "a@b.example", "skwhite.txt"));  // no file
    ASSERT_TRUE(testsupport::write_file(dir.file("skwhite.txt"), "\r\n[broken\r\n*@friends.example\r\n"));
    // The empty line and the unreadable pattern come first in the file, so this match shows that
    // neither stops the search.
    EXPECT_TRUE(MatchesListFile(s, "Pal@Friends.Example", "skwhite.txt"));
    EXPECT_FALSE(MatchesListFile(s, "pal@strangers.example", "skwhite.txt"));
    // MatchWildcard gives a match for an empty pattern and empty text, and this file has an empty
    // line, yet an empty address must not count as listed.
    EXPECT_FALSE(MatchesListFile(s, "", "skwhite.txt"));
    ASSERT_TRUE(testsupport::write_file(dir.file("skexclde.txt"), "*@*\r\n"));
    EXPECT_TRUE(MatchesListFile(s, "anyone@anywhere", "skexclde.txt"));
    EXPECT_FALSE(MatchesListFile(s, "postmaster", "skexclde.txt"));
}

TEST(SpamTrack, CountsPerRecipientKeepingTheFirstSpelling) {
    testsupport::ScratchDir dir;
    TSkorvelSettings s;
    s.bayDataDir = dir.path() + "\\";
    TrackSpamRecipient(s, "Alice@Example.com");
    TrackSpamRecipient(s, "bob@example.com");
    // This finds the first line regardless of case and raises its count from 1 to 2. The line
    // keeps its place and its spelling.
    TrackSpamRecipient(s, "alice@example.com");
    EXPECT_EQ(testsupport::read_file(dir.file("spamtrck.txt")), "Alice@Example.com=2\r\nbob@example.com=1\r\n");
    // An unreadable count starts again from 0.
    ASSERT_TRUE(testsupport::write_file(dir.file("spamtrck.txt"), "carol@x=many\r\n"));
    // The name is still found on the damaged line, so that line is rewritten with count 1 and no
    // second one is added.
    TrackSpamRecipient(s, "CAROL@x");
    EXPECT_EQ(testsupport::read_file(dir.file("spamtrck.txt")), "carol@x=1\r\n");
}

TEST(SubjectTag, AddedOnceAndRemovedAgain) {
    TSkorvelSettings s;
    s.Subject = "SPAM";
    TMyStringList m = message("Subject: Hello\r\nSubject without colon\r\nX: y\r\n\r\nSubject: body\r\n");
    // The tag goes in brackets after "Subject: " of the header that has the colon. The similar
    // line without a colon and the body line must stay untouched.
    AddSubjectTag(s, m);
    EXPECT_EQ(m.Text(), "Subject: [SPAM] Hello\r\nSubject without colon\r\nX: y\r\n\r\nSubject: body\r\n");
    AddSubjectTag(s, m);  // not twice
    EXPECT_EQ(m[0], "Subject: [SPAM] Hello");
    RemoveSubjectTag(s, m);
    EXPECT_EQ(m[0], "Subject:  Hello");  // the blank after the tag stays
    // With no tag set nothing is added, not even empty brackets.
    s.Subject.clear();
    TMyStringList untouched = message("Subject: Hello\r\n\r\n");
    AddSubjectTag(s, untouched);
    EXPECT_EQ(untouched[0], "Subject: Hello");
}

// The core's two address services, answered by the test.
int32_t last_classify_calls = 0;

// Counts its calls so that the test can tell whether an address was passed on at all. By the
// expectations below, 1 and 2 mean a local address, -1 a faked local one, and -255 and 0 neither.
int32_t SERVICE_CALL standin_classify(const char* address, char* user, char* host) {
    ++last_classify_calls;
    const std::string a = address;
    if (a == "alice@local.example") {
        std::strcpy(user, "alice");
        std::strcpy(host, "local.example");
        return 1;
    }
    if (a == "sales@local.example") return 2;
    if (a == "nobody@local.example") return -1;
    if (a == "broken@local.example") return -255;
    if (a == "ghost@local.example") {
        std::strcpy(user, "ghost");
        return 1;
    }
    return 0;
}

// Knows a mailbox for alice alone. ghost is classed as local above but gets an empty path here.
int32_t SERVICE_CALL standin_mailbox(char* path, const char* user, const char*) {
    path[0] = '\0';
    if (std::string(user) != "alice") return 0;
    std::strcpy(path, "C:\\MAIL\\alice");
    return 1;
}

TEST(CoreAddresses, AskedThroughTheCoreServices) {
    // A stand-in table with the two services set, the rest null.
    services_table core{};
    core.size = sizeof core;
    core.classify_address = standin_classify;
    core.get_mailbox_path = standin_mailbox;
    EXPECT_EQ(MailboxDirOf(core, "alice@local.example"), "C:\\MAIL\\alice");
    // An empty path does not mean that the address is foreign: sales is local by result 2 but has
    // no mailbox.
    EXPECT_EQ(MailboxDirOf(core, "sales@local.example"), "");
    EXPECT_EQ(MailboxDirOf(core, "ghost@local.example"), "");  // the core gives no path

    struct row {
        const char* address;
        bool local;
        bool faked;
    } rows[] = {
        {"alice@local.example", true, false},   {"sales@local.example", true, false},
        {"nobody@local.example", false, true},  {"broken@local.example", false, false},
        {"far@away.example", false, false},     {"", false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(IsLocalAddress(core, r.address), r.local) << r.address;
        EXPECT_EQ(IsFakedLocalAddress(core, r.address), r.faked) << r.address;
    }
    // The classify function compares the whole string, so it answers -1 only if the address was
    // taken out of the angle brackets first.
    EXPECT_TRUE(IsFakedLocalAddress(core, "Nobody <nobody@local.example>"));

    // Longer than 60 characters: never handed to the core.
    last_classify_calls = 0;
    // 50 letters and the 14 characters of "@local.example" make 64, just past the limit.
    const std::string longAddress = std::string(50, 'a') + "@local.example";
    EXPECT_FALSE(IsLocalAddress(core, longAddress));
    EXPECT_FALSE(IsFakedLocalAddress(core, longAddress));
    EXPECT_EQ(MailboxDirOf(core, longAddress), "");
    // The classify function would answer 0 for this address anyway, so the results above prove
    // little; the unchanged counter shows that it was not asked.
    EXPECT_EQ(last_classify_calls, 0);

    // A table without the services: nothing is local.
    const services_table empty{};
    EXPECT_FALSE(IsLocalAddress(empty, "alice@local.example"));
    EXPECT_EQ(MailboxDirOf(empty, "alice@local.example"), "");
}

}  // namespace
