/*
 * Holds local calendar fields beside a time_t and converts between them with the C library.
 * Construction breaks a time_t down into fields, while parsing fills the fields and derives the
 * time from them. Formatting rebuilds a struct tm from the fields and does not consult the stored
 * time.
 */
#include "ZLibrary/Core/ZDate.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// a - b without overflow for parsed fields of any value.
int offset_field(int a, int b)
{
    const long long v = static_cast<long long>(a) - b;
    // Only the lower bound needs clamping, because the callers subtract the positive values 1900
    // and 1.
    return v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

ZDate::ZDate()
{
    init_from_time(::time(nullptr));
}

ZDate::ZDate(unsigned int t)
{
    init_from_time(static_cast<time_t>(t));
}

void ZDate::init_from_time(time_t t)
{
    struct tm parts;
    std::memset(&parts, 0, sizeof(parts));
    if (localtime_r(&t, &parts) == nullptr) {
        // Out of the range the C library can break down: keep the epoch.
        t = 0;
        localtime_r(&t, &parts);
    }
    year = parts.tm_year + 1900;
    month = parts.tm_mon + 1;
    day = parts.tm_mday;
    weekday = parts.tm_wday;
    hour = parts.tm_hour;
    minute = parts.tm_min;
    second = parts.tm_sec;
    millisecond = 0;
    time = t;
}

bool ZDate::init_from_string(ZString const& text, ZD_FORMAT format)
{
    const char* s = static_cast<const char*>(text);
    if (s == nullptr)
        s = "";
    // Cleared before parsing, so a date without a time in the time format still succeeds, at
    // 00:00.
    hour = 0;
    minute = 0;
    second = 0;
    weekday = 0;
    millisecond = 0;

    int n;
    switch (format) {
    case ZD_YEAR_MONTH_DAY:
        n = std::sscanf(s, "%d-%d-%d", &year, &month, &day);
        break;
    case ZD_DAY_MONTH_YEAR_TIME:
        n = std::sscanf(s, "%d/%d/%d %d:%d", &day, &month, &year, &hour, &minute);
        break;
    default:
        n = std::sscanf(s, "%d/%d/%d", &day, &month, &year);
        break;
    }
    if (n < 3)
        return false;

    // "05/03/24" gives 2024 and "05/03/75" gives 1975; years from 100 up stay as written.
    if (year >= 0 && year <= 49)
        year += 2000;
    else if (year >= 50 && year <= 99)
        year += 1900;

    struct tm parts = to_tm();
    parts.tm_isdst = -1;   // let the C library decide for that date
    // mktime normalises only the local copy: 31/02/2024 keeps day 31 in the fields, while the time
    // falls on 2 March.
    time = mktime(&parts);
    return true;
}

struct tm ZDate::to_tm() const
{
    struct tm parts;
    std::memset(&parts, 0, sizeof(parts));
    parts.tm_year = offset_field(year, 1900);
    parts.tm_mon = offset_field(month, 1);
    parts.tm_mday = day;
    parts.tm_wday = weekday;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return parts;
}

ZString ZDate::format(const char* pattern) const
{
    if (pattern == nullptr || *pattern == '\0')
        return ZString("");
    const struct tm parts = to_tm();
    // The fixed patterns fit in 128 bytes; a caller's longer pattern gets
    // a larger buffer rather than an undefined result.
    for (size_t size = 128; size <= 16384; size *= 8) {
        std::vector<char> buffer(size);
        const size_t n = strftime(buffer.data(), size, pattern, &parts);
        if (n > 0)
            return ZString(buffer.data(), static_cast<int>(n));
    }
    return ZString("");
}

ZString ZDate::format_time_day_date_month_year() const
{
    return format("%H:%M %A %d %B %Y");
}

ZString ZDate::format_day_date_month_year() const
{
    return format("%A %d %B %Y");
}

ZString ZDate::format_date_month_year() const
{
    return format("%d/%m/%Y");
}

ZString ZDate::format_short_time_date() const
{
    return format("%a %d-%b-%Y %H:%M:%S");
}

ZString ZDate::format_year_month_date() const
{
    return format("%Y-%m-%d");
}
