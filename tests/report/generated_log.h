// Readings made up for the tests and the benchmark of the weather page:
// smooth daily curves at the station's resolution, rain in showers, one
// reading every `step` seconds, none in [gap_from, gap_until).
#pragma once

#include <cmath>
#include <ctime>
#include <vector>

#include "reading/reading.h"

inline double to_places(double value, double scale) {
    return std::round(value * scale) / scale;
}

// The reading at `time` with `rain_total` on the counter (hundredths of mm).
inline station_reading generated_reading(std::time_t time, long long rain_hundredths) {
    const double pi = std::acos(-1.0);
    const double day = 2 * pi * static_cast<double>(time % 86400) / 86400;
    const double days = static_cast<double>(time) / 86400;
    station_reading reading;
    reading.time = time;
    reading.outdoor_temperature = to_places(8 + 6 * std::sin(day - pi / 2) + std::sin(days), 10);
    reading.indoor_temperature = to_places(21 + 0.8 * std::sin(day), 10);
    reading.dewpoint = to_places(*reading.outdoor_temperature - 4 - std::cos(day), 10);
    reading.windchill = to_places(*reading.outdoor_temperature - 1.5 - std::sin(3 * day), 10);
    reading.outdoor_humidity = static_cast<int>(std::lround(70 - 18 * std::sin(day - pi / 2)));
    reading.indoor_humidity = static_cast<int>(std::lround(45 + 3 * std::cos(day)));
    reading.wind_speed = to_places(3 + 2.5 * std::sin(day * 2 + days), 10);
    reading.wind_direction =
        to_places(std::fmod(250 + 70 * std::sin(day + 2 * days) + 360, 360), 1);
    reading.relative_pressure = to_places(1013 + 9 * std::sin(2 * pi * days / 3), 10);
    reading.absolute_pressure = to_places(*reading.relative_pressure - 12.3, 10);
    reading.rain_1h = 0;
    reading.rain_24h = 0;
    reading.rain_total = static_cast<double>(rain_hundredths) / 100;
    reading.tendency = "Steady";
    reading.forecast = "Cloudy";
    return reading;
}

// Rain that falls in the `step` seconds before `time`, in hundredths of mm:
// a shower from 02:00 to 04:00 UTC every other day, and drizzle at 15:00.
inline long long generated_rain(std::time_t time) {
    const long long hour = (time / 3600) % 24;
    const long long day = time / 86400;
    if ((hour == 2 || hour == 3) && day % 2 == 0) return 30;
    if (hour == 15) return 5;
    return 0;
}

// The readings from `first` to `last` (both included when on the step).
inline std::vector<station_reading> generated_readings(std::time_t first, std::time_t last,
                                                       std::time_t gap_from, std::time_t gap_until,
                                                       int step = 300) {
    std::vector<station_reading> readings;
    long long rain = 10000;
    for (std::time_t time = first; time <= last; time += step) {
        rain += generated_rain(time);
        if (time >= gap_from && time < gap_until) continue;
        readings.push_back(generated_reading(time, rain));
    }
    return readings;
}
