/*
 * Expands small templates against one real queue job and compares the output text. The fixture
 * creates the job, gives it a recipient and kMessage, and leaves it open for reading; expand then
 * writes the template to a file, runs the expansion and returns what was written. Core settings
 * are shared state, so they are set before each test and put back to defaults after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/store/parts/message_parts.h"
#include "mailcore/store/templates/notification_template.h"
#include "tests/engine/queue/queue_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

const std::string kMessage =
    "From: \"Alice Sender\" <alice@example.com>\r\n"
    "Reply-To: replies@example.com\r\n"
    "To: bob@example.org,\r\n"
    "  carol@example.org\r\n"
    "Subject: quarterly numbers\r\n"
    "\r\n"
    "line 1\r\n"
    "line 2\r\n"
    "line 3\r\n";

class NotificationTemplate : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        reset_core_config();
        current_core_config().returnlines = 7;
        core_run_settings settings = default_core_run_settings();
        lstrcpynA(settings.myname, "mail.example.net", sizeof settings.myname);
        core_configure(settings, nullptr, 0, nullptr, 0);
        job = create_job(QUEUE_CORE, "alice@example.com", nullptr, JF_LOCAL);
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(add_job_recipient(job, "bob@example.org"), 1);
        ASSERT_EQ(append_job_data(job, kMessage.data(), static_cast<int>(kMessage.size())), 1);
        // The job is closed after its data is written and opened again, so that the expansions
        // read a finished job.
        ASSERT_EQ(close_job(job), 1);
        ASSERT_EQ(open_job(job), 1);
    }
    void TearDown() override {
        // The job is closed before the base fixture is torn down.
        close_job(job);
        core_configure(default_core_run_settings(), nullptr, 0, nullptr, 0);
        QueueTest::TearDown();
    }

    // Expands the template text; the result code goes to *result.
    std::string expand(const std::string& text, const char* const* parameters = nullptr, bool with_job = true,
                       const char* extra = nullptr, int* result = nullptr) {
        std::string template_path = path_of("notice.tpl"), output = path_of("notice.out");
        write_file(template_path, text);
        // Some tests expand more than once to the same path; without this, a failed expansion
        // could return the previous output.
        DeleteFileA(output.c_str());
        // The last argument fixes the boundary, which becomes Part_Boundary-BEEF; otherwise the
        // expected text could not be written down.
        int r = expand_notification_template_at(template_path.c_str(), output.c_str(), extra, with_job ? job : nullptr,
                                                parameters, 0xBEEF);
        if (result) *result = r;
        return read_file(output);
    }

    job_record* job = nullptr;
};

TEST_F(NotificationTemplate, CodesBecomeTheJobsMessageParametersAndHost) {
    // The index is the digit after ~P. The null entry 2 expands to nothing, as does the unknown
    // code ~Q.
    const char* parameters[kTemplateParameterCount] = {"zero", nullptr, nullptr, "three"};
    write_file(path_of("extra.txt"), "extra one\nextra two");
    int result = -1;
    std::string out = expand(
        "; a comment line\n"
        "To ~a about ~S from ~H/~n, answer ~T\n"
        "Tilde ~~, parameters <~P0> <~P3> <~P2> <~Q> end\n"
        "Boundary ~Y and again ~y\n"
        "Returned:~M this text is dropped\n"
        "~B\n"
        "First lines: ~G\n"
        "~R\n"
        "last\n",
        parameters, true, path_of("extra.txt").c_str(), &result);
    EXPECT_EQ(result, TEMPLATE_DONE);
    // ~a gives the To: header unfolded onto one line, not the job's single recipient. Inserted
    // blocks such as ~M and ~G start on a line of their own and drop the rest of the template
    // line; ~B gives the body alone. The extra file's last line has no line end and gets one.
    EXPECT_EQ(out,
              "To bob@example.org, carol@example.org about quarterly numbers from mail.example.net/mail.example.net, "
              "answer replies@example.com\r\n"
              "Tilde ~, parameters <zero> <three> <> <> end\r\n"
              "Boundary Part_Boundary-BEEF and again Part_Boundary-BEEF\r\n"
              "Returned:\r\n" +
                  kMessage +
                  "line 1\r\nline 2\r\nline 3\r\n"
                  "First lines: \r\n"
                  "From: \"Alice Sender\" <alice@example.com>\r\n"
                  "Reply-To: replies@example.com\r\n"
                  "To: bob@example.org,\r\n"
                  "  carol@example.org\r\n"
                  "Subject: quarterly numbers\r\n"
                  "\r\n"
                  "line 1\r\n"
                  "extra one\r\nextra two\r\n"
                  "last\r\n");
}

TEST_F(NotificationTemplate, DateParametersWithLineEndsAndMissingInputs) {
    const char* parameters[kTemplateParameterCount] = {"first\nsecond\n"};
    int result = -1;
    // The parameter ends in a line end, so the rest of its template line is dropped. The extra
    // file does not exist: the line stops at the bracket and the result is still TEMPLATE_DONE.
    // Without a job, ~T is empty.
    std::string out = expand("Date: ~D\nP: ~P0 rest dropped\nExtra: [~R] after\nReply ~T\n", parameters, false,
                             "Z:\\no\\such\\extra.txt", &result);
    EXPECT_EQ(result, TEMPLATE_DONE);
    // The fixture's clock: Saturday, 14 March 2026, 15:09:26.
    EXPECT_EQ(out.rfind("Date: ", 0), 0u) << out;
    // The search leaves out the weekday before the date and whatever follows the time.
    EXPECT_NE(out.find(" 14 Mar 2026 15:09:26"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nP: first\r\nsecond\r\nExtra: [\r\nReply \r\n"), std::string::npos) << out;

    // The literal is split because the letter e is a hex digit and would otherwise join the \xDF
    // escape. Bytes above 127 pass through unchanged but turn the result into TEMPLATE_DONE_8BIT.
    EXPECT_EQ(expand("Gr\xFC\xDF" "e ~P9\n", nullptr, false, nullptr, &result), "Gr\xFC\xDF" "e \r\n");
    EXPECT_EQ(result, TEMPLATE_DONE_8BIT);

    EXPECT_EQ(expand_notification_template("Z:\\no\\such\\template.tpl", path_of("x.out").c_str(), nullptr, job, nullptr),
              TEMPLATE_NOT_OPENED);
    write_file(path_of("t.tpl"), "x\n");
    // Here the template exists and the output directory does not; the code is the same as for a
    // missing template.
    EXPECT_EQ(expand_notification_template(path_of("t.tpl").c_str(), "Z:\\no\\such\\dir\\x.out", nullptr, job, nullptr),
              TEMPLATE_NOT_OPENED);
}

TEST_F(NotificationTemplate, MimeNoticeCarriesTheMessageAsAPart) {
    std::string out = expand(
        "Subject: Undeliverable: ~S\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"~Y\"\n"
        "\n"
        "--~Y\n"
        "Content-Type: text/plain\n"
        "\n"
        "Your message to ~A could not be delivered.\n"
        "--~Y\n"
        "Content-Type: message/rfc822\n"
        "\n"
        "~M\n"
        "--~Y--\n");
    std::string path = path_of("notice.eml");
    write_file(path, out);
    msgfile_handle handle = msgfile_open(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    list_header parts;
    EXPECT_EQ(parse_message_parts(handle, &parts), 1);
    msgfile_close(handle);
    std::string listed;
    for (list_node* node = parts.first; node; node = node->next) {
        message_part* part = part_of(&parts, node);
        listed += std::string(part->section) + " " + part->type_name + "/" + part->subtype_name + ";";
    }
    dlist_clear(&parts);
    // The outermost part has an empty section, hence the leading space. 2.1 is the text inside the
    // attached message, which has no Content-Type, so its type is the default, reported in
    // capitals.
    EXPECT_EQ(listed, " multipart/mixed;1 text/plain;2 message/rfc822;2.1 TEXT/PLAIN;");
}

}  // namespace
