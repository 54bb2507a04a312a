// One reading of the station: every current value in fixed metric units, as
// every sink (the weather log, the uploads, MQTT) takes it. A sink knows the
// reading, never the station.
#pragma once

#include <ctime>
#include <optional>
#include <string>

struct station_reading {
    // When the reading was taken: the host's clock, Unix seconds (UTC).
    std::time_t time = 0;

    // Degrees Celsius.
    std::optional<double> indoor_temperature;
    std::optional<double> outdoor_temperature;
    std::optional<double> dewpoint;
    std::optional<double> windchill;
    // Percent.
    std::optional<int> indoor_humidity;
    std::optional<int> outdoor_humidity;
    // m/s and degrees; both empty when the station holds no valid wind.
    std::optional<double> wind_speed;
    std::optional<double> wind_direction;
    // Millimetres: the last hour, the last 24 hours, the station's total.
    std::optional<double> rain_1h;
    std::optional<double> rain_24h;
    std::optional<double> rain_total;
    // Hectopascal.
    std::optional<double> relative_pressure;
    std::optional<double> absolute_pressure;
    // "Steady", "Rising", "Falling" / "Rainy", "Cloudy", "Sunny", or
    // "Unknown"; empty when missing.
    std::string tendency;
    std::string forecast;
};

bool operator==(const station_reading &a, const station_reading &b);
inline bool operator!=(const station_reading &a, const station_reading &b) {
    return !(a == b);
}
