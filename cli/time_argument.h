// The TIME of `skytarn export --since TIME --until TIME`.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// "YYYY-MM-DD" (that day's local midnight), "YYYY-MM-DDTHH:MM" or
// "YYYY-MM-DDTHH:MM:SS" (local time, as the C library's mktime takes it,
// with daylight saving time as it applies then), or either of the last two
// with "Z" after it (UTC), as Unix seconds. Empty for any other text, and for
// a date or a time that does not exist (31 April, 24:00).
std::optional<std::time_t> parse_time_argument(const std::string &text);
