#include "reading/reading.h"

#include <tuple>

namespace {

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
