/*
 * Tests the scan that reads a message file and fills the summary shown in a folder list: sender,
 * subject, dates, flags, colour and identifier. Most tests write a short message to a scratch
 * file, open it, scan it and compare the result, using tables of small messages for flags and
 * texts. The last test runs the same scan over sample messages from Python's email tests and is
 * skipped where these are not installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/store/headers/rfc822_date.h"
#include "mailcore/store/headers/summary_scan.h"
#include "tests/store/support/python_email_data.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets its own scratch directory, and repeated scans within a test overwrite the same
// file.
class SummaryScan : public testing::Test {
protected:
    // 1 and the summary, or 0.
    int scan_path(const std::string& path, message_summary* summary) {
        msgfile_handle handle = msgfile_open(path.c_str(), 0);
        EXPECT_GT(handle, 0) << path;
        // EXPECT_GT only records the failure, so the early return keeps an invalid handle away
        // from the scan and the close.
        if (handle <= 0) return 0;
        int result = scan_message_summary(handle, summary);
        msgfile_close(handle);
        return result;
    }
    // Callers check the result with ASSERT_NE against 0, so a file that could not be opened ends
    // the test before the summary is read.
    int scan(const std::string& message, message_summary* summary) {
        std::string path = dir.file("m.txt");
        testsupport::write_file(path, message);
        return scan_path(path, summary);
    }
    testsupport::ScratchDir dir{"ss"};
};

TEST_F(SummaryScan, HeaderFieldsSetTextAndFlags) {
    message_summary s;
    ASSERT_NE(scan("From: John Doe <jd@x.com>\r\n"
                   "Subject: Hello\r\n"
                   "Date: Tue, 3 Feb 98 10:11 -0500\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/Alternative; boundary=x\r\n"
                   "X-Priority: 1\r\n"
                   "\r\n"
                   "begin 644 f.txt\r\n",
                   &s),
              0);
    EXPECT_STREQ(s.from, "John Doe");
    EXPECT_STREQ(s.subject, "Hello");
    EXPECT_EQ(s.written_date.date.year, 98);
    EXPECT_EQ(s.written_date.zone, 10);
    // The "begin 644" line in the body adds no flag in this MIME message, although in the plain
    // message that opens the flag table it does.
    EXPECT_EQ(s.flags, MSG_INTERNET_HEADER | MSG_MIME | MSG_MULTIPART | MSG_ALTERNATIVE | MSG_HIGH_PRIORITY);

    zoned_date local = s.written_date;
    // Zone 10 is ten half hours, so 300 minutes bring the time to UTC before the local offset is
    // applied. The bytes are compared whole, so the zone must match as well.
    packed_date_to_local(&local, 300);
    EXPECT_EQ(memcmp(&local, &s.local_date, sizeof local), 0);
}

// Rows come in contrasting pairs where a flag depends on more than one thing: "begin" needs a
// number after it, X-ZFRQC with Resent-From sets nothing until X-ZF-Circulate-To is there too, and
// an expiry date counts only once it is past, which makes those two rows depend on the clock.
TEST_F(SummaryScan, FlagTable) {
    struct flag_case {
        const char* message;
        uint32_t flags;
    } cases[] = {
        {"Subject: x\n\nhello\nbegin 644 a.txt\n", 0x8000002},
        {"Subject: x\n\n(This file must be converted with BinHex 4.0)\n", 0x8800000},
        {"Subject: x\n\n{\\rtf1 hello}\n", MSG_RTF},
        {"Subject: x\n\nbegin  not a digit\n", 0},
        {"X-File: a.doc\nX-ZFUUE: b\nX-ZFENC: 1\nX-BINHEX: c\nX-Enclosure-Info: DOS\n\n",
         MSG_FILE_ENCLOSURE | MSG_UUENCODED_ENCLOSURE | MSG_ENCRYPTED | MSG_BINHEX_ENCLOSURE | MSG_ENCLOSURE_INFO},
        {"Priority: urgent\nContent-Type: text/html\n\n", MSG_HIGH_PRIORITY | MSG_HTML},
        {"Importance: High\nContent-Type: text/enriched\n\n", MSG_HIGH_PRIORITY | MSG_ENRICHED},
        {"X-Priority: 3\nContent-Type: message/rfc822\n\n", MSG_RFC822},
        {"Content-Type: text/x-rtf\n\n", MSG_RTF},
        {"X-Confirm-Reading-To: a@b\n\n", MSG_CONFIRM_READING},
        {"X-ZFRQC: 1\nResent-From: c@d\n\n", 0},
        {"X-ZFRQC: 1\nResent-From: c@d\nX-ZF-Circulate-To: e@f\n\n", MSG_CIRCULATION | MSG_CONFIRM_READING},
        {"Expiry-Date: 1 Jan 1990 00:00\n\n", MSG_EXPIRED},
        {"Expiry-Date: 1 Jan 2075 00:00\n\n", 0},
        {"Received: from a\nReturn-Path: <x@y>\n\n", MSG_INTERNET_HEADER},
        {"From: local user\n\n", 0},
    };
    for (const flag_case& c : cases) {
        message_summary s;
        ASSERT_NE(scan(c.message, &s), 0) << c.message;
        // The whole flag word must be equal, so a flag too many fails just like a missing one.
        EXPECT_EQ(s.flags, c.flags) << c.message;
    }
}

// Without the fields the texts are "Unknown" and "(None)". X-CS makes the To field take the
// sender's place, X-ZFDFrom replaces From, and a Subj line after X-ZFDSubject wins. The blank
// between two encoded words disappears, joining "yo" and "u", and a subject is cut to 49
// characters.
TEST_F(SummaryScan, FromAndSubjectTexts) {
    struct text_case {
        const char* message;
        const char* from;
        const char* subject;
    } cases[] = {
        {"From: jd@x.com\n\n", "jd@x.com", "(None)"},
        {"Subject: only\n\n", "Unknown", "only"},
        {"From: =?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>\n"
         "Subject: =?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?= =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=\n\n",
         "Andr\xE9 Pirard", "If you can read this you understand the example."},
        {"X-CS: 1\nFrom: me@x\nTo: You <you@y>\n\n", "You <you@y>", "(None)"},
        {"From: a@b\nX-ZFDFrom: Display\nX-ZFDSubject: Shown\nSubj: hidden\n\n", "Display", "hidden"},
        {"Subject: a very long subject line that goes on well past the forty-nine characters kept\n\n", "Unknown",
         "a very long subject line that goes on well past t"},
    };
    for (const text_case& c : cases) {
        message_summary s;
        ASSERT_NE(scan(c.message, &s), 0) << c.message;
        EXPECT_STREQ(s.from, c.from) << c.message;
        EXPECT_STREQ(s.subject, c.subject) << c.message;
    }
}

TEST_F(SummaryScan, ZfflagsAndLegacyMessages) {
    message_summary s;
    ASSERT_NE(scan("X-ZFFLAGS: 128 253 4660 WABCDEFG.CNF\nFrom: a@b\n\n", &s), 0);
    EXPECT_EQ(s.flags, MSG_READ | MSG_INTERNET_HEADER);
    // The second number is read as a signed byte: 253 - 256 = -3.
    EXPECT_EQ(s.colour, -3);
    // 4660 is 0x1234, and only its upper byte is kept.
    EXPECT_EQ(s.flags2, 0x1200u);
    EXPECT_STREQ(s.id, "WABCDEFG.CNF");

    message_summary untouched;
    // A message in one of the older formats must return 0 without touching the summary; the
    // pattern would reveal even a single byte written or cleared.
    memset(&untouched, 0x5A, sizeof untouched);
    message_summary copy = untouched;
    EXPECT_EQ(scan("smf-71 legacy\nbody\n", &untouched), 0);
    EXPECT_EQ(scan("\x03legacy\n", &untouched), 0);
    EXPECT_EQ(memcmp(&copy, &untouched, sizeof copy), 0);
}

TEST_F(SummaryScan, RealMessagesFromPythonsTestSuite) {
    SKIP_WITHOUT_PYTHON_EMAIL_DATA();
    message_summary s;
    ASSERT_NE(scan_path(python_email_message("msg_01.txt"), &s), 0);
    EXPECT_STREQ(s.from, "John X. Doe");
    EXPECT_STREQ(s.subject, "This is a test message");
    EXPECT_EQ(s.written_date.date.year, 101);
    EXPECT_EQ(s.written_date.date.day, 4);
    EXPECT_EQ(s.written_date.date.hour, 14);
    // Zone 8 is four hours west of Greenwich; the hour stays as written in the message, not
    // converted.
    EXPECT_EQ(s.written_date.zone, 8);
    EXPECT_EQ(s.flags, MSG_INTERNET_HEADER | MSG_MIME);

    ASSERT_NE(scan_path(python_email_message("msg_10.txt"), &s), 0);
    EXPECT_STREQ(s.from, "Barry Warsaw");
    EXPECT_STREQ(s.subject, "Lyrics");
    EXPECT_EQ(s.flags, MSG_INTERNET_HEADER | MSG_MIME | MSG_MULTIPART);

    ASSERT_NE(scan_path(python_email_message("msg_02.txt"), &s), 0);
    // With no display name in the field, the address itself is shown.
    EXPECT_STREQ(s.from, "ppp-request@zzz.org");
    EXPECT_STREQ(s.subject, "Ppp digest, Vol 1 #2 - 5 msgs");
    EXPECT_EQ(s.written_date.zone, 8);
}

}  // namespace
