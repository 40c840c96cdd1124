// Templates with random numbers and the host name, and bodies of random
// words of a size between two limits.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mailcore/ui/test_messages/test_message_text.h"
#include "tests/support/test_support.h"

namespace {

// Each row pairs a template with its expansion for the host name mail.example. A complete code
// with an unknown name, or a RAND without its comma, vanishes and the text after it stays. A code
// with no closing tilde drops everything from its opening tilde on. When the upper limit of RAND
// is not above the lower one, the lower one comes out, so (9,2) gives 9.
TEST(TestMessageTemplate, CodesExpandAndUnknownOrOpenCodesDoNot) {
    std::mt19937 random(7);
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"Load on ~ENV(HOSTNAME)~ today", "Load on mail.example today"},
        {"a~UNKNOWN~b", "ab"},
        {"x~RAND(5,5)~y", "x5y"},
        {"x~RAND(9,2)~y", "x9y"},
        {"x~RAND(1 4)~y", "xy"},
        {"cut ~ENV(HOSTNAME) here", "cut "},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_test_template(c.text, "mail.example", random), c.expected) << c.text;

    // The upper limit is exclusive: RAND(1,4) yields 1, 2 or 3. With 300 draws, each value is
    // practically certain to turn up, so the exact set can be compared.
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) seen.insert(expand_test_template("test~RAND(1,4)~@test.example", "h", random));
    EXPECT_EQ(seen, (std::set<std::string>{"test1@test.example", "test2@test.example", "test3@test.example"}));

    // An expansion longer than the limit is cut to kTestTemplateSize - 1 characters.
    std::string long_template(3000, 'a');
    EXPECT_EQ(expand_test_template(long_template, "h", random).size(), static_cast<size_t>(kTestTemplateSize - 1));
}

// Words and their blanks, line ends left out.
size_t text_size(const std::string& body) {
    size_t size = 0;
    for (char c : body) size += c != '\r' && c != '\n';
    return size;
}

TEST(TestMessageBody, SizeLiesBetweenTheLimitsAndLinesStayShort) {
    testsupport::ScratchDir dir;
    std::mt19937 random(11);
    struct Case {
        int low, high;
    };
    // An upper limit that is not above the lower one counts as low + 1, so {500, 100} expects at
    // least 500 and fewer than 501 + 14 = 515 characters.
    for (const Case& c : {Case{2000, 2000}, Case{1000, 4000}, Case{0, 0}, Case{500, 100}}) {
        for (int round = 0; round < 20; ++round) {
            // The rounds reuse one path, so a body appended to the previous one would break the
            // upper bound for {2000, 2000}.
            std::string path = dir.file("BODY.TXT");
            ASSERT_EQ(write_test_body(path.c_str(), c.low, c.high, random), 1);
            std::string body = testsupport::read_file(path);
            size_t size = text_size(body);
            size_t low = static_cast<size_t>(c.low);
            size_t high = static_cast<size_t>(c.high > c.low ? c.high : c.low + 1);
            // The last word may run past the target by its own length.
            EXPECT_GE(size, low) << c.low << "-" << c.high;
            EXPECT_LT(size, high + 14) << c.low << "-" << c.high;
            size_t line = 0;
            for (char ch : body) {
                // The count restarts after a line feed and includes the carriage return before it.
                line = ch == '\n' ? 0 : line + 1;
                EXPECT_LE(line, 70u + 15u);
            }
        }
    }
    EXPECT_EQ(write_test_body("Z:\\no\\such\\folder\\BODY.TXT", 10, 20, random), 0);
}

}  // namespace
