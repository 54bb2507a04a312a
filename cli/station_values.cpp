/*
 * Reads the station's records through its low-level operations and gathers their output parameters
 * into plain structs. Where an operation converts units, it is given neutral metric settings, so
 * the user's configured units have no influence on the results. Small templates join operations
 * that share a parameter order to the struct they fill. Nothing is kept between calls: each
 * function works through the handle it is given, which the caller has to keep open.
 */
#include "cli/station_values.h"

#include "station/rwtarn.h"

namespace {

// The unit settings of the station's own units: Celsius, m/s, mm, hPa.
config_record metric_config() {
    // The braces zero the whole record and only the four unit settings are then filled in, so it
    // serves for conversions and not as a real configuration.
    config_record config{};
    config.temperature_unit = 0;
    config.wind_speed_factor = 1.0;
    config.rain_factor = 1.0;
    config.pressure_factor = 1.0;
    return config;
}

// `Setting` is a template parameter because temperatures take a unit code and pressures a factor.
// A reader must write minimum, maximum, time of minimum and time of maximum in that order; swapped
// pointers of the same type would still compile.
template <typename Setting, typename Reader>
minmax_pair read_pair(station_handle handle, Reader read, Setting setting) {
    minmax_pair pair;
    read(handle, setting, &pair.minimum, &pair.maximum, &pair.time_min, &pair.time_max);
    return pair;
}

// Humidity takes no unit setting. The current value is what the reader returns; the extremes and
// their times come through the pointers.
template <typename Reader> humidity_minmax read_humidity(station_handle handle, Reader read) {
    humidity_minmax humidity;
    humidity.current =
        read(handle, &humidity.minimum, &humidity.maximum, &humidity.time_min, &humidity.time_max);
    return humidity;
}

// The factor 1.0 leaves the rain in millimetres, like rain_factor in metric_config. Only a maximum
// and its time are read.
template <typename Reader> rain_maximum read_rain(station_handle handle, Reader read) {
    rain_maximum rain;
    rain.current = read(handle, 1.0, &rain.maximum, &rain.time_max);
    return rain;
}

} // namespace

// The groups are read one after another, so the result is not a snapshot of a single moment.
minmax_values read_minmax_values(station_handle handle) {
    const config_record metric = metric_config();
    minmax_values values;
    values.indoor_temperature =
        read_pair(handle, temperature_indoor_minmax, metric.temperature_unit);
    values.outdoor_temperature =
        read_pair(handle, temperature_outdoor_minmax, metric.temperature_unit);
    values.dewpoint = read_pair(handle, dewpoint_minmax, metric.temperature_unit);
    values.windchill = read_pair(handle, windchill_minmax, metric.temperature_unit);
    values.indoor_humidity = read_humidity(handle, humidity_indoor_all);
    values.outdoor_humidity = read_humidity(handle, humidity_outdoor_all);
    wind_minmax(handle, metric.wind_speed_factor, &values.wind_speed.minimum,
                &values.wind_speed.maximum, &values.wind_speed.time_min,
                &values.wind_speed.time_max);
    values.pressure_abs = read_pair(handle, abs_pressure_minmax, metric.pressure_factor);
    values.pressure_rel = read_pair(handle, rel_pressure_minmax, metric.pressure_factor);
    values.rain_1h = read_rain(handle, rain_1h_all);
    values.rain_24h = read_rain(handle, rain_24h_all);
    values.rain_total = rain_total_all(handle, metric.rain_factor, &values.rain_total_start);
    return values;
}

wind_values read_wind_values(station_handle handle) {
    wind_values values;
    // wind_all needs somewhere to write this, but the result leaves it out: `directions` already
    // begins with the current direction.
    int direction_nibble = 0;
    values.speed =
        wind_all(handle, metric_config().wind_speed_factor, &direction_nibble, values.directions);
    return values;
}

history_info read_history_info_values(station_handle handle) {
    history_info info;
    info.first_byte =
        read_history_info(handle, &info.interval, &info.countdown, &info.time, &info.second_byte);
    return info;
}

// Each entry keeps the index that was asked for, while the call returns the index to read next.
// Following that value instead of adding one is what carries the walk across the end of the ring.
// A count of zero or less gives an empty list.
std::vector<history_entry> read_history_entries(station_handle handle, int first, int count) {
    const config_record metric = metric_config();
    std::vector<history_entry> entries;
    int index = first;
    for (int i = 0; i < count; ++i) {
        history_entry entry{index, {}};
        history_values &v = entry.values;
        index = read_history_record(handle, index, &metric, &v.temperature_indoor,
                                    &v.temperature_outdoor, &v.pressure, &v.humidity_indoor,
                                    &v.humidity_outdoor, &v.rain, &v.wind_speed, &v.wind_direction,
                                    &v.dewpoint, &v.windchill);
        entries.push_back(entry);
    }
    return entries;
}

// The factor of 1.0 leaves the correction in hPa.
double read_pressure_correction_hpa(station_handle handle) {
    return pressure_correction(handle, metric_config().pressure_factor);
}
