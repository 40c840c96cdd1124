/*
 * Exercises conversion between packed dates and twelve-digit text, their comparison, arithmetic in
 * seconds and the replaceable clock. A packed date holds byte fields in the order year, month,
 * day, hour, minute, second, weekday, with the year counted from 1900 and Sunday as 0. Tables of
 * cases run through one loop, and whole dates are compared as seven raw bytes so that the weekday
 * is checked too. The clock source is global state, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/dates/packed_date.h"

namespace {

struct parse_case {
    const char* text;
    int year_byte;  // -1: the text is refused
};

TEST(PackedDateText, TwoDigitYearsFollowTheWindow) {
    const parse_case cases[] = {
        {"790101000000", 179},  // 2079
        {"800101000000", 80},   // 1980
        {"250615120000", 125},  // 2025
        {"951231235959", 95},   // 1995
        {"000229000000", 100},  // 2000
        {"790100000000", 79},   // day 00: no shift
        {"7901010000", -1},     // too short
        {"79a101000000", -1},
    };
    for (const parse_case& c : cases) {
        packed_date d{};
        // Parsing text has no weekday to store, so a nonzero marker set beforehand shows whether
        // the parser wrote to that field.
        d.weekday = 6;
        int ok = parse_packed_date_text(c.text, &d);
        if (c.year_byte < 0) {
            EXPECT_EQ(ok, 0) << c.text;
            continue;
        }
        EXPECT_EQ(ok, 1) << c.text;
        EXPECT_EQ(d.year, c.year_byte) << c.text;
        EXPECT_EQ(d.weekday, 6) << "weekday untouched for " << c.text;
    }
}

TEST(PackedDateText, WritesTwelveDigitsOrTheDefault) {
    // Twelve digits and the terminator need 13 bytes.
    char text[13];
    EXPECT_STREQ(write_packed_date_text(text, nullptr), "900101000000");
    packed_date d = {126, 3, 14, 15, 9, 26, 6};
    EXPECT_STREQ(write_packed_date_text(text, &d), "260314150926");
    // Only the last two digits of the year are written: 126 gives 26, while 79 and 179 both give
    // 79.
    d.year = 79;  // 1979 and 2079 share their text
    EXPECT_STREQ(write_packed_date_text(text, &d), "790314150926");
    d.month = 100;  // does not fit two digits
    EXPECT_STREQ(write_packed_date_text(text, &d), "900101000000");
}

TEST(PackedDate, ComparisonIgnoresTheWeekday) {
    packed_date a = {126, 3, 14, 15, 9, 26, 0}, b = a;
    b.weekday = 5;
    EXPECT_EQ(compare_packed_dates(&a, &b), 0);
    b.second = 27;
    EXPECT_LT(compare_packed_dates(&a, &b), 0);
    packed_date y2k = {100, 1, 1, 0, 0, 0, 0}, y1999 = {99, 12, 31, 23, 59, 59, 0};
    EXPECT_GT(compare_packed_dates(&y2k, &y1999), 0);
}

struct add_case {
    packed_date from;
    int32_t seconds;
    packed_date expected;
};

TEST(PackedDate, AddSecondsIsPlainCalendarArithmetic) {
    const add_case cases[] = {
        // across a year end; 1 January 2027 is a Friday
        {{126, 12, 31, 23, 59, 30, 0}, 45, {127, 1, 1, 0, 0, 15, 5}},
        // back across a leap day; 29 February 2024 was a Thursday
        {{124, 3, 1, 12, 0, 0, 0}, -86400, {124, 2, 29, 12, 0, 0, 4}},
        // the last Sunday of March has no missing hour here
        {{126, 3, 29, 1, 30, 0, 0}, 3600, {126, 3, 29, 2, 30, 0, 0}},
        {{90, 1, 1, 0, 0, 0, 0}, 1800, {90, 1, 1, 0, 30, 0, 1}},
    };
    for (const add_case& c : cases) {
        packed_date d = c.from;
        // The weekday is worked out afresh: the first case starts with weekday 0 and must end with
        // 5.
        ASSERT_EQ(add_seconds_to_packed_date(&d, c.seconds), 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&d), 7),
                  std::string(reinterpret_cast<const char*>(&c.expected), 7));
    }
}

TEST(PackedDate, UnconvertibleDatesStayUnchanged) {
    packed_date before_1970 = {60, 5, 5, 0, 0, 0, 3}, copy = before_1970;
    EXPECT_EQ(add_seconds_to_packed_date(&before_1970, 60), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&before_1970), 7),
              std::string(reinterpret_cast<char*>(&copy), 7));
    packed_date no_month = {126, 0, 5, 0, 0, 0, 0};
    EXPECT_EQ(add_seconds_to_packed_date(&no_month, 60), 0);
}

TEST(PackedDate, ClockSourceIsCheckedAndItsYearWindowed) {
    // A lambda without captures converts to a plain function pointer, and it can still read this
    // variable because it is static.
    static packed_date answer;
    set_packed_date_source([](packed_date* out) {
        *out = answer;
        return 1;
    });
    // The source may give a two-digit year: 26 lies below 80, so it comes back as 126.
    answer = {26, 3, 14, 15, 9, 26, 6};
    packed_date now;
    EXPECT_EQ(get_packed_date(&now), 1);
    EXPECT_EQ(now.year, 126);
    EXPECT_EQ(now.minute, 9);
    answer.month = 13;  // implausible: the local clock answers instead
    get_packed_date(&now);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.year, 100);
    set_packed_date_source(nullptr);
}

}  // namespace
