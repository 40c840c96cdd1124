/*
 * Covers taking the bare address out of a header field, stepping through a comma-separated list
 * and picking the name to display. The routines write to a buffer of the caller, and the tests
 * check both the text and how it is cut or emptied when it does not fit or cannot be parsed.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/store/headers/addresses.h"

namespace {

TEST(ExtractAddress, Cases) {
    struct address_case {
        const char* text;
        int result;
        const char* address;
    } cases[] = {
        {"John Doe (the (nested) comment) <jd@x.com>", 1, "jd@x.com"},
        {"<>", 1, "<>"},
        {"Postmaster <>", 1, "<>"},
        {"<@relay.net:joe@c.org>", 1, "joe@c.org"},  // source route
        {"a@b.c, d@e.f", 1, "a@b.c"},
        {"\"Doe, John\" <jd@x.com>, other@y", 1, "jd@x.com"},
        {"\"j d\"@x.com", 1, "\"j d\"@x.com"},  // quoted local part put back
        {"  plain@x.com  \t", 1, "plain@x.com"},
        {"bbb@ddd.com (John X. Doe)", 1, "bbb@ddd.com"},
        {"Bad \"quote <a@b>", 0, ""},
        {"(open comment a@b", 0, ""},
    };
    for (const address_case& c : cases) {
        // Filled beforehand so that the failing cases prove the output is emptied, not left alone.
        char out[128] = "junk";
        EXPECT_EQ(extract_address(out, c.text, sizeof out), c.result) << c.text;
        EXPECT_STREQ(out, c.address) << c.text;
    }
}

TEST(ExtractAddress, LimitsOfTheOutputAndTheText) {
    char out[5];
    // The size includes the NUL: 5 bytes hold "jd@x", and cutting the address still counts as
    // success.
    EXPECT_EQ(extract_address(out, "<jd@x.com>", sizeof out), 1);
    EXPECT_STREQ(out, "jd@x");
    std::string list = std::string(600, 'a') + "@x, b@y";
    char big[700] = "junk";
    // The output has room for the 602 characters, so the refusal comes from a limit on the address
    // itself.
    EXPECT_EQ(extract_address(big, list.c_str(), sizeof big), 0);
    EXPECT_STREQ(big, "");
}

// Each call returns the position to pass to the next one. Empty elements are skipped, and commas
// inside quotes, braces or parentheses do not split.
TEST(AddressList, WalksTheElements) {
    const char* list = "a@b, \"c, d\" <c@d> ,, {x, y} e@f (g, h),  last@x  ";
    const char* expected[] = {"a@b", "\"c, d\" <c@d>", "{x, y} e@f (g, h)", "last@x"};
    char out[256];
    int position = 0;
    for (const char* element : expected) {
        position = next_address_in_list(out, list, position);
        EXPECT_STREQ(out, element);
    }
    EXPECT_EQ(list[position], '\0');
    EXPECT_EQ(next_address_in_list(out, list, position), position);
    EXPECT_STREQ(out, "");

    std::string too_long = std::string(300, 'z') + ", b@c";
    // An oversized element leaves the position unmoved and the text empty, just as at the end of
    // the list, so a walk stops there and never reaches b@c.
    EXPECT_EQ(next_address_in_list(out, too_long.c_str(), 0), 0);
    EXPECT_STREQ(out, "");
}

// The name before the angle brackets is used, else the comment in parentheses, else the bare
// address; an address in brackets alone gives an empty name.
TEST(DisplayName, Cases) {
    struct name_case {
        const char* text;
        const char* name;
    } cases[] = {
        {"John Doe <jd@x.com>", "John Doe"},
        {"\"Doe, John\" <jd@x.com>", "Doe, John"},
        {"\"A \\\"B\\\" C\" <x@y>", "A \"B\" C"},
        {"bbb@ddd.com (John X. Doe)", "John X. Doe"},
        {"   jd@x.com   ", "jd@x.com"},
        {"<only@address>", ""},
    };
    for (const name_case& c : cases) {
        char out[64];
        EXPECT_STREQ(extract_display_name(out, c.text, sizeof out), c.name) << c.text;
    }
    char small[4];
    EXPECT_STREQ(extract_display_name(small, "Johnny <j@x>", sizeof small), "Joh");
}

}  // namespace
