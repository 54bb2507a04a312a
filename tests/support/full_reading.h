// A reading with every value set, at the station's resolutions, for the
// tests of the weather log's backends and commands.
#pragma once

#include <ctime>

#include "reading/reading.h"

inline station_reading full_reading(std::time_t time) {
    station_reading reading;
    reading.time = time;
    reading.indoor_temperature = 21.4;
    reading.outdoor_temperature = -3.5;
    reading.dewpoint = -6.3;
    reading.windchill = -8.8;
    reading.indoor_humidity = 38;
    reading.outdoor_humidity = 81;
    reading.wind_speed = 4.2;
    reading.wind_direction = 292.5;
    reading.rain_1h = 0.0;
    reading.rain_24h = 1.2;
    reading.rain_total = 412.37;
    reading.relative_pressure = 1021.3;
    reading.absolute_pressure = 1009.2;
    reading.tendency = "Rising";
    reading.forecast = "Sunny";
    return reading;
}
