#include "report/local_time.h"

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (H. Hinnant's days_from_civil).
long long days_from_civil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

bool local_fields(std::time_t time, std::tm &fields) {
    const std::tm *local = std::localtime(&time);
    if (local == nullptr)
        return false;
    fields = *local;
    return true;
}

} // namespace

long utc_offset(std::time_t time) {
    std::tm fields{};
    if (!local_fields(time, fields))
        return 0;
    // The local fields read as if they were UTC, less the time itself.
    const long long as_utc =
        days_from_civil(fields.tm_year + 1900LL, static_cast<unsigned>(fields.tm_mon + 1),
                        static_cast<unsigned>(fields.tm_mday)) *
            86400 +
        fields.tm_hour * 3600LL + fields.tm_min * 60LL + fields.tm_sec;
    return static_cast<long>(as_utc - static_cast<long long>(time));
}

std::time_t local_hour_start(std::time_t time) {
    const long long local = static_cast<long long>(time) + utc_offset(time);
    long long into_hour = local % 3600;
    if (into_hour < 0)
        into_hour += 3600;
    return time - static_cast<std::time_t>(into_hour);
}

std::time_t local_day_start(std::time_t time, int days_back) {
    std::tm fields{};
    if (!local_fields(time, fields))
        return time - static_cast<std::time_t>(days_back) * 86400;
    fields.tm_mday -= days_back;
    fields.tm_hour = 0;
    fields.tm_min = 0;
    fields.tm_sec = 0;
    // Let mktime find whether daylight saving holds at that midnight.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

std::string local_time_text(std::time_t time, const char *format) {
    std::tm fields{};
    if (!local_fields(time, fields))
        return "";
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}
