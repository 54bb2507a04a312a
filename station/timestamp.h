// Station times: the timestamp code and its decoded record.
#pragma once

#include <cstdint>

// minute, hour, day, month and four-digit year of a station time.
struct timestamp_record {
    std::int32_t minute;
    std::int32_t hour;
    std::int32_t day;
    std::int32_t month;
    std::int32_t year;
};
