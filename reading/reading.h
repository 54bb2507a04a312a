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

// `value` rounded to `places` decimals: the double nearest to that decimal
// figure, so that its shortest text is the figure ("21.4", not
// "21.399999999999999").
double rounded_figure(double value, int places);

// `reading` at the station's resolution, as every sink keeps it:
// temperatures and rain to 0.01, wind and pressure to 0.1, each number the
// double nearest to its figure rather than the binary noise of its
// decoding; a value that is not a finite number is missing.
station_reading station_figures(const station_reading &reading);
inline bool operator!=(const station_reading &a, const station_reading &b) {
    return !(a == b);
}
