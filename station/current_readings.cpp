// Each current reading is one read of its own value: a reset, the read
// command, the bytes and the checksum. Neighbouring values are never fetched
// together and nothing is cached, so every call sees the station afresh.
#include "station/current_readings.h"

#include "station/key_value.h"
#include "station/memory_map.h"
#include "station/protocol.h"
#include "station/value_codes.h"

namespace {

// The two bytes bring four nibbles, exactly one temperature code, which starts at nibble 0 because
// the read begins at the value's own address. The code is decoded to Celsius first and converted
// last; unit 0 leaves it in Celsius.
double read_temperature(station_handle handle, int address, int temperature_unit) {
    unsigned char data[station_map::temperature_bytes];
    station_read(handle, address, station_map::temperature_bytes, data);
    return temperature_in_unit(temperature_code(data, 0), temperature_unit);
}

int read_humidity(station_handle handle, int address) {
    unsigned char data[station_map::humidity_bytes];
    station_read(handle, address, station_map::humidity_bytes, data);
    return humidity_code(data, 0);
}

// The factor divides the millimetres, unlike the wind factor, which multiplies, so it must not be
// zero: with a factor of 25.4, 12.7 mm comes back as 0.5.
double read_rain(station_handle handle, int address, double rain_factor) {
    unsigned char data[station_map::rain_bytes];
    station_read(handle, address, station_map::rain_bytes, data);
    return rain_code(data, 0) / rain_factor;
}

// The sixth nibble of the three bytes is not part of the code.
double read_pressure(station_handle handle, int address, double pressure_factor) {
    unsigned char data[station_map::pressure_bytes];
    station_read(handle, address, station_map::pressure_bytes, data);
    return pressure_code(data, 0) / pressure_factor;
}

} // namespace

double temperature_indoor(station_handle handle, int temperature_unit) {
    return read_temperature(handle, station_map::temperature_indoor, temperature_unit);
}

double temperature_outdoor(station_handle handle, int temperature_unit) {
    return read_temperature(handle, station_map::temperature_outdoor, temperature_unit);
}

// Read from the station's own memory, whereas the history log has to work its dew point out from
// temperature and humidity.
double dewpoint(station_handle handle, int temperature_unit) {
    return read_temperature(handle, station_map::dewpoint, temperature_unit);
}

double windchill(station_handle handle, int temperature_unit) {
    return read_temperature(handle, station_map::windchill, temperature_unit);
}

int humidity_indoor(station_handle handle) {
    return read_humidity(handle, station_map::humidity_indoor);
}

int humidity_outdoor(station_handle handle) {
    return read_humidity(handle, station_map::humidity_outdoor);
}

// Only fetches the three bytes; the decision on what is usable lies in wind_current_code, which
// can therefore be applied to bytes obtained by another read.
int wind_current(station_handle handle, double wind_speed_factor, double *speed,
                 double *direction) {
    unsigned char data[station_map::wind_bytes];
    station_read(handle, station_map::wind, station_map::wind_bytes, data);
    return wind_current_code(data, wind_speed_factor, speed, direction);
}

// Both outputs are written on every path, so a caller finds defined values even when 0 is
// returned. For example, status 0 and count 123 with factor 3.6 store 12.3 * 3.6 = 44.28 and
// return 1.
int wind_current_code(const unsigned char *data, double wind_speed_factor, double *speed,
                      double *direction) {
    const wind_code_fields wind = wind_code(data, 0);

    // The station reports "no wind reading at all" as a calm from the north.
    if (wind.status != 0) {
        *speed = 0.0;
        *direction = 0.0;
        // A caller cannot tell this result from a measured calm with direction 0.
        return 1;
    }
    *direction = direction_degrees(wind.direction);
    // The direction is already stored here, so it survives a refused speed. A count of 255 (0x0FF)
    // is refused for its low byte, though the history decoder accepts the same count as 25.5 m/s.
    if (!wind_count_valid(wind.count, wind_low_byte::refused)) {
        *speed = 0.0;
        return 0;
    }
    *speed = wind_count_ms(wind.count) * wind_speed_factor;
    return 1;
}

double rain_1h(station_handle handle, double rain_factor) {
    return read_rain(handle, station_map::rain_1h, rain_factor);
}

double rain_24h(station_handle handle, double rain_factor) {
    return read_rain(handle, station_map::rain_24h, rain_factor);
}

double rain_total(station_handle handle, double rain_factor) {
    return read_rain(handle, station_map::rain_total, rain_factor);
}

// Relative and absolute pressure are separate reads, so values from two calls may belong to
// different moments.
double rel_pressure(station_handle handle, double pressure_factor) {
    return read_pressure(handle, station_map::rel_pressure, pressure_factor);
}

double abs_pressure(station_handle handle, double pressure_factor) {
    return read_pressure(handle, station_map::abs_pressure, pressure_factor);
}

// Both words come from the two nibbles of a single byte, so they describe the same moment.
void tendency_forecast(station_handle handle, char *tendency, char *forecast) {
    unsigned char data[station_map::tendency_forecast_bytes];
    station_read(handle, station_map::tendency_forecast, station_map::tendency_forecast_bytes,
                 data);
    namespace layout = station_map::tendency_forecast_layout;
    // The size is passed explicitly because a pointer parameter carries no array length; a smaller
    // buffer could be overrun.
    copy_text(tendency, tendency_text_size, tendency_word(nibble_at(data, layout::tendency)));
    copy_text(forecast, tendency_text_size, forecast_word(nibble_at(data, layout::forecast)));
}
