/*
 * Compares formatted dates, zone texts and clock readings with fixed expectations, and uses
 * patterns where the present time is involved. The dates are packed_date values of single bytes,
 * whose year counts from 1900, with values below 80 moved on by 100. The zone setting and the
 * directory clock are shared by the whole process, so a test that changes them must see that they
 * are put back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/dates/timezone.h"

namespace {

// Takes ints and casts them, because brace initialisation does not allow an int variable to be
// narrowed to a byte. The year is the raw byte: 105 is 2005.
packed_date make(int year_byte, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 int weekday = 0) {
    return packed_date{static_cast<uint8_t>(year_byte), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                       static_cast<uint8_t>(hour),      static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
                       static_cast<uint8_t>(weekday)};
}

// Puts the zone setting back after each test, so a test does not depend on those run before it.
class DateTexts : public testing::Test {
protected:
    void TearDown() override { set_timezone_setting(1, ""); }
};

TEST_F(DateTexts, ShortDateTable) {
    struct {
        packed_date date;
        int flags;
        const char* expected;
    } cases[] = {
        {make(105, 3, 7, 9, 5, 4), 0, "7 Mar 05, 9:05:04"},
        {make(105, 3, 7, 9, 5, 4), SHORT_DATE_MINUTES, "7 Mar 05, 9:05"},
        {make(105, 3, 7, 9, 5, 4), SHORT_DATE_NO_TIME, "7 Mar 05"},
        {make(105, 3, 7, 9, 5, 4), SHORT_DATE_MINUTES | SHORT_DATE_NO_TIME, "7 Mar 05, 9:05"},  // 1 before 2
        {make(105, 12, 31), SHORT_DATE_NO_TIME | SHORT_DATE_FULL_YEAR, "31 Dec 2005"},
        {make(95, 1, 1), SHORT_DATE_NO_TIME | SHORT_DATE_FULL_YEAR, "1 Jan 1995"},
        {make(5, 1, 1), SHORT_DATE_NO_TIME | SHORT_DATE_FULL_YEAR, "1 Jan 2005"},
        {make(105, 13, 1), 0, ""},
        {make(105, 0, 1), 0, ""},
        {make(105, 1, 0), 0, ""},
        {make(105, 1, 32), 0, ""},
    };
    for (const auto& c : cases) {
        // The buffer starts with text so that a rejected date, such as month 13 or day 0, is seen
        // to empty it and not just to leave it alone.
        char out[64] = "junk";
        EXPECT_STREQ(format_packed_date_short(out, sizeof out, &c.date, c.flags), c.expected)
            << int(c.date.month) << "/" << int(c.date.day) << " flags " << c.flags;
    }
    char now[64];
    // A null date means now, so just the shape can be checked.
    EXPECT_TRUE(std::regex_match(format_packed_date_short(now, sizeof now, nullptr, SHORT_DATE_NO_TIME),
                                 std::regex("\\d{1,2} [A-Z][a-z]{2} \\d\\d")));
    char tiny[6];
    EXPECT_EQ(strlen(format_packed_date_short(tiny, sizeof tiny, nullptr, 0)), 5u);  // cut, terminated
}

TEST_F(DateTexts, DateLinesWithAndWithoutZone) {
    // A leap day, with weekday 4 for Thursday given in the record.
    packed_date date = make(124, 2, 29, 23, 59, 1, 4);
    char out[80];
    // Setting 0 with an empty text means no zone is written at all, not even when it is asked for.
    set_timezone_setting(0, "");
    EXPECT_STREQ(format_date_line(out, sizeof out, &date, true), "Thu, 29 Feb 2024 23:59:01");  // no trailing blank
    EXPECT_STREQ(format_date_line(out, sizeof out, &date, false), "29 Feb 2024 23:59:01");
    set_timezone_setting(0, "EST");
    EXPECT_STREQ(format_date_line(out, sizeof out, &date, true), "Thu, 29 Feb 2024 23:59:01 EST");
    // Eleven bytes hold ten characters and the terminator, which cuts the year after "202".
    EXPECT_STREQ(format_date_line(out, 11, &date, false), "29 Feb 202");  // cut to the output size

    set_timezone_setting(0, "");
    std::string header = make_date_header(out, sizeof out);
    EXPECT_TRUE(std::regex_match(header, std::regex("Date: [A-Z][a-z]{2}, \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                                                    "\\d\\d:\\d\\d:\\d\\d"))) << header;
    // With setting 1 the offset is numeric, a sign and four digits; its value depends on the
    // machine.
    set_timezone_setting(1, "");
    std::string received = make_received_date(out, sizeof out);
    EXPECT_TRUE(std::regex_match(received, std::regex("\\d{1,2} [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d "
                                                      "[+-]\\d{4}"))) << received;
}

TEST_F(DateTexts, TimezoneBiasText) {
    // The bias is in minutes and is what must be added to local time to get UTC, so the sign turns
    // round: -330 is 5 hours 30 ahead, "+0530", and 570 is 9 hours 30 behind, "-0930".
    struct {
        long bias;
        const char* text;
    } cases[] = {{0, "+0000"}, {-60, "+0100"}, {-330, "+0530"}, {300, "-0500"}, {570, "-0930"}};
    for (const auto& c : cases) {
        char out[16];
        EXPECT_STREQ(format_timezone_bias(out, sizeof out, c.bias), c.text) << c.bias;
    }
    char out[16];
    set_timezone_setting(0, "A-VERY-LONG-ZONE-NAME");
    EXPECT_STREQ(get_timezone_offset(out, sizeof out), "A-VERY-LONG-ZO");  // 14 characters kept
}

TEST_F(DateTexts, PackedDateClock) {
    packed_date now;
    EXPECT_EQ(get_packed_date(&now), 1);
    // A year byte of 100 or more means 2000 or later.
    EXPECT_GE(now.year, 100);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.weekday, 6);

    // A directory clock counts only with a positive answer and a valid date.
    set_directory_clock([](packed_date* out) -> int16_t {
        *out = packed_date{30, 6, 15, 12, 0, 0, 1};
        return 5;
    });
    // The directory clock's own answer, 5, is handed on, which shows that its date was used and
    // not the local one.
    EXPECT_EQ(get_packed_date(&now), 5);
    EXPECT_EQ(now.year, 130);  // year byte below 80 gets 100 added
    set_directory_clock([](packed_date* out) -> int16_t {
        *out = packed_date{124, 13, 1, 0, 0, 0, 0};
        return 1;
    });
    // The directory clock answered 1 but gave month 13, so its date is passed over and the local
    // clock supplies a valid one.
    EXPECT_EQ(get_packed_date(&now), 1);
    EXPECT_LE(now.month, 12);
    // TearDown does not reset the clock, so the function must be removed here or later tests would
    // still get its date.
    set_directory_clock(nullptr);
}

TEST_F(DateTexts, PackedDateToTime) {
    packed_date a = make(124, 1, 10, 12, 0, 0);
    packed_date b = make(24, 1, 11, 12, 0, 30);  // same century rule: 24 is 2024
    time_t ta = packed_date_to_time(&a), tb = packed_date_to_time(&b);
    ASSERT_NE(ta, -1);
    // The dates are one day and 30 seconds apart, 86430 seconds. Had byte 24 been taken as 1924,
    // the difference would be about a century.
    EXPECT_EQ(tb - ta, 86400 + 30);
    // Converting back with localtime gives the same day, so the packed date is read as local time
    // and not as UTC.
    struct tm* local = localtime(&ta);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->tm_year, 124);
    EXPECT_EQ(local->tm_mday, 10);
}

}  // namespace
