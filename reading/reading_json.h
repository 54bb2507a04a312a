// The reading as JSON: one object, metric units, the keys of `skytarn now
// --json`, null for a missing value. The spool file and the MQTT state
// message hold the same object.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "reading/reading.h"

// The keys, in this order: time, indoor_temperature_C,
// outdoor_temperature_C, dewpoint_C, windchill_C, indoor_humidity,
// outdoor_humidity, wind_speed_m_s, wind_dir_deg, rain_1h_mm, rain_24h_mm,
// rain_total_mm, pressure_rel_hPa, pressure_abs_hPa, tendency, forecast.
// Temperatures and rain are rounded to 0.01, wind and pressure to 0.1, so
// that the number printed is the station's figure.
nlohmann::ordered_json reading_to_json(const station_reading &reading);

// `value` rounded to `places` decimals, as the reading's numbers are; null
// when it is not a finite number.
nlohmann::ordered_json json_number(double value, int places);

// The reading of an object made by reading_to_json; empty when `text` is not
// such an object.
std::optional<station_reading> reading_from_json(const std::string &text);

// "YYYY-MM-DDTHH:MM:SSZ" of a Unix time, and back (empty when it is not
// that form).
std::string utc_time_text(std::time_t time);
std::optional<std::time_t> parse_utc_time_text(const std::string &text);
