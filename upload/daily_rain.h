// Rain since local midnight, from the weather log: what both uploads send as
// the day's rain (Weather Underground's dailyrainin, CWOP's P field).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "reading/reading.h"

class reading_store;

// The start of the local day (the host's time zone, TZ) that holds `time`.
// On a day that starts with a daylight-saving change at midnight, the first
// second of the day that exists.
std::time_t local_midnight(std::time_t time);

// Readings this much older than midnight still count as the day's start.
constexpr std::time_t day_start_window_seconds = 3600;

// The rain in millimetres since local midnight for `now`: its rain total
// less the total of the base reading of `station` in `log`. The base is the
// last logged reading before midnight when it is less than an hour older
// than midnight, else the first logged reading of the day (at or before
// `now`); logged readings without a rain total are passed over. Empty when
// `now` has no rain total, the log holds no base, or the total went down
// (the counter was reset during the day). `error` is set when the log could
// not be read; the result is then empty too.
std::optional<double> rain_since_midnight(reading_store &log, const std::string &station,
                                          const station_reading &now, std::string &error);
