// Each value is decoded out of the bytes that its own single read would have
// brought, by the decoders of the current readings, so the reading holds
// exactly what those operations return in metric units.
#include "reading/acquire.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "station/current_readings.h"
#include "station/memory_map.h"
#include "station/value_codes.h"

namespace {

namespace map = station_map;
namespace nibbles = station_map::code_nibbles;

constexpr nibble_range indoor_temperature{map::temperature_indoor, nibbles::temperature};
constexpr nibble_range outdoor_temperature{map::temperature_outdoor, nibbles::temperature};
constexpr nibble_range dewpoint_range{map::dewpoint, nibbles::temperature};
constexpr nibble_range windchill_range{map::windchill, nibbles::temperature};
constexpr nibble_range indoor_humidity{map::humidity_indoor, nibbles::humidity};
constexpr nibble_range outdoor_humidity{map::humidity_outdoor, nibbles::humidity};
constexpr nibble_range wind_range{map::wind, nibbles::wind};
constexpr nibble_range rain_1h_range{map::rain_1h, nibbles::rain};
constexpr nibble_range rain_24h_range{map::rain_24h, nibbles::rain};
constexpr nibble_range rain_total_range{map::rain_total, nibbles::rain};
constexpr nibble_range relative_pressure{map::rel_pressure, nibbles::pressure};
constexpr nibble_range absolute_pressure{map::abs_pressure, nibbles::pressure};
constexpr nibble_range tendency_forecast_range{map::tendency_forecast,
                                               2 * map::tendency_forecast_bytes};

// The bytes of one value, or nothing when its read was not confirmed; a
// missing value is named on standard error.
class values_of {
  public:
    explicit values_of(const fetched_nibbles &fetched) : fetched_(fetched) {}

    const unsigned char *bytes(const nibble_range &range, const char *name) {
        if (!fetched_.has(range)) {
            std::fprintf(stderr, "no two reads of the %s agreed on a noisy line: it is left out\n",
                         name);
            return nullptr;
        }
        fetched_.bytes_of(range, data_);
        return data_;
    }

  private:
    const fetched_nibbles &fetched_;
    unsigned char data_[map::wind_bytes];
};

// A value decoded by `code` from the bytes of its range, or nothing.
template <typename Value>
std::optional<Value> decoded(values_of &values, const nibble_range &range, const char *name,
                             Value (*code)(const unsigned char *, int)) {
    const unsigned char *data = values.bytes(range, name);
    if (!data) return std::nullopt;
    return code(data, 0);
}

} // namespace

std::vector<nibble_range> reading_ranges() {
    return {indoor_temperature,     outdoor_temperature, dewpoint_range,    windchill_range,
            indoor_humidity,        outdoor_humidity,    wind_range,        rain_1h_range,
            rain_24h_range,         rain_total_range,    relative_pressure, absolute_pressure,
            tendency_forecast_range};
}

station_reading read_station_reading(station_handle handle, const read_options &options) {
    const fetched_nibbles fetched = read_ranges(handle, reading_ranges(), options);
    values_of values(fetched);
    station_reading reading;
    reading.indoor_temperature =
        decoded(values, indoor_temperature, "indoor temperature", temperature_code);
    reading.outdoor_temperature =
        decoded(values, outdoor_temperature, "outdoor temperature", temperature_code);
    reading.dewpoint = decoded(values, dewpoint_range, "dew point", temperature_code);
    reading.windchill = decoded(values, windchill_range, "wind chill", temperature_code);
    reading.indoor_humidity = decoded(values, indoor_humidity, "indoor humidity", humidity_code);
    reading.outdoor_humidity = decoded(values, outdoor_humidity, "outdoor humidity", humidity_code);
    if (const unsigned char *data = values.bytes(wind_range, "wind")) {
        double speed = 0, direction = 0;
        if (wind_current_code(data, 1.0, &speed, &direction)) {
            reading.wind_speed = speed;
            reading.wind_direction = direction;
        }
    }
    reading.rain_1h = decoded(values, rain_1h_range, "one-hour rain", rain_code);
    reading.rain_24h = decoded(values, rain_24h_range, "24-hour rain", rain_code);
    reading.rain_total = decoded(values, rain_total_range, "rain total", rain_code);
    reading.relative_pressure =
        decoded(values, relative_pressure, "relative pressure", pressure_code);
    reading.absolute_pressure =
        decoded(values, absolute_pressure, "absolute pressure", pressure_code);
    if (const unsigned char *data =
            values.bytes(tendency_forecast_range, "tendency and forecast")) {
        namespace layout = map::tendency_forecast_layout;
        reading.tendency = tendency_word(nibble_at(data, layout::tendency));
        reading.forecast = forecast_word(nibble_at(data, layout::forecast));
    }
    reading.time = std::time(nullptr);
    return reading;
}
