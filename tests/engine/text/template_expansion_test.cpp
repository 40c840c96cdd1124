/*
 * Runs two template expanders over tables of input and expected text, then checks what happens
 * when the result does not fit. The tables depend on process-wide state, so each of those tests
 * first sets the base directory and an environment variable. Both expanders return the length
 * written or -1, and the command tests go through one helper that turns a refusal into readable
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/text/template_expansion.h"

namespace {

// A refusal becomes "<too long:" plus what the buffer holds plus ">", so a test expecting "<too
// long:>" also proves that the buffer was emptied.
std::string expand(const char* text, const char* file, const char* user, size_t size = 512) {
    // The '#' filling makes a missing terminator visible, and the string's own null after its last
    // character still stops strlen.
    std::string out(size, '#');
    int length = expand_command_template(out.data(), size, text, file, user);
    if (length < 0) return "<too long:" + std::string(out.c_str()) + ">";
    EXPECT_EQ(static_cast<size_t>(length), strlen(out.c_str()));
    return out.c_str();
}

TEST(CommandTemplate, Table) {
    set_base_directory("C:\\BASE");
    _putenv("TPLVAR=value");
    const char* file = "C:\\Q\\MSG.QDF";
    // In the first row ~X gives the last path component, ~~ one tilde, ~Q vanishes and leaves two
    // spaces, and ~5 stays as written. With null arguments the file and user codes expand to
    // nothing.
    struct {
        const char* text;
        const char* file;
        const char* user;
        const char* expected;
    } cases[] = {
        {"~X ~~ ~Q ~5", file, nullptr, "MSG.QDF ~  ~5"},
        {"run ~f", file, nullptr, "run C:\\Q\\MSG.QDF"},
        {"~F~X~N~U~8", nullptr, nullptr, ""},
        {"~n/~u/~8", nullptr, "longusername", "longusername/longuser/longuser"},
        {"~A\\x", nullptr, nullptr, "C:\\BASE\\x"},
        {"[~%tplvar%]", nullptr, nullptr, "[value]"},
        {"[~%TPLVAR", nullptr, nullptr, "[value"},
        {"[~%NOT_SET_ANYWHERE%]", nullptr, nullptr, "[]"},
        {"end~", file, nullptr, "end"},
        {"", file, nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.text, c.file, c.user), c.expected) << c.text;
}

TEST(CommandTemplate, RandomDigitsAndDate) {
    EXPECT_TRUE(std::regex_match(expand("~D", nullptr, nullptr), std::regex("[0-9A-F]{4}")));
    std::string date = expand("~Y", nullptr, nullptr);
    EXPECT_TRUE(std::regex_match(date, std::regex("\"[A-Z][a-z]{2}, \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                                                  "\\d\\d:\\d\\d:\\d\\d( .*)?\""))) << date;
}

TEST(CommandTemplate, OverlongExpansionIsRefused) {
    std::string long_path(300, 'p');
    EXPECT_EQ(expand("cmd ~F", long_path.c_str(), nullptr, 256), "<too long:>");
    // Size 9 is eight characters plus the terminator; a ninth character would need ten bytes.
    EXPECT_EQ(expand("12345678", nullptr, nullptr, 9), "12345678");  // exactly fits
    EXPECT_EQ(expand("123456789", nullptr, nullptr, 9), "<too long:>");
    char one[1];
    EXPECT_EQ(expand_command_template(one, 1, "x", nullptr, nullptr), -1);
    EXPECT_EQ(one[0], '\0');
}

TEST(MailboxTemplate, Table) {
    set_base_directory("C:\\BASE");
    // This name has 26 letters and 5 digits, 31 characters; the template's longer name must find
    // it and leave none of its remaining digits in the output.
    _putenv("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234=short");
    struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"D:\\MAIL\\~N", "D:\\MAIL\\someuser1"},
        {"D:\\MAIL\\~8\\~u", "D:\\MAIL\\someuser\\someuser"},
        {"~C|~T|~F|~X", "C:\\c\\file.c|tee|eff|file.c"},
        {"~B/~b", "2A/2A"},
        {"~%ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%", "short"},  // name cut to 31 characters
        {"~A~~~7", "C:\\BASE~~7"},
    };
    for (const auto& c : cases) {
        char out[128];
        ASSERT_GE(expand_mailbox_template(out, sizeof out, c.text, "C:\\c\\file.c", "tee", "eff", "someuser1", 42), 0)
            << c.text;
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    char date[128];
    ASSERT_GT(expand_mailbox_template(date, sizeof date, "~Y", "", "", "", "u", 0), 0);
    EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z]{2}, .*"))) << date;  // no quotes
    // "D:\MAIL\" alone is eight characters, which leaves no room for a terminator.
    char small[8];
    EXPECT_EQ(expand_mailbox_template(small, sizeof small, "D:\\MAIL\\~N", "", "", "", "someuser", 0), -1);
}

}  // namespace
