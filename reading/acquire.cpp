/*
 * Asks the station for one value after another through the same handle, in Celsius and metric
 * units, and gathers the answers in one station_reading returned by value.
 */
#include "reading/acquire.h"

#include <ctime>

#include "station/current_readings.h"

namespace {

constexpr int celsius = 0;
constexpr double metric = 1.0;

} // namespace

station_reading read_station_reading(station_handle handle) {
    station_reading reading;
    reading.indoor_temperature = temperature_indoor(handle, celsius);
    reading.outdoor_temperature = temperature_outdoor(handle, celsius);
    reading.dewpoint = dewpoint(handle, celsius);
    reading.indoor_humidity = humidity_indoor(handle);
    reading.outdoor_humidity = humidity_outdoor(handle);
    double speed = 0, direction = 0;
    // Speed and direction are copied together and only when the call reports success. Otherwise
    // both stay empty, so their starting zeros can't pass for a calm from the north.
    if (wind_current(handle, metric, &speed, &direction)) {
        reading.wind_speed = speed;
        reading.wind_direction = direction;
    }
    reading.windchill = windchill(handle, celsius);
    reading.rain_1h = rain_1h(handle, metric);
    reading.rain_24h = rain_24h(handle, metric);
    reading.rain_total = rain_total(handle, metric);
    reading.relative_pressure = rel_pressure(handle, metric);
    reading.absolute_pressure = abs_pressure(handle, metric);
    char tendency[tendency_text_size] = {}, forecast[tendency_text_size] = {};
    tendency_forecast(handle, tendency, forecast);
    reading.tendency = tendency;
    reading.forecast = forecast;
    // The stamp is taken after the last station call, so it marks the end of the reading.
    reading.time = std::time(nullptr);
    return reading;
}
