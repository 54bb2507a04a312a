// The columns of the weather log's table, in the order every backend creates
// them and the CSV export prints them.
#pragma once

#include <cstddef>

constexpr std::size_t reading_column_count = 17;

// station, time, indoor_temperature, outdoor_temperature, dewpoint,
// windchill, indoor_humidity, outdoor_humidity, wind_speed, wind_direction,
// rain_1h, rain_24h, rain_total, relative_pressure, absolute_pressure,
// tendency, forecast.
extern const char *const reading_column_names[reading_column_count];
