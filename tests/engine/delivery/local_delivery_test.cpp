/*
 * Runs real deliveries against a mail system built in a temporary folder and judges them by return
 * code, error text and the files left behind. The Delivery fixture adds the user info and starts a
 * queue. Its helpers build an opened job, deliver it to a target, and read back mailbox files and
 * queued jobs. A job has to be open while it is delivered, so tests close it afterwards and reopen
 * it before another round. The last test needs no queue: it formats new-mail notices under
 * settings that are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/delivery/new_mail_notice.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/store/lists/list_table.h"
#include "tests/engine/addresses/address_fixture.h"

using namespace addresstest;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// Mixes fields that delivery must drop (two store fields in odd case, X-File with its continuation
// line, the receipt request) with a body line that looks like one of them and must stay. Jobs made
// from it return DELIVERED_RECEIPT_ASKED; the accepted messages here that lack Return-Receipt-To
// return DELIVERED.
const char* const kMessage =
    "From: Sender <sender@remote.org>\r\n"
    "Subject: Hello\r\n"
    "Message-ID: <id-1@remote.org>\r\n"
    "X-ZFFLAGS: 128 0 0 FORGED\r\n"
    "x-zfdfrom: the boss\r\n"
    "X-File: c:\\windows\\win.ini\r\n"
    "  continued\r\n"
    "Return-Receipt-To: sender@remote.org\r\n"
    "\r\n"
    "Body line\r\n"
    "X-ZFFLAGS: in the body stays\r\n";

class Delivery : public MailSystem {
protected:
    void SetUp() override {
        MailSystem::SetUp();
        add_user("info", "U;info;Info Desk");
        // The queue folder has to exist before the queue is configured and started on it.
        CreateDirectoryA(dir.file("QUEUE").c_str(), nullptr);
        queue_configure(dir.file("QUEUE").c_str(), 1800, 16, 0);
        queue_startup();
    }
    void TearDown() override {
        // The queue is stopped while the base fixture still stands, the reverse of the order in
        // SetUp.
        queue_shutdown();
        MailSystem::TearDown();
    }

    // Returns the job already open, so the caller must close it. Recipient and data are written
    // first, then the job is closed and opened again, which is the state a delivery works on.
    job_record* make_job(job_flags flags = 0, const char* message = kMessage) {
        job_record* job = create_job(QUEUE_CORE, "sender@remote.org", nullptr, flags);
        EXPECT_NE(job, nullptr);
        add_job_recipient(job, "info@local.dom");
        append_job_data_line(job, message);
        close_job(job);
        EXPECT_EQ(open_job(job), 1);
        return job;
    }

    int deliver(job_record* job, const char* target = "info", std::string* error = nullptr) {
        char error_out[kDeliveryErrorSize];
        int result = deliver_local_or_group(job, target, "", error_out, "info@local.dom", "info@local.dom", nullptr);
        if (error) *error = error_out;
        return result;
    }

    // Takes a pattern relative to the fixture's folder and returns bare names without a path, so
    // callers add the folder again before reading. Both find calls return 0 while there is a
    // match; no match gives an empty vector.
    std::vector<std::string> files(const std::string& pattern) {
        std::vector<std::string> names;
        find_record found{};
        for (int more = find_first_file(dir.file(pattern).c_str(), &found, 0) == 0; more;
             more = find_next_file(&found) == 0)
            names.emplace_back(found.name);
        find_close(&found);
        return names;
    }

    // Returns the jobs without opening them; a test must call open_job before it looks inside one.
    std::vector<job_record*> core_jobs() {
        std::vector<job_record*> jobs;
        queue_scan* scan = nullptr;
        for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan)) jobs.push_back(j);
        end_queue_scan(scan);
        return jobs;
    }
};

TEST_F(Delivery, OneNewMailFileWithTheDeliveryLinesAndNoForgedStoreHeaders) {
    job_record* job = make_job(0x202);
    EXPECT_EQ(deliver(job), DELIVERED_RECEIPT_ASKED);
    close_job(job);
    std::vector<std::string> delivered = files("MAIL\\info\\*.*");
    // ASSERT stops the test here, because delivered[0] below needs an element. The *.* pattern
    // also shows that no second file of another type was left.
    ASSERT_EQ(delivered.size(), 1u);
    const std::string& name = delivered[0];
    // Eight characters, a dot and three more make 12, as in Y1234567.CNM.
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name[0], 'Y');
    EXPECT_EQ(name.substr(8), ".CNM");
    std::string text = read_file(dir.file("MAIL\\info\\" + name));
    // rfind with position 0 can match only at the very start, so this is a prefix test. What
    // follows the semicolon is not compared.
    EXPECT_EQ(text.rfind("Received: from spooler by local.dom (Tolvane/32 v1.0); ", 0), 0u) << text;
    // The envelope line is followed directly by the message's own first field, which shows that
    // the delivery lines go in front of the header and leave its start unchanged.
    EXPECT_NE(text.find("\r\nX-Envelope-To: info@local.dom\r\nFrom: Sender <sender@remote.org>\r\n"),
              std::string::npos);
    // These checks look for the values, not the field names: X-ZFFLAGS also occurs in the body,
    // where it has to stay.
    EXPECT_EQ(text.find("FORGED"), std::string::npos);
    EXPECT_EQ(text.find("the boss"), std::string::npos);
    EXPECT_EQ(text.find("win.ini"), std::string::npos);
    // Dropping X-File must take its continuation line too; left alone, that line would attach
    // itself to the field before it.
    EXPECT_EQ(text.find("continued"), std::string::npos);
    EXPECT_EQ(text.find("Return-Receipt-To"), std::string::npos);
    // The genuine flag line is the last header field, right before the blank line, and ends with
    // the first eight characters of the file's own name.
    EXPECT_NE(text.find("\r\nX-ZFFlags: 16 2 0 " + name.substr(0, 8) + "\r\n\r\nBody line\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("X-ZFFLAGS: in the body stays\r\n"), std::string::npos);
}

// With job flags 0 and no receipt request there is nothing to record, so the stored file has no
// X-ZFFlags line at all.
TEST_F(Delivery, PlainFlagsAddNoFlagLine) {
    job_record* job = make_job(0, "Subject: plain\r\n\r\nbody\r\n");
    EXPECT_EQ(deliver(job), DELIVERED);
    close_job(job);
    std::vector<std::string> delivered = files("MAIL\\info\\*.CNM");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(read_file(dir.file("MAIL\\info\\" + delivered[0])).find("X-ZFFlags"), std::string::npos);
}

// Four jobs carry the same Message-ID. The first two are stored because no id file exists, the
// third is stored and its id recorded, and the fourth is refused, which leaves three files.
TEST_F(Delivery, DuplicatesAreSuppressedWhileMsgidsExists) {
    job_record* jobs[4];
    for (auto& job : jobs) {
        job = make_job();
        close_job(job);
    }
    auto deliver_once = [&](job_record* job) {
        EXPECT_EQ(open_job(job), 1);
        int result = deliver(job);
        close_job(job);
        return result;
    };
    EXPECT_EQ(deliver_once(jobs[0]), DELIVERED_RECEIPT_ASKED);
    EXPECT_EQ(deliver_once(jobs[1]), DELIVERED_RECEIPT_ASKED);  // no MSGIDS.TOL: the same message twice
    // The file's existence turns the check on; it holds only a comment line, so the third job's id
    // is still unknown.
    write_file(dir.file("MAIL\\info\\MSGIDS.TOL"), "; ids\r\n");
    EXPECT_EQ(deliver_once(jobs[2]), DELIVERED_RECEIPT_ASKED);
    EXPECT_EQ(deliver_once(jobs[3]), DELIVERY_DUPLICATE);
    EXPECT_EQ(files("MAIL\\info\\*.CNM").size(), 3u);
    // The comment line is gone and the id stands there once: the file was rewritten, and the
    // refused duplicate added nothing.
    EXPECT_EQ(read_file(dir.file("MAIL\\info\\MSGIDS.TOL")), "<id-1@remote.org>\r\n");
}

// A core stopped after storing a message but before marking its recipient
// offers the same delivery again: it finds the file it stored and stores
// nothing more.
TEST_F(Delivery, ARepeatedDeliveryOfOneRecipientStoresOnce) {
    job_record* job = make_job(0x202);
    EXPECT_EQ(deliver(job), DELIVERED_RECEIPT_ASKED);
    // The repeat counts as delivered but no longer reports the receipt request, so that request is
    // reported once for the recipient.
    EXPECT_EQ(deliver(job), DELIVERED);
    close_job(job);
    std::vector<std::string> stored = files("MAIL\\info\\*.*");
    ASSERT_EQ(stored.size(), 1u);
    // The same job delivered into another mailbox takes another name.
    add_user("other", "U;other;Other");
    EXPECT_EQ(open_job(job), 1);
    EXPECT_EQ(deliver(job, "other"), DELIVERED_RECEIPT_ASKED);
    close_job(job);
    std::vector<std::string> other = files("MAIL\\other\\*.CNM");
    ASSERT_EQ(other.size(), 1u);
    // The job is the same, so the stored name must depend on the mailbox as well.
    EXPECT_NE(other[0], stored[0]);
}

TEST_F(Delivery, ForwardFileSendsACopyWithTheJobsEnvelopeSender) {
    write_file(dir.file("MAIL\\info\\FORWARD"),
               "# forwarding\nFORWARD-TO: other@remote.org\nFORWARD-TO: third@remote.org\nDELIVER-ALSO: Yes\n");
    job_record* first = make_job();
    EXPECT_EQ(deliver(first), DELIVERED_RECEIPT_ASKED);  // ALT_FORWARD off: the file is ignored
    close_job(first);
    EXPECT_EQ(core_jobs().size(), 1u);
    // The changed setting takes effect through apply(), so only the second job sees the FORWARD
    // file.
    settings.alt_forward = true;
    apply();
    job_record* job = make_job();
    EXPECT_EQ(deliver(job), DELIVERED_RECEIPT_ASKED);
    close_job(job);
    EXPECT_EQ(files("MAIL\\info\\*.CNM").size(), 2u);  // DELIVER-ALSO keeps a copy
    std::vector<job_record*> jobs = core_jobs();
    // The two jobs made here plus one forward make three; the first job, delivered with the option
    // off, produced none.
    ASSERT_EQ(jobs.size(), 3u);
    job_record* forward = nullptr;
    // The forward is found by elimination, as the one job this test did not create.
    for (job_record* j : jobs)
        if (j != job && j != first) forward = j;
    ASSERT_NE(forward, nullptr);
    ASSERT_EQ(open_job(forward), 1);
    job_info info{};
    get_job_info(forward, &info);
    // The forward keeps the original envelope sender; the forwarding user appears only in the
    // Resent-from line checked below.
    EXPECT_STREQ(info.sender, "sender@remote.org");
    // Both FORWARD-TO lines end up as recipients of a single job.
    EXPECT_EQ(info.recipients, 2u);
    EXPECT_NE(get_job_flags(forward) & JF_NOFILTER, 0u);
    // Reads the job's data file straight from the queue folder, since the added header lines are
    // part of the data and not of the job information.
    std::string data = read_file(dir.file("QUEUE\\" + std::string(forward->data_name)));
    EXPECT_NE(data.find("Resent-from: info@local.dom\r\n"), std::string::npos);
    EXPECT_NE(data.find("X-Autoforward: 1\r\n"), std::string::npos);
    EXPECT_NE(data.find("Subject: Hello\r\n"), std::string::npos);
    close_job(forward);
}

// Separates deferred targets from failed ones: an unknown mailbox, a daemon and a known list are
// deferred, while an unknown list fails at once.
TEST_F(Delivery, UnknownTargetsAndMissingHandlers) {
    job_record* job = make_job();
    std::string error;
    EXPECT_EQ(deliver(job, "nobody", &error), DELIVERY_DEFERRED);
    EXPECT_EQ(error, "Error getting mailbox information for nobody.");
    EXPECT_EQ(deliver(job, "daemon:x.dll", &error), DELIVERY_DEFERRED);  // waits for the daemon unit
    // A name that is no list fails now; a list's mail waits for distribution.
    EXPECT_EQ(deliver(job, ":nolist", &error), DELIVERY_FAILED);
    EXPECT_EQ(error, "Unable to find list 'nolist'.");
    write_file(dir.file("LISTS.TOL"), "club\n    FILE: club.mlf\n    LIST_ID: 100\n");
    settings.list_file = dir.file("LISTS.TOL");
    apply();
    lists_startup();
    // The list is defined as club and asked for as CLUB, so the lookup ignores case.
    EXPECT_EQ(deliver(job, ":CLUB", &error), DELIVERY_DEFERRED);
    // Starting the lists again without a file keeps club from staying known to later tests.
    settings.list_file.clear();
    apply();
    lists_startup();
    close_job(job);
    EXPECT_TRUE(files("MAIL\\info\\*.CNM").empty());
}

// A public target names a folder by its full path. The message is stored there with the extension
// CNR, not the CNM used in mailboxes.
TEST_F(Delivery, PublicFoldersGetCnrFiles) {
    CreateDirectoryA(dir.file("PUB").c_str(), nullptr);
    job_record* job = make_job();
    std::string target = "public:" + dir.file("PUB");
    EXPECT_EQ(deliver(job, target.c_str()), DELIVERED_RECEIPT_ASKED);
    close_job(job);
    EXPECT_EQ(files("PUB\\*.CNR").size(), 1u);
}

TEST_F(Delivery, LoopingMessagesFailTheRecipient) {
    std::string message;
    // The 31 Received lines are enough to count as a loop. The test does not pin down the exact
    // limit.
    for (int i = 0; i < 31; i++) message += "Received: from hop" + std::to_string(i) + "\r\n";
    message += "Subject: loop\r\n\r\nbody\r\n";
    job_record* job = make_job(0, message.c_str());
    std::string error;
    EXPECT_EQ(deliver(job, "info", &error), DELIVERY_FAILED);
    EXPECT_EQ(error, "Message loop detected - message discarded.");
    close_job(job);
    // The *.* pattern also catches a partly written file under another extension.
    EXPECT_TRUE(files("MAIL\\info\\*.*").empty());
}

TEST_F(Delivery, AGroupWhoseMembersCannotBeListedIsNotDelivered) {
    job_record* job = make_job();
    std::string error;
    // This is a failure, unlike the unknown name "nobody", which is only deferred.
    EXPECT_EQ(deliver(job, "staff", &error), DELIVERY_FAILED);
    EXPECT_EQ(error, "Group staff: its members cannot be listed.");
    close_job(job);
}

// Only spellings the store's header reader would accept matter: other case,
// blanks before the colon, continuation lines; a NUL byte is kept as it is.
TEST_F(Delivery, StoreOnlyFieldsGoInEverySpellingAndBytesStay) {
    const char raw[] =
        "From: a@b\r\nX-ZFFlags : 16 0 0 FAKE\r\nX-ENCLOSURE-INFO\t:\tx\r\n  more-enclosure\r\n"
        "x-finfo: y\r\nX-ZFFlagsX: stays\r\nSubject: a\0b\r\n\r\nbody\0\r\n";
    // The explicit length carries the text past its embedded NUL bytes; built from a plain
    // pointer, the string would end at "Subject: a". The -1 leaves out the literal's own
    // terminator.
    std::string message(raw, sizeof raw - 1);
    job_record* job = create_job(QUEUE_CORE, "sender@remote.org", nullptr, 0);
    add_job_recipient(job, "info@local.dom");
    // make_job is not used because it passes text without a length; this call takes the byte
    // count.
    append_job_data(job, message.data(), static_cast<int>(message.size()));
    close_job(job);
    EXPECT_EQ(open_job(job), 1);
    EXPECT_EQ(deliver(job), DELIVERED);
    close_job(job);
    std::vector<std::string> stored = files("MAIL\\info\\*.CNM");
    ASSERT_EQ(stored.size(), 1u);
    std::string text = read_file(dir.file("MAIL\\info\\" + stored[0]));
    for (const char* gone : {"FAKE", "more-enclosure", "x-finfo", "ENCLOSURE"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
    // X-ZFFlagsX begins like a dropped field but is a different name, so it must survive: names
    // are compared whole, not by prefix.
    const char kept[] = "X-ZFFlagsX: stays\r\nSubject: a\0b\r\n\r\nbody\0\r\n";
    EXPECT_NE(text.find(std::string(kept, sizeof kept - 1)), std::string::npos) << text;
}

TEST(NewMailNotice, TextsAreCutToFit) {
    local_mail_settings settings;
    set_local_mail_settings(settings);
    // The display name stands in for the full address, and the minute is padded to two digits
    // while the hour is not.
    EXPECT_EQ(new_mail_notice_text(0, "Jane <jane@x>", "Hi", 9, 5), "Mail from Jane, 9:05: \"Hi\"");
    std::string cut = new_mail_notice_text(NOTICE_URGENT, "jane@x", std::string(40, 's').c_str(), 12, 0);
    // 49 characters of text plus three dots and the closing quote make 53, so the quote survives
    // the cut.
    EXPECT_EQ(cut.size(), 53u);
    EXPECT_EQ(cut.substr(49), "...\"");
    EXPECT_EQ(new_mail_notice_text(0, "a@b", "", 1, 2), "Mail from a@b, 1:02: \"(No subject)\"");
    settings.receipts = false;
    set_local_mail_settings(settings);
    // With receipts off, a message with this subject gives an empty text, meaning no notice.
    EXPECT_EQ(new_mail_notice_text(0, "a@b", "Receipt confirmation", 1, 2), "");
    // The settings outlive the test, so the defaults are put back for whatever runs next.
    set_local_mail_settings(local_mail_settings{});
}

}  // namespace
