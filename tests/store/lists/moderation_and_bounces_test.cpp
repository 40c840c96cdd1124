// Moderated postings and their approval, VERP bounces counting against
// members, digests, and the daily probes and reports.
#include <gtest/gtest.h>

#include <ctime>

#include "mailcore/store/lists/list_digest.h"
#include "mailcore/store/lists/list_moderation.h"
#include "mailcore/store/lists/list_probes.h"
#include "mailcore/store/lists/verp_address.h"
#include "mailcore/store/lists/verp_bounce.h"
#include "tests/store/lists/distribution_fixture.h"

using namespace listtest;

namespace {

const char* kPosting =
    "From: Stranger <stranger@far.example>\r\n"
    "To: mod@lists.example\r\n"
    "Subject: Please publish\r\n"
    "Message-ID: <one@far.example>\r\n"
    "\r\n"
    "The text.\r\n";

// The posting attached to a moderation notice, as a moderator would send it
// back to the list.
std::string attached_posting(const std::string& notice) {
    size_t at = notice.find("Boundary=\"");
    size_t part = notice.find("Content-type: Message/RFC822\r\n\r\n");
    if (at == std::string::npos || part == std::string::npos) return "";
    at += 10;
    std::string boundary = notice.substr(at, notice.find('"', at) - at);
    part += 32;
    return notice.substr(part, notice.find("\r\n--" + boundary, part) - part);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class Moderation : public Distribution {
protected:
    void SetUp() override {
        Distribution::SetUp();
        testsupport::write_file(dir.file("MODERATE.TOL"), "A posting waits for your approval.\r\n");
        load("mod\n    FILE: " + dir.file("MOD") + "\n    MODERATED: Y\n    MOD_REDIRECT: Y\n"
             "    MODERATOR: boss@lists.example\n    PASSWORD: modpw\n");
        add_members("mod", {"ann@far.example"});
    }
    // The single job in the queue, removed from it.
    list_job take_only_job() {
        std::vector<list_job> queued = jobs();
        EXPECT_EQ(queued.size(), 1u);
        clear_queue();
        return queued.empty() ? list_job{} : queued[0];
    }
};

TEST_F(Moderation, PostingWaitsForTheModeratorAndOnlyTheRealApprovalReleasesIt) {
    std::string error;
    ASSERT_EQ(post("mod", kPosting, &error), 0) << error;
    list_job notice = take_only_job();
    EXPECT_EQ(notice.recipients, std::vector<std::string>{"boss@lists.example"});
    EXPECT_TRUE(has(notice.data, "Subject: Submission to list 'mod@lists.example'\r\n"));
    EXPECT_TRUE(has(notice.data, "A posting waits for your approval.\r\n"));
    std::string held = attached_posting(notice.data);
    ASSERT_EQ(held.rfind(std::string(kApprovalField) + ": ", 0), 0u) << notice.data;
    EXPECT_TRUE(has(held, kPosting));

    // A changed approval, an approval moved onto another posting, and a
    // posting that merely claims to come from the moderator are held again.
    std::string key = held.substr(held.find(": ") + 2, 32);
    std::string forged_key = key;
    forged_key[0] = forged_key[0] == 'a' ? 'b' : 'a';
    for (const std::string& forged : std::vector<std::string>{replaced(held, key, forged_key), replaced(held, "<one@far.example>", "<two@far.example>"),
          replaced(held, "stranger@far.example", "other@far.example"),
          "From: boss@lists.example\r\nReply-To: boss@lists.example\r\n\r\nbody\r\n"}) {
        ASSERT_EQ(post("mod", forged, &error), 0) << error;
        list_job again = take_only_job();
        EXPECT_EQ(again.recipients, std::vector<std::string>{"boss@lists.example"}) << forged;
    }

    ASSERT_EQ(post("mod", held, &error, 0, "boss@lists.example"), 0) << error;
    list_job copy = take_only_job();
    EXPECT_EQ(copy.recipients, std::vector<std::string>{"ann@far.example"});
    EXPECT_TRUE(has(copy.data, "From: Stranger <stranger@far.example>\r\n"));
    EXPECT_TRUE(has(copy.data, "\r\n\r\nThe text.\r\n"));
    EXPECT_FALSE(has(copy.data, kApprovalField));

    // The list's password makes the poster a moderator.
    ASSERT_EQ(post("mod", "From: boss@lists.example\r\nX-Password: MODPW\r\n\r\nnews\r\n", &error), 0) << error;
    copy = take_only_job();
    EXPECT_EQ(copy.recipients, std::vector<std::string>{"ann@far.example"});
    EXPECT_FALSE(has(copy.data, "MODPW"));

    // Without the notice text nothing can be submitted.
    DeleteFileA(dir.file("MODERATE.TOL").c_str());
    EXPECT_EQ(post("mod", kPosting, &error), -1);
    EXPECT_EQ(error, "Moderator submission error.");
    EXPECT_TRUE(jobs().empty());
}

TEST_F(Moderation, PostingWithoutMessageIdGetsOneForItsApproval) {
    std::string error;
    ASSERT_EQ(post("mod", "From: x@far.example\r\nSubject: s\r\n\r\nbody\r\n", &error), 0) << error;
    std::string held = attached_posting(take_only_job().data);
    EXPECT_TRUE(has(held, "\r\nMessage-ID: <")) << held;
    ASSERT_EQ(post("mod", held, &error), 0) << error;
    EXPECT_EQ(take_only_job().recipients, std::vector<std::string>{"ann@far.example"});
}

class Bounces : public Distribution {
protected:
    void SetUp() override {
        Distribution::SetUp();
        load("verp\n    FILE: " + dir.file("VERP") + "\n    VERP_MODE: 1\n    LIST_ID: 321\n    VERP_MAXERRS: 3\n"
             "    VERP_FLAGS: 256\n"
             "once\n    FILE: " + dir.file("ONCE") + "\n    VERP_MODE: 2\n    LIST_ID: 322\n    VERP_FLAGS: 1\n");
        add_members("verp", {"a@far.example", "b@far.example"});
        add_members("once", {"a@far.example"});
    }
    // The local part a bounce of the member's copy comes back to.
    std::string return_address(const char* list_name, const char* member) {
        std::string error;
        EXPECT_EQ(post(list_name, "From: p@far.example\r\n\r\nx\r\n", &error), 0) << error;
        std::string found;
        for (const list_job& j : jobs())
            if (j.recipients == std::vector<std::string>{member}) found = j.sender;
        clear_queue();
        return found.substr(0, found.find('@'));
    }
    char counter(const char* list_name, const char* address) { return member(list_name, address).options[2]; }
};

TEST_F(Bounces, EachBounceCountsAndTheLimitSuspends) {
    std::string to_a = return_address("verp", "a@far.example");
    ASSERT_FALSE(to_a.empty());
    EXPECT_EQ(handle_verp_bounce(nullptr, to_a.c_str(), ""), 1);
    EXPECT_EQ(counter("verp", "a@far.example"), 'B');
    EXPECT_EQ(handle_verp_bounce(nullptr, (to_a + "@lists.example").c_str(), ""), 1);
    EXPECT_EQ(counter("verp", "a@far.example"), 'C');
    EXPECT_EQ(member("verp", "a@far.example").status, MEMBER_ACTIVE);
    EXPECT_EQ(handle_verp_bounce(nullptr, to_a.c_str(), ""), 1);
    member_record a = member("verp", "a@far.example");
    EXPECT_EQ(a.status, MEMBER_DISABLED);
    EXPECT_EQ(a.options[2], '-');
    std::string log = testsupport::read_file(verp_log_path(321));
    EXPECT_TRUE(has(log, ": a@far.example suspended\n")) << log;
    // A suspended member is not counted further; b is untouched.
    EXPECT_EQ(handle_verp_bounce(nullptr, to_a.c_str(), ""), 1);
    EXPECT_EQ(member("verp", "a@far.example").status, MEMBER_DISABLED);
    EXPECT_EQ(counter("verp", "b@far.example"), '-');
}

TEST_F(Bounces, ForgedOrBrokenVerpAddressesAreConsumedAndChangeNothing) {
    std::string to_a = return_address("verp", "a@far.example");
    std::string hash = to_a.substr(to_a.rfind('.') + 1);
    ASSERT_EQ(hash.size(), kVerpHashDigits);
    std::string wrong = hash;
    wrong[3] = wrong[3] == '0' ? '1' : '0';
    const std::string forgeries[] = {
        to_a.substr(0, to_a.rfind('.') + 1) + wrong,
        to_a.substr(0, to_a.rfind('.')),                 // no hash at all
        "verp.YkBmYXIuZXhhbXBsZQ==.321." + hash,         // b@far.example with a's hash
        "verp.YkBmYXIuZXhhbXBsZQ==.322." + hash,         // another list
        "verp.!!!!.321." + hash,                         // not BASE64
        "verp.YkBmYXIuZXhhbXBsZQ==.0.x",                 // list id 0
        "verp.YkBmYXIuZXhhbXBsZQ==.999." + hash,         // no such list
    };
    for (const std::string& forged : forgeries) EXPECT_EQ(handle_verp_bounce(nullptr, forged.c_str(), ""), 1) << forged;
    EXPECT_EQ(counter("verp", "a@far.example"), '-');
    EXPECT_EQ(counter("verp", "b@far.example"), '-');
    EXPECT_EQ(counter("once", "a@far.example"), '-');
    for (const char* other : {"verp", "verp.", "verpx.abc.1.2", "someone", "verp.abc"})
        EXPECT_EQ(handle_verp_bounce(nullptr, other, ""), 0) << other;
}

TEST_F(Bounces, ModeTwoActsAtTheFirstBounceAndMayUnsubscribe) {
    std::string to_a = return_address("once", "a@far.example");
    ASSERT_FALSE(to_a.empty());
    // VERP_MODE 2 sends ordinary copies; the VERP address comes from a probe.
    EXPECT_EQ(to_a.rfind("verp.", 0), std::string::npos);
    std::string probe_sender = make_verp_address("a@far.example", 322, "lists.example");
    EXPECT_EQ(handle_verp_bounce(nullptr, probe_sender.c_str(), ""), 1);
    // Unsubscribed: the line is marked deleted.
    EXPECT_TRUE(has(testsupport::read_file(dir.file("ONCE.MLF")), "\nD\ta@far.example\t"));
    EXPECT_FALSE(testsupport::file_exists(verp_log_path(322)));
}

// Only a report that a delivery failed counts: an out-of-office or other
// automatic reply to a member's copy is consumed and changes nothing.
TEST_F(Bounces, AutomaticRepliesAreNoBounces) {
    const std::string to_a = return_address("verp", "a@far.example") + "@lists.example";
    struct {
        const char* name;
        const char* envelope;
        std::string message;
        char counter_after;  // a's counter after this mail and the ones before
    } mails[] = {
        {"out of office with the member as sender", "a@far.example",
         "From: a@far.example\r\nSubject: Out of Office: news\r\n\r\nI am away.\r\n", '-'},
        {"auto-reply without a sender", "<>",
         "From: A <a@far.example>\r\nAuto-Submitted: auto-replied\r\nSubject: Re: news\r\n\r\nAway.\r\n", '-'},
        {"vacation mark without a sender", "",
         "From: a@far.example\r\nX-Autoreply: yes\r\nSubject: news\r\n\r\nAway.\r\n", '-'},
        {"delivery status report", "<>",
         "From: Mail Delivery System <MAILER-DAEMON@far.example>\r\nAuto-Submitted: auto-replied\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=x\r\n\r\n--x\r\n\r\nfailed\r\n--x--\r\n",
         'B'},
        {"plain bounce from a postmaster", "",
         "From: postmaster@far.example\r\nSubject: Undeliverable\r\n\r\nUser unknown.\r\n", 'C'},
    };
    for (const auto& m : mails) {
        SCOPED_TRACE(m.name);
        job_record* job = create_job(QUEUE_CORE, m.envelope, nullptr, 0);
        ASSERT_NE(job, nullptr);
        add_job_recipient(job, to_a.c_str());
        append_job_data(job, m.message.data(), static_cast<int>(m.message.size()));
        EXPECT_EQ(handle_verp_bounce(job, to_a.c_str(), to_a.c_str()), 1);
        delete_job(job);
        EXPECT_EQ(counter("verp", "a@far.example"), m.counter_after);
    }
}

// A local part holds 64 characters at most: a member address too long for
// the BASE64 form gets the short form, and its bounces still count.
TEST_F(Bounces, ReturnAddressesOfLongMemberAddressesStayWithinSixtyFourCharacters) {
    const char* long_member = "averylongmemberaddress123@far.example";  // 37 characters
    add_members("verp", {long_member, "x@f.example"});
    for (const char* member : {long_member, "a@far.example", "x@f.example"}) {
        SCOPED_TRACE(member);
        std::string local = return_address("verp", member);
        ASSERT_FALSE(local.empty());
        EXPECT_LE(local.size(), kMaxLocalPart) << local;
    }
    std::string short_form = return_address("verp", long_member);
    EXPECT_EQ(short_form.rfind("verp.-", 0), 0u) << short_form;
    EXPECT_EQ(return_address("verp", "x@f.example").rfind("verp.eEBmLmV4YW1wbGU=.", 0), 0u);
    EXPECT_EQ(handle_verp_bounce(nullptr, short_form.c_str(), ""), 1);
    EXPECT_EQ(counter("verp", long_member), 'B');
    EXPECT_EQ(counter("verp", "a@far.example"), '-');
    // A made-up key names no member.
    std::string forged = short_form;
    forged[7] = forged[7] == 'a' ? 'b' : 'a';
    EXPECT_EQ(handle_verp_bounce(nullptr, forged.c_str(), ""), 1);
    EXPECT_EQ(counter("verp", long_member), 'B');
}

TEST_F(Distribution, DigestCollectsPostingsAndGoesOutWhenDue) {
    testsupport::write_file(dir.file("LISTIDX.TOL"), "Index of ~P0 at ~P1\r\n");
    load("dig\n    FILE: " + dir.file("DIG") + "\n    DIGEST_NAME: DIG.TXT\n    DIGEST_MAXSIZE: 100000\n"
         "    DIGEST_MAXWAIT: 1000\n    DIGEST_INDEX: Y\n    ARCHIVE: " + dir.file("ARCH.TXT") + "\n"
         "bad\n    FILE: " + dir.file("BAD") + "\n    DIGEST_NAME: ..\\..\\X.TXT\n");
    add_members("dig", {"a@far.example/D", "b@far.example/D", "c@far.example/S:D"});
    ASSERT_EQ(post("dig", "From: p@far.example\r\nSubject: First\r\n\r\none\r\n"), 0);
    ASSERT_EQ(post("dig", "From: q@far.example\r\nSubject: Second\r\n\r\ntwo\r\n"), 0);
    EXPECT_TRUE(jobs().empty());
    std::string digest = testsupport::read_file(dir.file("SCRATCH\\DIG.TXT"));
    ASSERT_EQ(digest.find("\r\n--=_part_"), 0u) << digest;
    const std::string separator = digest.substr(4, digest.find("\r\n", 4) - 4);
    EXPECT_EQ(separator.size(), 39u) << separator;  // "=_part_" and 32 random hex digits
    EXPECT_EQ(digest.find("\r\n--" + separator + "\r\n\r\nFrom: p@far.example\r\n"), 0u) << digest;
    EXPECT_TRUE(has(digest, "\r\n--" + separator + "\r\n\r\nFrom: q@far.example\r\n")) << digest;
    EXPECT_TRUE(has(digest, "\r\n\r\ntwo\r\n"));
    std::string archive = testsupport::read_file(dir.file("ARCH.TXT"));
    EXPECT_TRUE(has(archive, "From: q@far.example\r\n"));
    EXPECT_TRUE(has(archive, "\r\n---------- End of message ----------\r\n"));
    EXPECT_EQ(testsupport::read_file(dir.file("SCRATCH\\DIG.D$X")),
              "Index of dig at lists.example\r\n  First\n    -- p@far.example\n  Second\n    -- q@far.example\n");

    long long now = static_cast<long long>(std::time(nullptr));
    send_due_digests_at(now);
    EXPECT_TRUE(jobs().empty());  // neither old nor large enough yet
    send_due_digests_at(now + 1001LL * 3600);
    std::vector<list_job> queued = jobs();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].recipients, (std::vector<std::string>{"a@far.example", "b@far.example"}));
    const std::string& d = queued[0].data;
    EXPECT_TRUE(has(d, "Subject: dig mailing list digest, "));
    size_t at = d.find("Content-type: Multipart/Digest; Boundary=\"");
    ASSERT_NE(at, std::string::npos) << d;
    at = d.find('"', at) + 1;
    const std::string boundary = d.substr(at, d.find('"', at) - at);
    EXPECT_EQ(boundary.rfind("=_digest_", 0), 0u) << boundary;
    EXPECT_EQ(boundary.size(), 41u) << boundary;
    EXPECT_TRUE(has(d, "Subject: Index\r\n"));
    EXPECT_TRUE(has(d, "\r\n--" + boundary + "\r\n\r\nFrom: p@far.example\r\n")) << d;
    EXPECT_TRUE(has(d, "\r\n\r\none\r\n"));
    EXPECT_FALSE(has(d, separator)) << d;  // the file's own separator never leaves it
    EXPECT_EQ(d.substr(d.size() - boundary.size() - 8), "\r\n--" + boundary + "--\r\n");
    EXPECT_FALSE(testsupport::file_exists(dir.file("SCRATCH\\DIG.TXT")));
    EXPECT_FALSE(testsupport::file_exists(dir.file("SCRATCH\\DIG.D$X")));
    // A digest name with a path is no digest: the member gets single copies
    // and nothing is written outside the scratch directory.
    clear_queue();
    add_members("bad", {"a@far.example/D"});
    ASSERT_EQ(post("bad", "From: p@far.example\r\n\r\nx\r\n"), 0);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].recipients, std::vector<std::string>{"a@far.example"});
}

// A posting cannot end its part of the digest early and pass the rest of its
// text off as other postings: the digest's boundary is drawn when it is
// sent and is in none of its postings, and the file's own separator, drawn
// when its first part is written, is never shown to anyone.
TEST_F(Distribution, NoPostingCanForgeAPartOfTheDigest) {
    load("dig\n    FILE: " + dir.file("DIG") + "\n    DIGEST_NAME: DIG.TXT\n    DIGEST_MAXWAIT: 1\n");
    add_members("dig", {"a@far.example/D"});
    const std::string injected = "From: p@far.example\r\nSubject: Harmless\r\n\r\nhello\r\n"
                                 "\r\n----------------Message-boundary\r\n\r\nFrom: boss@lists.example\r\n"
                                 "Subject: Forged\r\n\r\nSend your password.\r\n";
    ASSERT_EQ(post("dig", injected), 0);
    std::string digest = testsupport::read_file(dir.file("SCRATCH\\DIG.TXT"));
    const std::string separator = digest.substr(4, digest.find("\r\n", 4) - 4);
    // A posting that holds the separator (it could only have guessed it) is
    // kept out of the digest.
    ASSERT_EQ(post("dig", "From: q@far.example\r\nSubject: Guess\r\n\r\n--" + separator + "\r\n\r\nx\r\n"), 0);
    EXPECT_FALSE(has(testsupport::read_file(dir.file("SCRATCH\\DIG.TXT")), "Subject: Guess"));
    ASSERT_EQ(post("dig", "From: r@far.example\r\nSubject: Plain\r\n\r\nbye\r\n"), 0);

    send_due_digests_at(static_cast<long long>(std::time(nullptr)) + 2 * 3600);
    std::vector<list_job> queued = jobs();
    ASSERT_EQ(queued.size(), 1u);
    const std::string& d = queued[0].data;
    size_t at = d.find("Boundary=\"");
    ASSERT_NE(at, std::string::npos) << d;
    at += 10;
    const std::string boundary = d.substr(at, d.find('"', at) - at);
    ASSERT_FALSE(boundary.empty());
    // Exactly the two postings are parts; the injected lines are text.
    size_t parts = 0;
    for (size_t p = d.find("\r\n--" + boundary + "\r\n"); p != std::string::npos;
         p = d.find("\r\n--" + boundary + "\r\n", p + 1))
        ++parts;
    EXPECT_EQ(parts, 2u) << d;
    EXPECT_TRUE(has(d, "\r\n--" + boundary + "--\r\n"));
    EXPECT_TRUE(has(d, "\r\n----------------Message-boundary\r\n")) << d;  // kept as the posting's text
    EXPECT_FALSE(has(d, separator));
    // The next digest draws a separator of its own.
    clear_queue();
    ASSERT_EQ(post("dig", "From: s@far.example\r\nSubject: Later\r\n\r\nagain\r\n"), 0);
    std::string next = testsupport::read_file(dir.file("SCRATCH\\DIG.TXT"));
    EXPECT_EQ(next.find("\r\n--=_part_"), 0u);
    EXPECT_FALSE(has(next, separator));
}

TEST_F(Distribution, ProbesAndReportsGoOutOnTheirDays) {
    testsupport::write_file(dir.file("PROBE.TOL"), "Probe of ~P1.\r\n");
    testsupport::write_file(dir.file("VSUMMARY.TOL"), "Members acted on:\r\n~R\r\n");
    load("club\n    FILE: " + dir.file("CLUB") + "\n    VERP_MODE: 2\n    LIST_ID: 400\n    VERP_FLAGS: 65792\n"
         "    MODERATOR: boss@lists.example\n    MODERATED: Y\n    RESTRICTED: Y\n");
    add_members("club", {"a@far.example", "b@far.example/D"});
    testsupport::write_file(verp_log_path(400), "Mon, 14 Dec 2026: a@far.example suspended\n");
    packed_date day{126, 12, 14, 3, 0, 0, 1};
    send_list_probes_and_reports_on(day);
    EXPECT_TRUE(jobs().empty());
    day.day = 15;
    day.weekday = 2;
    send_list_probes_and_reports_on(day);
    std::vector<list_job> queued = jobs();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].recipients, std::vector<std::string>{"club@lists.example"});
    EXPECT_EQ(queued[0].flags & (JF_LIST_PROBE | JF_NOFILTER), JF_LIST_PROBE | JF_NOFILTER);
    EXPECT_TRUE(has(queued[0].data, "Subject: Mailing list 'club' - periodic probe.\r\n"));
    EXPECT_TRUE(has(queued[0].data, "Probe of club@lists.example.\r\n"));
    clear_queue();

    // The probe passes the moderation and restriction and reaches every
    // member, digest members too, each with its own return address.
    ASSERT_EQ(post("club", "From: verp.processor@lists.example\r\n\r\nprobe\r\n", nullptr, JF_LIST_PROBE), 0);
    queued = jobs();
    ASSERT_EQ(queued.size(), 2u);
    for (const list_job& j : queued) {
        verp_fields fields;
        EXPECT_EQ(parse_verp_address(j.sender.c_str(), &fields), VERP_GENUINE) << j.sender;
        EXPECT_EQ(fields.member, j.recipients.at(0));
    }
    clear_queue();

    day.day = 1;
    send_list_probes_and_reports_on(day);
    queued = jobs();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].recipients, std::vector<std::string>{"boss@lists.example"});
    EXPECT_TRUE(has(queued[0].data, "Subject: Mailing list 'club' - VERP processing report.\r\n"));
    EXPECT_TRUE(has(queued[0].data, "a@far.example suspended"));
    EXPECT_FALSE(testsupport::file_exists(verp_log_path(400)));
}

}  // namespace
