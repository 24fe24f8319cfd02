// ZDate: a broken-down local date and time with fixed text formats.
#pragma once

#include "ZLibrary/Core/ZString.h"

#include <ctime>

class ZDate
{
public:
    // Layouts understood by init_from_string.
    enum ZD_FORMAT {
        ZD_DAY_MONTH_YEAR = 0,       // "%d/%d/%d"
        ZD_DAY_MONTH_YEAR_ALT = 1,   // "%d/%d/%d"
        ZD_YEAR_MONTH_DAY = 2,       // "%d-%d-%d"
        ZD_DAY_MONTH_YEAR_TIME = 3   // "%d/%d/%d %d:%d"
    };

    // The current moment in local time.
    ZDate();
    // The moment t seconds after 1970-01-01 00:00 UTC, in local time.
    explicit ZDate(unsigned int t);

    // Parses a date; false when fewer than three numbers were read (the
    // fields then hold whatever was read). Two-digit years are completed
    // (0-49 -> 20xx, 50-99 -> 19xx). The weekday is left at 0.
    bool init_from_string(ZString const& text, ZD_FORMAT format);

    ZString format_time_day_date_month_year() const;   // "%H:%M %A %d %B %Y"
    ZString format_day_date_month_year() const;        // "%A %d %B %Y"
    ZString format_date_month_year() const;            // "%d/%m/%Y"
    ZString format_short_time_date() const;            // "%a %d-%b-%Y %H:%M:%S"
    ZString format_year_month_date() const;            // "%Y-%m-%d"
    // strftime with the caller's pattern; month and weekday names follow
    // the current locale.
    ZString format(const char* pattern) const;

    int inq_year() const { return year; }
    int inq_month() const { return month; }
    int inq_day() const { return day; }
    int inq_weekday() const { return weekday; }
    int inq_hour() const { return hour; }
    int inq_minute() const { return minute; }
    int inq_second() const { return second; }
    int inq_millisecond() const { return millisecond; }
    time_t inq_time() const { return time; }

private:
    void init_from_time(time_t t);
    struct tm to_tm() const;

    int year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 4;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    time_t time = 0;
};
