#include "report/local_time.h"

namespace {

bool local_fields(std::time_t time, std::tm &fields) {
    const std::tm *local = std::localtime(&time);
    if (local == nullptr) return false;
    fields = *local;
    return true;
}

} // namespace

long utc_offset(std::time_t time) {
    std::tm local{};
    if (!local_fields(time, local)) return 0;
    const std::tm *utc_fields = std::gmtime(&time);
    if (utc_fields == nullptr) return 0;
    const std::tm utc = *utc_fields;
    // The two clocks are less than a day apart: when their years differ the
    // local day is the first or the last of its year, one day off UTC's.
    long days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
    return ((days * 24 + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60 +
           (local.tm_sec - utc.tm_sec);
}

std::time_t local_hour_start(std::time_t time) {
    const long long local = static_cast<long long>(time) + utc_offset(time);
    long long into_hour = local % 3600;
    if (into_hour < 0) into_hour += 3600;
    return time - static_cast<std::time_t>(into_hour);
}

std::time_t local_day_start(std::time_t time, int days_back) {
    std::tm fields{};
    if (!local_fields(time, fields)) return time - static_cast<std::time_t>(days_back) * 86400;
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
    if (!local_fields(time, fields)) return "";
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}
