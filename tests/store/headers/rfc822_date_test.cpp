/*
 * Tests the parsing of mail dates into packed fields, their conversion to local time, their
 * comparison and their output as text. Years count from 1900, and the zone is kept in half hours
 * west of Greenwich, so -0500 becomes 10 and +0100 becomes -2. One parsing function does several
 * jobs depending on its flags: it fills a date, returns a sortable number of minutes or rewrites
 * the text in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/store/headers/rfc822_date.h"

namespace {

// Expected fields for one text; weekday counts from Sunday as 0, and sortable is the result of the
// minutes mode.
struct date_case {
    const char* text;
    int year, month, day, hour, minute, second, weekday, zone;
    int32_t sortable;
};

class DateParsing : public testing::TestWithParam<date_case> {};

TEST_P(DateParsing, FieldsZoneAndSortableMinutes) {
    const date_case& c = GetParam();
    char text[64];
    // The parser can rewrite its text, so it gets a writable copy.
    strcpy(text, c.text);
    zoned_date date;
    ASSERT_EQ(parse_rfc822_date(text, &date, 0), 1);
    EXPECT_EQ(date.date.year, c.year);
    EXPECT_EQ(date.date.month, c.month);
    EXPECT_EQ(date.date.day, c.day);
    EXPECT_EQ(date.date.hour, c.hour);
    EXPECT_EQ(date.date.minute, c.minute);
    EXPECT_EQ(date.date.second, c.second);
    EXPECT_EQ(date.date.weekday, c.weekday);
    EXPECT_EQ(date.zone, c.zone);
    // Parses the same buffer again, so the first call with flags 0 must have left it usable.
    EXPECT_EQ(parse_rfc822_date(text, nullptr, RFC822_SORTABLE_MINUTES), c.sortable);
}

// Sortable minutes give every month 31 days (44640 minutes) and every year 12 such months
// (535680), counted from 1990, as 48211200 is 90 years. For 3 Feb 98 10:11 that is 8 * 535680 + 2
// * 44640 + 3 * 1440 + 611 = 4379651, and -0500 adds 300. The values sort correctly but their
// differences are not true durations.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateParsing,
    testing::Values(
        // A numeric zone counts in the sortable minutes; a zone name only in the zone byte.
        date_case{"Tue, 3 Feb 98 10:11 -0500", 98, 2, 3, 10, 11, 0, 2, 10, 4379951},
        date_case{"Tue, 3 Feb 98 10:11 EST", 98, 2, 3, 10, 11, 0, 2, 10, 4379651},
        date_case{"Tue, 3 Feb 98 10:11 pdt", 98, 2, 3, 10, 11, 0, 2, 14, 4379651},
        // Weekday computed (a Saturday), four-digit year, seconds.
        date_case{"3 Feb 2007 10:11:12 +0100", 107, 2, 3, 10, 11, 12, 6, -2,
                  107 * 535680 + 2 * 44640 + 3 * 1440 + 611 - 60 - 48211200},
        date_case{"Fri, 20 Apr 2001 19:35:02 -0400 (EDT)", 101, 4, 20, 19, 35, 2, 5, 8,
                  101 * 535680 + 4 * 44640 + 20 * 1440 + 19 * 60 + 35 + 240 - 48211200},
        // Unknown zones leave the byte 0; the weekday field wins over the date.
        date_case{"Sun, 12 May 2002 08:56:15 GMT", 102, 5, 12, 8, 56, 15, 0, 0,
                  102 * 535680 + 5 * 44640 + 12 * 1440 + 8 * 60 + 56 - 48211200},
        // Two small numbers: the first in 1..31 is the day, the next the year.
        date_case{"20 Apr 01 7:05", 101, 4, 20, 7, 5, 0, 5, 0,
                  101 * 535680 + 4 * 44640 + 20 * 1440 + 7 * 60 + 5 - 48211200},
        date_case{"Dec 31 99 23:59:59 +1400", 99, 12, 31, 23, 59, 59, 5, -28,
                  99 * 535680 + 12 * 44640 + 31 * 1440 + 23 * 60 + 59 - 840 - 48211200}));

TEST(DateParsingEdges, TextWithoutFieldsGivesZero) {
    char empty[] = "";
    char blanks[] = " ,\t\r\n";
    zoned_date date;
    // Filled with a pattern so that the comparison below proves a failed parse clears the whole
    // structure.
    memset(&date, 0x55, sizeof date);
    EXPECT_EQ(parse_rfc822_date(empty, &date, 0), 0);
    zoned_date zero{};
    EXPECT_EQ(memcmp(&date, &zero, sizeof date), 0);
    EXPECT_EQ(parse_rfc822_date(blanks, &date, RFC822_SORTABLE_MINUTES), 0);
    EXPECT_EQ(parse_rfc822_date(nullptr, &date, 0), 0);
}

TEST(DateParsingEdges, RewritesTheTextShort) {
    char text[64] = "Tue, 3 Feb 98 10:11 -0500";
    // The short form pads day and hour to two places with a blank, keeps two digits of the year
    // and drops weekday, seconds and zone.
    EXPECT_EQ(parse_rfc822_date(text, nullptr, RFC822_REWRITE_SHORT), 1);
    EXPECT_STREQ(text, " 3 Feb 98 10:11");
    char y2k[64] = "1 Jan 2003 9:05";
    parse_rfc822_date(y2k, nullptr, RFC822_REWRITE_SHORT);
    EXPECT_STREQ(y2k, " 1 Jan 03  9:05");
}

TEST(LocalDates, MovedByZoneAndLocalOffset) {
    struct local_case {
        const char* text;
        packed_date utc;
    } cases[] = {
        {"3 Feb 2007 10:11:12 +0100", {107, 2, 3, 9, 11, 12, 0}},
        {"31 Dec 1999 23:30:00 -0100", {100, 1, 1, 0, 30, 0, 0}},  // over the year's end
        {"1 Mar 2004 00:10:00 +0030", {104, 2, 29, 23, 40, 0, 0}},  // back into a leap day
    };
    for (const local_case& c : cases) {
        char text[64];
        strcpy(text, c.text);
        zoned_date date;
        ASSERT_EQ(parse_rfc822_date(text, &date, 0), 1);
        // The zone times 30 gives minutes to add to reach UTC: for +0100 that is -60, turning
        // 10:11 into 9:11.
        ASSERT_EQ(packed_date_to_local(&date, date.zone * 30), 1);
        packed_date expected = c.utc;
        // The expected UTC time is moved by this machine's own offset, so the test holds in
        // whatever time zone it runs.
        ASSERT_EQ(add_seconds_to_packed_date(&expected, local_zone_offset_minutes() * 60), 1);
        EXPECT_EQ(compare_packed_dates(&date.date, &expected), 0) << c.text;
        EXPECT_EQ(date.date.weekday, expected.weekday) << c.text;
    }
}

TEST(DateText, WeekdayFourDigitYearAndComparison) {
    packed_date old_date{98, 2, 3, 10, 11, 0, 2};
    EXPECT_STREQ(rfc822_date_text(&old_date), "Tue, 3 Feb 1998 10:11:00");
    // A year of 7 is printed as 2007 just like 107, while 98 is 1998.
    packed_date short_year{7, 2, 3, 10, 11, 12, 255};  // unknown weekday: computed
    EXPECT_STREQ(rfc822_date_text(&short_year), "Sat, 3 Feb 2007 10:11:12");
    packed_date long_year{107, 2, 3, 10, 11, 12, 6};
    EXPECT_STREQ(rfc822_date_text(&long_year), "Sat, 3 Feb 2007 10:11:12");
    EXPECT_EQ(strlen(rfc822_date_text(nullptr)) > 20, true);

    EXPECT_EQ(compare_message_dates(&short_year, &long_year), 0);  // 7 is 2007 as well
    EXPECT_GT(compare_message_dates(&short_year, &old_date), 0);
    // A null date stands for the current time, in the comparison as in the text function above.
    EXPECT_LT(compare_message_dates(&old_date, nullptr), 0);  // before now
}

}  // namespace
