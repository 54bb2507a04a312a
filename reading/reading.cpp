/*
 * Compares readings field by field and brings their numbers to a fixed count of decimals.
 */
#include "reading/reading.h"

#include <cmath>
#include <tuple>

namespace {

// The tuple holds references, so nothing is copied, but r must outlive it. A field missing from
// this list would be ignored by both == and !=.
auto fields(const station_reading &r) {
    return std::tie(r.time, r.indoor_temperature, r.outdoor_temperature, r.dewpoint, r.windchill,
                    r.indoor_humidity, r.outdoor_humidity, r.wind_speed, r.wind_direction,
                    r.rain_1h, r.rain_24h, r.rain_total, r.relative_pressure, r.absolute_pressure,
                    r.tendency, r.forecast);
}

} // namespace

bool operator==(const station_reading &a, const station_reading &b) {
    return fields(a) == fields(b);
}

double rounded_figure(double value, int places) {
    // Scaling, rounding and scaling back: 21.449 to one place gives 214.49, then 214, then 21.4.
    // Halves round away from zero.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

station_reading station_figures(const station_reading &reading) {
    station_reading figures = reading;
    // Empty values stay empty; infinities and NaN become empty.
    const auto keep = [](std::optional<double> &value, int places) {
        if (!value) return;
        if (std::isfinite(*value))
            value = rounded_figure(*value, places);
        else
            value.reset();
    };
    keep(figures.indoor_temperature, 2);
    keep(figures.outdoor_temperature, 2);
    keep(figures.dewpoint, 2);
    keep(figures.windchill, 2);
    keep(figures.wind_speed, 1);
    keep(figures.wind_direction, 1);
    keep(figures.rain_1h, 2);
    keep(figures.rain_24h, 2);
    keep(figures.rain_total, 2);
    keep(figures.relative_pressure, 1);
    keep(figures.absolute_pressure, 1);
    return figures;
}
