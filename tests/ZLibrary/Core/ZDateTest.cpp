/*
 * Checks a date class from two directions, text parsed into fields and a count of seconds broken
 * down into local time, then reads the result back through getters, formatters and inq_time. The
 * tests share a fixture that pins the process-wide TZ variable and the LC_TIME locale, so the
 * literal hours and English names hold on any machine. A test that needs another zone or locale
 * switches it in its own body and relies on the fixture's teardown to undo that.
 */
#include "ZLibrary/Core/ZDate.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// A null result of the conversion becomes an empty string, because building a std::string from a
// null pointer is undefined. A comparison with "" therefore accepts both.
std::string text(const ZString& s)
{
    const char* p = static_cast<const char*>(s);
    return p != nullptr ? std::string(p) : std::string();
}

// Runs a test in UTC with C-locale month and day names, and restores the
// previous time zone and time locale afterwards.
class ZDateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        had_tz = tz != nullptr;
        if (had_tz)
            old_tz = tz;
        // The old value has to be copied before this call, since the pointer from getenv may no
        // longer be valid once the environment changes.
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; localtime_r is not required to do that by itself.
        tzset();
        // A null locale only queries. The returned text may be overwritten by the next setlocale
        // call, hence the copy in old_locale.
        const char* loc = std::setlocale(LC_TIME, nullptr);
        old_locale = loc != nullptr ? loc : "C";
        std::setlocale(LC_TIME, "C");
    }
    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", old_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        std::setlocale(LC_TIME, old_locale.c_str());
    }

    // Tells an unset TZ from one set to an empty text: teardown must remove the first and restore
    // the second.
    bool had_tz = false;
    std::string old_tz;
    std::string old_locale;
};

// One text and layout with the expected return value in ok. The expected numbers stand in year,
// month, day order whatever order the text uses.
struct ParseCase {
    const char* input;
    ZDate::ZD_FORMAT format;
    bool ok;
    int year, month, day, hour, minute;
};

}  // namespace

TEST_F(ZDateFixture, ParsesEachLayout)
{
    // Years below 100 are completed around a pivot: 0 to 49 land in 2000 to 2049, while 50 and 99
    // give 1950 and 1999. From 100 on the number is taken as written, so "1/2/100" is the year
    // 100. The layout with a time also accepts a text without one and then yields 00:00.
    const ParseCase cases[] = {
        {"31/12/99", ZDate::ZD_DAY_MONTH_YEAR, true, 1999, 12, 31, 0, 0},
        {"31/12/99", ZDate::ZD_DAY_MONTH_YEAR_ALT, true, 1999, 12, 31, 0, 0},
        {"2019-07-04", ZDate::ZD_YEAR_MONTH_DAY, true, 2019, 7, 4, 0, 0},
        {"5/6/07 14:30", ZDate::ZD_DAY_MONTH_YEAR_TIME, true, 2007, 6, 5, 14, 30},
        {"5/6/2007", ZDate::ZD_DAY_MONTH_YEAR_TIME, true, 2007, 6, 5, 0, 0},
        {"1/2/49", ZDate::ZD_DAY_MONTH_YEAR, true, 2049, 2, 1, 0, 0},
        {"1/2/50", ZDate::ZD_DAY_MONTH_YEAR, true, 1950, 2, 1, 0, 0},
        {"1/2/0", ZDate::ZD_DAY_MONTH_YEAR, true, 2000, 2, 1, 0, 0},
        {"1/2/100", ZDate::ZD_DAY_MONTH_YEAR, true, 100, 2, 1, 0, 0},
        {"1/2/1949", ZDate::ZD_DAY_MONTH_YEAR, true, 1949, 2, 1, 0, 0},
        {"  07/11/2021", ZDate::ZD_DAY_MONTH_YEAR, true, 2021, 11, 7, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.input);
        // Starts at 2001-09-09 01:46:40 UTC, so a zero hour, minute or second below shows that
        // parsing cleared the field rather than left it.
        ZDate d(1000000000u);
        ASSERT_EQ(d.init_from_string(ZString(c.input), c.format), c.ok);
        EXPECT_EQ(d.inq_year(), c.year);
        EXPECT_EQ(d.inq_month(), c.month);
        EXPECT_EQ(d.inq_day(), c.day);
        EXPECT_EQ(d.inq_hour(), c.hour);
        EXPECT_EQ(d.inq_minute(), c.minute);
        EXPECT_EQ(d.inq_second(), 0);
        EXPECT_EQ(d.inq_weekday(), 0);
        EXPECT_EQ(d.inq_millisecond(), 0);
    }
}

TEST_F(ZDateFixture, RejectsTextsWithFewerThanThreeNumbers)
{
    // "2019/07/04" does hold three numbers, but the year-first layout wants dashes, so it is
    // refused like the shorter texts.
    const struct {
        const char* input;
        ZDate::ZD_FORMAT format;
    } cases[] = {
        {"12/2019", ZDate::ZD_DAY_MONTH_YEAR},
        {"2019-07", ZDate::ZD_YEAR_MONTH_DAY},
        {"2019/07/04", ZDate::ZD_YEAR_MONTH_DAY},
        {"", ZDate::ZD_DAY_MONTH_YEAR},
        {"today", ZDate::ZD_DAY_MONTH_YEAR_TIME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ZDate d;
        EXPECT_FALSE(d.init_from_string(ZString(c.input), c.format));
    }
    ZDate d;
    EXPECT_FALSE(d.init_from_string(ZString(), ZDate::ZD_DAY_MONTH_YEAR));
}

TEST_F(ZDateFixture, FailedParseKeepsWhatWasConverted)
{
    ZDate d(1562198400u);   // 2019-07-04 00:00:00 UTC
    // Day 12 and month 2019 are stored before the missing year is noticed. After a false return
    // the object holds a mix of new and old fields, so a caller must not go on using it as its
    // earlier date.
    EXPECT_FALSE(d.init_from_string(ZString("12/2019"), ZDate::ZD_DAY_MONTH_YEAR));
    EXPECT_EQ(d.inq_day(), 12);
    EXPECT_EQ(d.inq_month(), 2019);
}

TEST_F(ZDateFixture, ParsedDateFormatsAndConvertsToSeconds)
{
    ZDate d;
    ASSERT_TRUE(d.init_from_string(ZString("2019-07-04"), ZDate::ZD_YEAR_MONTH_DAY));
    EXPECT_EQ(text(d.format_year_month_date()), "2019-07-04");
    EXPECT_EQ(text(d.format_date_month_year()), "04/07/2019");
    EXPECT_EQ(static_cast<long long>(d.inq_time()), 1562198400LL);

    ASSERT_TRUE(d.init_from_string(ZString("5/6/07 14:30"), ZDate::ZD_DAY_MONTH_YEAR_TIME));
    EXPECT_EQ(static_cast<long long>(d.inq_time()), 1181053800LL);   // 2007-06-05 14:30 UTC
    // The weekday is not recomputed by parsing: weekday 0 is Sunday.
    EXPECT_EQ(text(d.format("%A")), "Sunday");
}

TEST_F(ZDateFixture, BreaksDownSecondsInLocalTime)
{
    ZDate d(1562198400u + 13 * 3600 + 5 * 60 + 9);   // Thursday 2019-07-04 13:05:09 UTC
    EXPECT_EQ(d.inq_year(), 2019);
    EXPECT_EQ(d.inq_month(), 7);
    EXPECT_EQ(d.inq_day(), 4);
    // Weekdays count from Sunday as 0, which makes Thursday 4.
    EXPECT_EQ(d.inq_weekday(), 4);
    EXPECT_EQ(d.inq_hour(), 13);
    EXPECT_EQ(d.inq_minute(), 5);
    EXPECT_EQ(d.inq_second(), 9);
    EXPECT_EQ(d.inq_millisecond(), 0);
    EXPECT_EQ(static_cast<long long>(d.inq_time()), 1562198400LL + 13 * 3600 + 5 * 60 + 9);

    EXPECT_EQ(text(d.format_time_day_date_month_year()), "13:05 Thursday 04 July 2019");
    EXPECT_EQ(text(d.format_day_date_month_year()), "Thursday 04 July 2019");
    EXPECT_EQ(text(d.format_date_month_year()), "04/07/2019");
    EXPECT_EQ(text(d.format_short_time_date()), "Thu 04-Jul-2019 13:05:09");
    EXPECT_EQ(text(d.format_year_month_date()), "2019-07-04");
    EXPECT_EQ(text(d.format("%H%M%S")), "130509");

    // Zero is a real moment, not a request for the current time. 1970-01-01 was a Thursday.
    ZDate epoch(0u);
    EXPECT_EQ(text(epoch.format_year_month_date()), "1970-01-01");
    EXPECT_EQ(epoch.inq_weekday(), 4);
}

TEST_F(ZDateFixture, FollowsTheTimeZone)
{
    // POSIX zone texts count hours west of Greenwich as positive, so "EST5" is UTC-5, and without
    // a second name it has no daylight saving time.
    setenv("TZ", "EST5", 1);
    tzset();
    ZDate d(1562198400u);   // 2019-07-03 19:00 at UTC-5
    EXPECT_EQ(d.inq_day(), 3);
    EXPECT_EQ(d.inq_hour(), 19);
    ZDate parsed;
    ASSERT_TRUE(parsed.init_from_string(ZString("2019-07-04"), ZDate::ZD_YEAR_MONTH_DAY));
    // Parsed fields are local time: midnight at UTC-5 comes five hours, or 18000 seconds, after
    // midnight UTC.
    EXPECT_EQ(static_cast<long long>(parsed.inq_time()), 1562198400LL + 5 * 3600);
}

TEST_F(ZDateFixture, NamesFollowTheTimeLocale)
{
    // The condition itself switches LC_TIME. When the locale is not installed, setlocale returns
    // null and changes nothing.
    KYTEST_REQUIRE(!(std::setlocale(LC_TIME, "de_DE.UTF-8") == nullptr), "de_DE.UTF-8 is not installed");
    ZDate d(1562198400u);
    EXPECT_EQ(text(d.format_day_date_month_year()), "Donnerstag 04 Juli 2019");
    // Digits only: no locale-dependent separators.
    EXPECT_EQ(text(d.format_year_month_date()), "2019-07-04");
}

TEST_F(ZDateFixture, CurrentMomentMatchesTheClock)
{
    // Two clock readings bracket the construction, because the second may tick over between the
    // calls.
    const time_t before = ::time(nullptr);
    ZDate now;
    const time_t after = ::time(nullptr);
    EXPECT_GE(now.inq_time(), before);
    EXPECT_LE(now.inq_time(), after);
    struct tm parts;
    const time_t t = now.inq_time();
    // The expected fields come from the object's own seconds, not a new clock reading. gmtime_r
    // agrees with a local breakdown here because the fixture set TZ to UTC.
    gmtime_r(&t, &parts);
    EXPECT_EQ(now.inq_year(), parts.tm_year + 1900);
    EXPECT_EQ(now.inq_month(), parts.tm_mon + 1);
    EXPECT_EQ(now.inq_day(), parts.tm_mday);
    EXPECT_EQ(now.inq_weekday(), parts.tm_wday);
    EXPECT_EQ(now.inq_second(), parts.tm_sec);
}

TEST_F(ZDateFixture, LongAndEmptyPatterns)
{
    ZDate d(1562198400u);
    EXPECT_EQ(text(d.format("")), "");
    EXPECT_EQ(text(d.format(nullptr)), "");
    std::string pattern;
    std::string expected;
    // The result has 60 times 11, or 660, characters and is longer than its 540-character pattern,
    // so neither a short fixed buffer nor one sized by the pattern would hold it.
    for (int i = 0; i < 60; ++i) {
        pattern += "%Y-%m-%d|";
        expected += "2019-07-04|";
    }
    EXPECT_EQ(text(d.format(pattern.c_str())), expected);
}

TEST_F(ZDateFixture, OutOfRangeFieldsStaySafe)
{
    ZDate d(1562198400u);
    // The failed parse is used on purpose to plant month 2019 in the object.
    EXPECT_FALSE(d.init_from_string(ZString("12/2019"), ZDate::ZD_DAY_MONTH_YEAR));
    // Month 2019 has no name; the other fields still format.
    EXPECT_EQ(text(d.format("%B")), "?");
    EXPECT_EQ(text(d.format("%d")), "12");

    ZDate extreme;
    ASSERT_TRUE(extreme.init_from_string(ZString("-2147483648/-2147483648/-2147483648"), ZDate::ZD_DAY_MONTH_YEAR));
    EXPECT_EQ(extreme.inq_year(), INT_MIN);
    // The texts are not compared; the calls just have to return. INT_MIN minus 1900, the year form
    // that struct tm uses, does not fit in an int.
    extreme.format_short_time_date();
    extreme.format_year_month_date();
}
