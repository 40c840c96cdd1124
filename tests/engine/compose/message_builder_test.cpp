/*
 * Builds mail messages through the compose calls and checks the resulting text, either as a file
 * from compose_write_file or as the data of a queue job from compose_submit. A test makes a
 * builder, sets its fields, adds attachments and then writes or submits, and the same builder can
 * be changed and used again. The fixture supplies what lies outside a builder: the host name
 * behind the default sender, the queue directory, and a scratch folder where a submitted message
 * stays until the builder is changed or freed. One test also hands the finished message to
 * Python's email package as an independent reader.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_files.h"
#include "tests/engine/compose/mime_referee.h"
#include "tests/engine/queue/queue_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Keeps every builder obtained through make, so a test that stops at a failed ASSERT still has its
// builders freed in TearDown.
class MessageBuilder : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        core_run_settings settings = default_core_run_settings();
        lstrcpynA(settings.myname, "mail.example.net", sizeof settings.myname);
        core_configure(settings, nullptr, 0, nullptr, 0);
        scratch = dir.file("scratch");
        CreateDirectoryA(scratch.c_str(), nullptr);
        set_scratch_directory(scratch.c_str());
    }
    void TearDown() override {
        // Builders go while the scratch directory is still set, since freeing one also removes its
        // message file there. A test that frees a builder itself must take it out of this list
        // first.
        for (message_builder* b : builders) compose_free(b);
        set_scratch_directory(nullptr);
        core_configure(default_core_run_settings(), nullptr, 0, nullptr, 0);
        QueueTest::TearDown();
    }

    message_builder* make(int kind, int flags = 0) {
        message_builder* b = compose_new(kind, flags);
        builders.push_back(b);
        return b;
    }
    // The written message as it stands on disk.
    std::string written(message_builder* b) {
        std::string path = path_of("message.txt");
        // Several tests write more than once to this same path. Deleting the old file keeps an
        // earlier message from passing as the result of a write that failed.
        DeleteFileA(path.c_str());
        EXPECT_EQ(compose_write_file(b, path.c_str()), 1);
        return read_file(path);
    }
    static std::string body_of(const std::string& message) {
        // The first empty line ends the outer header. Later ones, such as those after part
        // headers, stay in the body.
        size_t end = message.find("\r\n\r\n");
        return end == std::string::npos ? "" : message.substr(end + 4);
    }
    static std::string boundary_of(const std::string& message) {
        size_t at = message.find("Boundary=\"");
        if (at == std::string::npos) return "";
        // Skips the 10 characters of Boundary=" so that the text up to the closing quote remains.
        at += 10;
        return message.substr(at, message.find('"', at) - at);
    }
    std::vector<std::string> recipients(job_record* job) {
        std::vector<std::string> out;
        // Rewinds before reading, so the list is collected from its start whatever was read or
        // added before.
        rewind_job(job, 1);
        while (char* r = next_job_recipient(job, 0, nullptr)) out.push_back(r);
        return out;
    }
    int scratch_files() {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((scratch + "\\*.TMP").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return 0;
        int n = 0;
        // FindFirstFileA has already delivered one match, so it is counted before the search moves
        // on.
        do ++n;
        while (FindNextFileA(h, &found));
        FindClose(h);
        return n;
    }

    std::string scratch;
    std::vector<message_builder*> builders;
};

TEST_F(MessageBuilder, BadBuildersAndBuildersWithoutToDoNothing) {
    message_builder* none = nullptr;
    // A non-null block that compose_new never made. The calls must refuse it just as they refuse
    // null, with 0 or a null job.
    alignas(8) unsigned char fake[1024] = {};
    auto* forged = reinterpret_cast<message_builder*>(fake);
    for (message_builder* bad : {none, forged}) {
        EXPECT_EQ(compose_set_field(bad, COMPOSE_TO, "a@example.com"), 0);
        EXPECT_EQ(compose_add_attachment(bad, "x.txt", nullptr, nullptr, COMPOSE_TEXT, 0, 0), 0);
        EXPECT_EQ(compose_write_file(bad, path_of("bad.txt").c_str()), 0);
        EXPECT_EQ(compose_submit(bad, nullptr), nullptr);
        EXPECT_EQ(compose_free(bad), 0);
    }
    message_builder* b = make(COMPOSE_PLAIN);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(compose_set_field(b, COMPOSE_SUBJECT, "no one to send to"), 1);
    // A subject alone is not enough: without a To field the write is refused before an output file
    // appears.
    EXPECT_EQ(compose_write_file(b, path_of("none.txt").c_str()), 0);
    EXPECT_FALSE(testsupport::file_exists(path_of("none.txt")));
    EXPECT_EQ(compose_submit(b, nullptr), nullptr);
    // A To list without one usable address makes no job either.
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "Nobody <>"), 1);
    EXPECT_EQ(compose_submit(b, nullptr), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE left = FindFirstFileA(path_of("MG*.*").c_str(), &found);
    // Neither refused submission may leave such a file in the queue directory. The name is
    // streamed only when the check fails, which is exactly when the search has filled found.
    EXPECT_EQ(left, INVALID_HANDLE_VALUE) << found.cFileName;
    if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

TEST_F(MessageBuilder, ReplySubjectsLoseTheirPrefixes) {
    // Repeated prefixes are removed in either letter case, with or without blanks between them,
    // and one "Re: " is put back. "re re: tail" shows that a leading "re" goes even without its
    // own colon, while "Report due" stays whole because its "Re" is part of a word. When nothing
    // is left, a fixed text stands in for the subject.
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"RE: re:  Quarterly numbers", "Re: Quarterly numbers"},
        {"Re:Re:x", "Re: x"},
        {"", "Re: [No subject]"},
        {"Re: ", "Re: [No subject]"},
        {"Report due", "Re: Report due"},
        {"re re: tail", "Re: tail"},
    };
    // One builder serves all cases, so each pass also shows that a new reply subject replaces the
    // previous one.
    message_builder* b = make(COMPOSE_PLAIN);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "a@example.com"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(compose_set_field(b, COMPOSE_REPLY_SUBJECT, c.given), 1);
        std::string message = written(b);
        EXPECT_NE(message.find("\r\nSubject: " + std::string(c.expected) + "\r\n"), std::string::npos) << message;
    }
    char out[140];
    std::string long_subject(300, 'x');
    // 300 characters are cut to 128. With "Re: " and the terminator that takes 133 of the 140
    // bytes, so the result ends before the buffer is full.
    EXPECT_EQ(std::string(make_reply_subject(out, sizeof out, long_subject.c_str())), "Re: " + std::string(128, 'x'));
}

TEST_F(MessageBuilder, LongAddressListsWrapWithContinuationLines) {
    std::string list, expected;
    for (int i = 0; i < 10; ++i) {
        std::string address = "user" + std::to_string(i) + "@example-or.com";  // 20 characters
        // The expected breaks hold only for this length. Three addresses with two separators take
        // 3 * 20 + 2 * 2 = 64 characters, and a fourth would make 86. Breaks therefore fall before
        // addresses 3, 6 and 9.
        ASSERT_EQ(address.size(), 20u);
        list += (i ? "," : "") + address;
        // Three 20-character addresses fit in 75; the fourth starts a line.
        if (i) expected += i % 3 == 0 ? ",\n " : ", ";
        expected += address;
    }
    expected += "\n";
    std::string path = path_of("list.txt");
    // Binary mode keeps the C library from turning LF into CR LF, so the comparison sees the bare
    // LF that write_address_list puts out.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    write_address_list(f, list.c_str());
    fclose(f);
    EXPECT_EQ(read_file(path), expected);

    message_builder* b = make(COMPOSE_PLAIN);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, list.c_str()), 1);
    std::string message = written(b);
    // In a whole message the same break ends in CR LF. "To: " brings the first line to 68
    // characters before its comma, so it still holds three addresses.
    EXPECT_NE(message.find("To: user0@example-or.com, user1@example-or.com, user2@example-or.com,\r\n "
                           "user3@example-or.com,"),
              std::string::npos)
        << message;
}

TEST_F(MessageBuilder, PlainMessageHeaderInItsOrder) {
    // The three lines end in CR LF, in a bare LF and in nothing. All three must come out with CR
    // LF.
    write_file(path_of("body.txt"), "first line\r\nsecond line\nlast without end");
    message_builder* b = make(COMPOSE_PLAIN);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "Ann <ann@example.com>"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_CC, "bob@example.org"), 1);
    // The line break inside the subject must become two blanks. Otherwise the rest would stand as
    // a Bcc header line of its own.
    ASSERT_EQ(compose_set_field(b, COMPOSE_SUBJECT, "Hello\r\nBcc: forged@example.com"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_HEADER_LINE, "X-First: 1"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_HEADER_LINE, "X-Second: 2"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_BODY_FILE, path_of("body.txt").c_str()), 1);
    std::string message = written(b);
    // The date changes from run to run, so the header is compared in two pieces, before and after
    // that line.
    size_t date = message.find("Date: ");
    ASSERT_NE(date, std::string::npos);
    size_t date_end = message.find("\r\n", date);
    EXPECT_EQ(message.substr(0, date),
              "From: postmaster@mail.example.net\r\nTo: Ann <ann@example.com>\r\nCc: bob@example.org\r\n"
              "Subject: Hello  Bcc: forged@example.com\r\n");
    EXPECT_EQ(message.substr(date_end + 2),
              "MIME-Version: 1.0\r\nContent-type: Text/plain; charset=US-ASCII\r\nX-First: 1\r\nX-Second: 2\r\n\r\n"
              "first line\r\nsecond line\r\nlast without end\r\n");

    // Null removes the extra lines; flag 1 turns the text into quoted-printable ISO-8859-1.
    ASSERT_EQ(compose_set_field(b, COMPOSE_HEADER_LINE, nullptr), 1);
    // Fields are passed as text, so a numeric value goes through compose_number.
    ASSERT_EQ(compose_set_field(b, COMPOSE_FLAGS, compose_number(COMPOSE_8BIT)), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_FROM, "\"Mail Robot\" <robot@example.net>"), 1);
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it. The file is replaced under the path set earlier, and
    // the next write picks up the new text.
    write_file(path_of("body.txt"), "Gr\xFC\xDF" "e = 1\r\n");
    message = written(b);
    EXPECT_EQ(message.find("From: \"Mail Robot\" <robot@example.net>\r\n"), 0u) << message;
    EXPECT_EQ(message.find("X-First"), std::string::npos);
    EXPECT_NE(message.find("\r\nContent-type: Text/plain; charset=ISO-8859-1\r\n"
                           "Content-transfer-encoding: quoted-printable\r\n\r\nGr=FC=DFe =3D 1\r\n"),
              std::string::npos)
        << message;
}

TEST_F(MessageBuilder, DigestCarriesOnlyWholeMessages) {
    write_file(path_of("body.txt"), "digest body\r\n");
    write_file(path_of("note.txt"), "a note\r\n");
    write_file(path_of("msg.eml"), "Subject: one\r\n\r\ntext\r\n");
    message_builder* b = make(COMPOSE_DIGEST);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "list@example.com"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_BODY_FILE, path_of("body.txt").c_str()), 1);
    // The result is the running number of attachments. The note is accepted and counted as 1
    // although a digest leaves it out when the message is written.
    EXPECT_EQ(compose_add_attachment(b, path_of("note.txt").c_str(), nullptr, "a note", COMPOSE_TEXT, 0, 0), 1);
    EXPECT_EQ(compose_add_attachment(b, path_of("msg.eml").c_str(), nullptr, nullptr, COMPOSE_TEXT,
                                     COMPOSE_WHOLE_MESSAGE, 0),
              2);
    std::string message = written(b);
    std::string boundary = boundary_of(message);
    ASSERT_FALSE(boundary.empty()) << message;
    EXPECT_NE(message.find("Content-type: Multipart/Digest; Boundary=\"" + boundary + "\"\r\n"), std::string::npos);
    // Neither the body text nor the note appears. The part starts with an empty header because
    // MIME gives parts of a Multipart/Digest the default type message/rfc822.
    EXPECT_EQ(body_of(message),
              "This is a message in MIME format with multiple parts.\r\n"
              "If you are reading this, then your mail program does not\r\n"
              "understand the MIME format.\r\n"
              "\r\n--" + boundary + "\r\n\r\nSubject: one\r\n\r\ntext\r\n"
              "\r\n--" + boundary + "--\r\n");
}

TEST_F(MessageBuilder, PartHeadersByEncoding) {
    write_file(path_of("note.txt"), "plain note\r\n");
    write_file(path_of("data.bin"), std::string("\x01\x02\x03", 3));
    message_builder* b = make(COMPOSE_MIXED);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "a@example.com"), 1);
    // For a text part the type argument has no effect: the expected header below has only the
    // description and text/plain, without a file name.
    compose_add_attachment(b, path_of("note.txt").c_str(), "ignored", "the note", COMPOSE_TEXT, 0, 0);
    compose_add_attachment(b, path_of("data.bin").c_str(), "DATA", nullptr, COMPOSE_BASE64, 0, 0);
    compose_add_attachment(b, path_of("data.bin").c_str(), nullptr, nullptr, COMPOSE_UUENCODE, 0, 0);
    compose_add_attachment(b, path_of("data.bin").c_str(), nullptr, nullptr, COMPOSE_BINHEX, 0, 0);
    // Adding does not require the file to exist, so this one still gets number 5. Its absence
    // matters only when the message is written.
    EXPECT_EQ(compose_add_attachment(b, path_of("missing.bin").c_str(), nullptr, nullptr, COMPOSE_BASE64, 0, 0), 5);
    std::string message = written(b);
    std::string boundary = "\r\n--" + boundary_of(message) + "\r\n";
    EXPECT_NE(message.find(boundary + "Content-description: the note\r\nContent-type: text/plain\r\n\r\nplain note\r\n"),
              std::string::npos)
        << message;
    // The bytes 01 02 03 split into the 6-bit values 0, 16, 8 and 3, which Base64 writes as AQID.
    EXPECT_NE(message.find(boundary + "Content-type: application/octet-stream; name=\"data.bin\"; type=\"DATA\"\r\n"
                                      "Content-disposition: attachment; filename=\"data.bin\"\r\n"
                                      "Content-transfer-encoding: BASE64\r\n\r\nAQID\r\n"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(boundary + "Content-type: application/octet-stream; name=\"data.bin\"\r\n"
                                      "Content-disposition: attachment; filename=\"data.bin\"\r\n"
                                      "Content-transfer-encoding: X-UUencode\r\n\r\nbegin "),
              std::string::npos)
        << message;
    // BinHex is named by the content type alone, so the part header ends without a
    // Content-transfer-encoding line.
    EXPECT_NE(message.find(boundary + "Content-type: application/Mac-Binhex40; name=\"data.bin\"\r\n"
                                      "Content-disposition: attachment; filename=\"data.bin\"\r\n\r\n"),
              std::string::npos)
        << message;
    // The missing file is left out: four parts and the closing line.
    size_t parts = 0;
    // The closing line has "--" between the boundary and its CR LF, so this search pattern does
    // not match it.
    for (size_t at = 0; (at = message.find(boundary, at)) != std::string::npos; at += boundary.size()) ++parts;
    EXPECT_EQ(parts, 4u);
}

TEST_F(MessageBuilder, SubmittedMessagePassesPythonAndKeepsTheOriginal) {
    // Holds a line starting with "From " and one of 1200 characters, two things mail software
    // tends to alter. The attached copy must keep both unchanged.
    const std::string original =
        "From: Carol <carol@example.org>\r\nTo: ann@example.com\r\nSubject: the original\r\n\r\n"
        "From the start of a line\r\n" + std::string(1200, 'w') + "\r\nlast line\r\n";
    std::string binary;
    // Since 7 and 256 have no common factor, the first 256 steps give every byte value once; i =
    // 37 gives 259 % 256 = 3. The 700 bytes also fill several encoded lines.
    for (int i = 0; i < 700; ++i) binary += static_cast<char>(i * 7 % 256);
    write_file(path_of("original.eml"), original);
    write_file(path_of("data.bin"), binary);
    write_file(path_of("body.txt"), "Sch\xF6n: your message\r\ncould not be = delivered.\r\n");

    message_builder* b = make(COMPOSE_MIXED, COMPOSE_8BIT);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "Ann <ann@example.com>, bob@example.org"), 1);
    // The comma inside the quotes must not split this entry into two recipients.
    ASSERT_EQ(compose_set_field(b, COMPOSE_CC, "\"Cy, Jr\" <cy@example.net>"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_FROM, "Mail Delivery System <>"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_SUBJECT, "Delivery failure"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_BODY_FILE, path_of("body.txt").c_str()), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER)), 1);
    ASSERT_EQ(compose_add_attachment(b, path_of("data.bin").c_str(), nullptr, "Some data", COMPOSE_BASE64, 0, 0), 1);
    ASSERT_EQ(compose_add_attachment(b, path_of("data.bin").c_str(), nullptr, nullptr, COMPOSE_UUENCODE, 0, 0), 2);
    ASSERT_EQ(compose_add_attachment(b, path_of("original.eml").c_str(), nullptr, nullptr, COMPOSE_TEXT,
                                     COMPOSE_WHOLE_MESSAGE, 0),
              3);
    // "<>" is the empty return path that SMTP uses for delivery reports. It must reach the job as
    // given.
    job_record* job = compose_submit(b, "<>");
    ASSERT_NE(job, nullptr);
    EXPECT_STREQ(job->sender, "<>");
    EXPECT_EQ(get_job_flags(job) & JF_NOFILTER, JF_NOFILTER);
    // The job takes bare addresses without display names, first those of To and then those of Cc.
    EXPECT_EQ(recipients(job), (std::vector<std::string>{"ann@example.com", "bob@example.org", "cy@example.net"}));
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(scratch_files(), 1);  // the message file, until the builder goes

    std::string data_path = path_of(job->data_name);
    std::string data = read_file(data_path);
    std::string boundary = boundary_of(data);
    size_t start = data.find("Content-type: Message/RFC822\r\n\r\n");
    ASSERT_NE(start, std::string::npos) << data;
    start += 32;
    // The search text is 32 characters long, so start now points at the first byte of the attached
    // message. The CR LF before the next boundary belongs to the boundary, and the original's own
    // final CR LF stays in the compared text.
    EXPECT_EQ(data.substr(start, data.find("\r\n--" + boundary, start) - start), original);

    mimereferee::Verdict v = mimereferee::judge(data_path, "submitted");
    ASSERT_TRUE(v.ran) << "python3 did not answer";
    EXPECT_EQ(v.defects, 0);
    EXPECT_EQ(v.header("Subject"), "Delivery failure");
    EXPECT_EQ(v.header("To"), "Ann <ann@example.com>, bob@example.org");
    EXPECT_EQ(v.header("Cc"), "\"Cy, Jr\" <cy@example.net>");
    EXPECT_EQ(v.header("From"), "Mail Delivery System <>");
    // Python counts containers too: the multipart itself, the body text, the two encodings of the
    // data, the attached message, and the text inside that message.
    ASSERT_EQ(v.parts.size(), 6u);
    EXPECT_EQ(v.parts[0].type, "multipart/mixed");
    EXPECT_EQ(v.parts[1].type, "text/plain");
    std::string text = v.parts[1].payload;
    // Drops every CR, so the comparison does not depend on which line ends Python hands back.
    for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    EXPECT_EQ(text, "Sch\xF6n: your message\ncould not be = delivered.\n");
    EXPECT_EQ(v.parts[2].type, "application/octet-stream");
    EXPECT_EQ(v.parts[2].filename, "data.bin");
    EXPECT_EQ(v.parts[2].payload, binary);
    EXPECT_EQ(v.parts[3].payload, binary);  // uuencoded
    EXPECT_EQ(v.parts[4].type, "message/rfc822");
    EXPECT_EQ(v.parts[5].type, "text/plain");
    EXPECT_EQ(v.parts[5].payload.substr(0, 25), "From the start of a line\n");  // Python hands lines out with LF

    compose_free(b);
    // The builder is already freed, and TearDown would free it a second time if it stayed in the
    // list.
    builders.clear();
    EXPECT_EQ(scratch_files(), 0);
}

TEST_F(MessageBuilder, AChangeAfterSubmissionWritesTheMessageAgain) {
    message_builder* b = make(COMPOSE_PLAIN);
    ASSERT_EQ(compose_set_field(b, COMPOSE_TO, "ann@example.com"), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_SUBJECT, "one"), 1);
    job_record* first = compose_submit(b, nullptr);
    ASSERT_NE(first, nullptr);
    // With no From field and a null sender, the job falls back to postmaster at the configured
    // host name.
    EXPECT_STREQ(first->sender, "postmaster@mail.example.net");
    ASSERT_EQ(close_job(first), 1);
    EXPECT_EQ(scratch_files(), 1);
    ASSERT_EQ(compose_set_field(b, COMPOSE_SUBJECT, "two"), 1);
    // Setting a field discards the message file kept from the first submission, which forces the
    // next one to write it anew.
    EXPECT_EQ(scratch_files(), 0);
    ASSERT_EQ(compose_set_field(b, COMPOSE_FROM, "Robot <robot@example.net>"), 1);
    job_record* second = compose_submit(b, "");
    ASSERT_NE(second, nullptr);
    // The sender is the whole text of the From field, display name included, and not just its
    // address.
    EXPECT_STREQ(second->sender, "Robot <robot@example.net>");
    ASSERT_EQ(close_job(second), 1);
    // The first job has data of its own, so rewriting the message for the second leaves the old
    // subject in place.
    EXPECT_NE(read_file(path_of(first->data_name)).find("\r\nSubject: one\r\n"), std::string::npos);
    EXPECT_NE(read_file(path_of(second->data_name)).find("\r\nSubject: two\r\n"), std::string::npos);
}

}  // namespace
