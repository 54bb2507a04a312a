// The host's local time, as the weather page shows it: the plots' hours and
// days begin at the local clock's hours and midnights, and every time on the
// page is the local clock's. The time zone is the C library's (TZ).
#pragma once

#include <ctime>
#include <string>

// Seconds that the local clock is ahead of UTC at `time` (negative west of
// Greenwich), daylight saving included.
long utc_offset(std::time_t time);

// The start of the local clock hour that holds `time`.
std::time_t local_hour_start(std::time_t time);

// The local midnight that begins the day `days_back` days before the day of
// `time` (0: that day itself).
std::time_t local_day_start(std::time_t time, int days_back);

// `time` on the local clock, laid out by strftime's `format`.
std::string local_time_text(std::time_t time, const char *format);
