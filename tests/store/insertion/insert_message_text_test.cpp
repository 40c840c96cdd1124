/*
 * Checks insert_message_text, which adds a fragment to the text parts of a mail file at the top or
 * the bottom, by comparing bytes wherever the result can be predicted. Each test builds messages
 * in memory and sends them through run(), which writes the original, calls the insertion and lists
 * each success for the referee. The output folder and the fragments are made once and shared by
 * the suite, while the scratch folder is set anew for each test and must hold no temporary file at
 * its end. Replacing a message in place and failing with bad paths are tested by direct calls.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/insertion/insert_message_text.h"
#include "tests/store/mime/mime_fixture.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// The space that ends the first line and the = sign must both be escaped in quoted-printable text,
// so inserting this fragment there exercises the encoder.
const std::string kFragment = "-- \nThis message is confidential.\nQuestions: help@example.com = support\n";
const std::string kHtmlFragment = "<p><i>This message is confidential.</i></p>\n";

// Every case leaves NAME.orig.eml and NAME.new.eml in the output folder and
// a line in cases.txt for the Python referee: name, position, whether an
// HTML fragment file was given.
class InsertText : public MimeTest {
protected:
    // Runs once before the first test, so cases.txt holds no lines from an earlier run and then
    // grows across all the tests.
    static void SetUpTestSuite() {
        testsupport::remove_tree(INSERTION_OUT);
        CreateDirectoryA(INSERTION_OUT, nullptr);
        write_file(out("fragment.txt"), kFragment);
        write_file(out("fragment.html"), kHtmlFragment);
    }
    void SetUp() override {
        MimeTest::SetUp();
        // Temporary files go to this test's own folder, the one expect_no_temporary_files()
        // searches.
        set_scratch_directory(dir.path().c_str());
    }
    void TearDown() override {
        // Cleared before the base class tears down, so the setting does not outlive the test that
        // made it.
        set_scratch_directory(nullptr);
        MimeTest::TearDown();
    }
    static std::string out(const std::string& name) { return std::string(INSERTION_OUT) + "\\" + name; }

    // Inserts into the message and records the case; the result code.
    int run(const std::string& name, const std::string& message, int flags, bool html) {
        write_file(out(name + ".orig.eml"), message);
        int result = insert_message_text(out(name + ".new.eml").c_str(), out(name + ".orig.eml").c_str(),
                                         out("fragment.txt").c_str(), html ? out("fragment.html").c_str() : nullptr,
                                         flags);
        // Only a result of 1 leaves a new file to compare; listing a 0 or -1 would send the
        // referee to a file that does not exist.
        if (result == 1) {
            std::string cases = read_file(out("cases.txt"));
            // The file is rewritten whole with one line added, for example "plain_top top -".
            write_file(out("cases.txt"),
                       cases + name + " " + ((flags & INSERT_AT_TOP) ? "top" : "bottom") + " " + (html ? "html" : "-") + "\n");
        }
        return result;
    }
    // The scratch folder holds nothing once an insertion is over.
    void expect_no_temporary_files() {
        WIN32_FIND_DATAA found;
        // A search that matches nothing gives INVALID_HANDLE_VALUE, which is the good outcome
        // here; the file name is printed only when a file was found and the structure is filled.
        HANDLE search = FindFirstFileA((dir.path() + "\\*.TMP").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
};

TEST_F(InsertText, PlainSinglePartMessagesAtTheBottomAndTop) {
    // Kept apart from the body because an insertion at the top goes between the two.
    const std::string header = "From: a@example.com\nSubject: plain\n\n";
    const std::string message = header + "Hello Bob,\nthe numbers are in.\n";
    ASSERT_EQ(run("plain_bottom", message, 0, false), 1);
    // At the bottom one empty line parts the old text from the fragment; at the top the empty line
    // follows the fragment instead.
    EXPECT_EQ(read_file(out("plain_bottom.new.eml")),
              message + "\n-- \nThis message is confidential.\nQuestions: help@example.com = support\n");
    ASSERT_EQ(run("plain_top", message, INSERT_AT_TOP, false), 1);
    EXPECT_EQ(read_file(out("plain_top.new.eml")),
              header + kFragment + "\nHello Bob,\nthe numbers are in.\n");
    expect_no_temporary_files();
}

TEST_F(InsertText, AlternativeChangesBothFormsAndLeavesTheRestByteForByte) {
    // Ends with the empty line after the plain part's header, so head.size() is the offset at
    // which the first changeable byte lies.
    const std::string head =
        "From: a@example.com\r\nSubject: alternative\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\npreamble\r\n--mix\r\n"
        "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    // Holds escaped 8-bit letters, an escaped = and a soft line break, all of which a decode and
    // encode round could alter.
    const std::string plain_body = "Gr=FC=DFe aus K=F6ln, 1+1=3D2.\r\nA long line that goes on and on and on and on and on =\r\nand on.\r\n";
    const std::string middle =
        "--alt\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // "<html><body>\r\n<p>Gr\xFC\xDF" "e</p>\r\n</body></html>\r\n"
    const std::string html_body = "PGh0bWw+PGJvZHk+DQo8cD5HcvzfZTwvcD4NCjwvYm9keT48L2h0bWw+DQo=\r\n";
    const std::string tail =
        "--alt--\r\n\r\n--mix\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "JVBERi0xLjQKJcfsj6IKJSVFT0YK\r\n--mix--\r\nepilogue\r\n";
    const std::string message = head + plain_body + middle + html_body + tail;
    for (bool html : {true, false}) {
        std::string name = html ? "alternative_html" : "alternative_blockquote";
        ASSERT_EQ(run(name, message, 0, html), 1) << name;
        std::string changed = read_file(out(name + ".new.eml"));
        ASSERT_EQ(changed.compare(0, head.size(), head), 0) << name;
        EXPECT_NE(changed.find(middle), std::string::npos);
        // Without this stop a shorter result would make the unsigned subtraction below wrap round.
        ASSERT_GE(changed.size(), tail.size());
        EXPECT_EQ(changed.substr(changed.size() - tail.size()), tail) << name;
        // The plain part is what lies between the end of head and the header of the HTML part.
        std::string plain = changed.substr(head.size(), changed.find(middle) - head.size());
        // The loop variable is unsigned because a signed char of 0xFC would be negative and pass
        // the test.
        for (unsigned char c : plain) EXPECT_LT(c, 128) << "raw 8-bit byte in quoted-printable";
        // The old line keeps its escapes exactly; encoding it twice would turn =3D into =3D3D.
        EXPECT_NE(plain.find("Gr=FC=DFe aus K=F6ln, 1+1=3D2."), std::string::npos) << plain;
    }
    expect_no_temporary_files();
}

TEST_F(InsertText, Base64EightBitTextAndHtmlTopWithReplacedMessageFile) {
    // Latin-1 text in BASE64 before an attachment; the message file itself
    // is replaced.
    const std::string head =
        "Subject: b64\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=m\n\n--m\n"
        "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: base64\n\n";
    const std::string tail = "--m\nContent-Type: image/gif\nContent-Transfer-Encoding: base64\n\nR0lGODlhAQABAAAAACw=\n--m--\n";
    // "Stra\xDF" "e und Pl\xE4tze\n"
    const std::string message = head + "U3RyYd9lIHVuZCBQbOR0emUK\n" + tail;
    std::string path = out("base64_top.orig.eml");
    write_file(path, message);
    std::string kept = out("base64_top.kept.eml");
    // The insertion overwrites this copy, so the .orig.eml stays untouched for the referee.
    write_file(kept, message);
    // A null output path means that the message file itself is replaced. run() always names an
    // output, so the case is recorded by hand below.
    ASSERT_EQ(insert_message_text(nullptr, kept.c_str(), out("fragment.txt").c_str(), nullptr, INSERT_AT_TOP), 1);
    std::string changed = read_file(kept);
    write_file(out("base64_top.new.eml"), changed);
    write_file(out("cases.txt"), read_file(out("cases.txt")) + "base64_top top -\n");
    EXPECT_EQ(changed.compare(0, head.size(), head), 0);
    EXPECT_EQ(changed.substr(changed.size() - tail.size()), tail);
    EXPECT_EQ(changed.find('\r'), std::string::npos) << "line ends follow the message's own";

    const std::string html =
        "Subject: html\nContent-Type: text/html\n\n<HTML><Body>\n<p>Text</p>\n</body></html>\n";
    ASSERT_EQ(run("html_top", html, INSERT_AT_TOP, false), 1);
    ASSERT_EQ(run("html_bottom", html, 0, true), 1);
    // With an attribute in the body tag, the call at the top still gives 1 and writes the output,
    // yet the bytes equal the input.
    const std::string attributes = "Subject: html\nContent-Type: text/html\n\n<html><body bgcolor=white>\nx\n</body></html>\n";
    ASSERT_EQ(run("html_attributes_top", attributes, INSERT_AT_TOP, false), 1);
    EXPECT_EQ(read_file(out("html_attributes_top.new.eml")), attributes);
    expect_no_temporary_files();
}

TEST_F(InsertText, NothingToChangeAndFailures) {
    // The text part after the forwarded message stays unchanged too: the result is 0 and no output
    // file is made.
    const std::string forwarded =
        "Subject: fwd\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=f\n\n--f\n"
        "Content-Type: message/rfc822\n\nSubject: inner\n\ninner text\n--f\nContent-Type: text/plain\n\nafter\n--f--\n";
    EXPECT_EQ(run("forwarded", forwarded, 0, false), 0);
    EXPECT_FALSE(file_exists(out("forwarded.new.eml")));
    const std::string image_only = "Subject: img\nContent-Type: image/gif\nContent-Transfer-Encoding: base64\n\nR0lGODlh\n";
    EXPECT_EQ(run("image_only", image_only, 0, false), 0);

    std::string message = out("plain_failure.eml");
    write_file(message, "Subject: s\n\nbody\n");
    // The paths on Z: must not exist on the machine that runs the test. The message would be
    // replaced in place, so its bytes are read back to show that a failure leaves it whole.
    EXPECT_EQ(insert_message_text(nullptr, message.c_str(), "Z:\\no\\such\\fragment.txt", nullptr, 0), -1);
    EXPECT_EQ(read_file(message), "Subject: s\n\nbody\n");
    EXPECT_EQ(insert_message_text(nullptr, "Z:\\no\\such\\message.eml", out("fragment.txt").c_str(), nullptr, 0), -1);
    EXPECT_EQ(insert_message_text("Z:\\no\\such\\dir\\out.eml", message.c_str(), out("fragment.txt").c_str(), nullptr, 0), -1);
    expect_no_temporary_files();
}

}  // namespace
