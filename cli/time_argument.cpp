#include "cli/time_argument.h"

#include <cstdio>

#include "reading/reading_json.h"

namespace {

// The value of the `count` digits at `at`, or -1 when one is not a digit.
int digits(const std::string &text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::optional<std::time_t> parse_time_argument(const std::string &text) {
    const bool utc = !text.empty() && text.back() == 'Z';
    const std::string local = utc ? text.substr(0, text.size() - 1) : text;
    const std::size_t size = local.size();
    if (size != 10 && size != 16 && size != 19) return std::nullopt;
    if (utc && size == 10) return std::nullopt;
    if (local[4] != '-' || local[7] != '-' ||
        (size > 10 && (local[10] != 'T' || local[13] != ':')) || (size > 16 && local[16] != ':'))
        return std::nullopt;
    const int year = digits(local, 0, 4), month = digits(local, 5, 2), day = digits(local, 8, 2);
    const int hour = size > 10 ? digits(local, 11, 2) : 0;
    const int minute = size > 10 ? digits(local, 14, 2) : 0;
    const int second = size > 16 ? digits(local, 17, 2) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // The UTC reader checks the calendar and the clock for both forms.
    char canonical[96];
    std::snprintf(canonical, sizeof canonical, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day,
                  hour, minute, second);
    const std::optional<std::time_t> as_utc = parse_utc_time_text(canonical);
    if (!as_utc || utc) return as_utc;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    // -1 is both mktime's failure and the second before 1970 in UTC: only
    // a call that failed leaves the day of the week unset.
    fields.tm_wday = -1;
    const std::time_t time = std::mktime(&fields);
    if (time == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return std::nullopt;
    return time;
}
