// The history log packs a sample more tightly than the live memory: the two
// temperatures share one 20-bit number and the pressure shares one with the
// indoor humidity, both read as plain (hexadecimal) numbers whose decimal
// digits carry the fields. The log stores no wind chill or dew point; they are
// worked out here from the outdoor values.
#include "station/history.h"

#include "station/memory_map.h"
#include "station/protocol.h"
#include "station/value_codes.h"
#include "station/weather_formulas.h"

namespace {

namespace record = station_map::history_record_layout;
namespace info = station_map::history_info_layout;

constexpr double rain_mm_per_count = 0.518;
constexpr unsigned wind_count_cutoff = 510; // 51.0 m/s: the station's "no valid speed"

// Pressure in tenths of hPa without its thousands: the station keeps
// 502.3 .. 999.9 hPa as 5023 .. 9999 and 1000.0 .. 1502.2 as 0 .. 5022.
constexpr unsigned pressure_wrap = 5022;

// A temperature of the pair: tenths of a degree offset by 30 degrees.
double pair_temperature(unsigned tenths_plus_300) { return tenths_plus_300 / 10.0 - 30.0; }

double pair_pressure(unsigned pair) {
    const unsigned x = pair % 10000;
    return x <= pressure_wrap ? 1000.0 + x / 10.0 : x / 10.0;
}

int byte_at(const unsigned char *data, int offset) {
    return static_cast<int>(plain_number(data, offset, 2));
}

} // namespace

double pressure_correction(station_handle handle, double pressure_factor) {
    // Stored as the correction plus 1000 hPa; the sixth nibble read is not
    // part of the code.
    unsigned char data[station_map::pressure_bytes];
    station_read(handle, station_map::pressure_correction, station_map::pressure_bytes, data);
    return (pressure_code(data, 0) - 1000.0) / pressure_factor;
}

int read_history_info(station_handle handle, int *interval, int *countdown,
                      timestamp_record *time, int *second_byte) {
    unsigned char data[station_map::history_info_bytes];
    station_read(handle, station_map::history_info, station_map::history_info_bytes, data);
    *interval = static_cast<int>(plain_number(data, info::interval, info::count_nibbles)) + 1;
    *countdown = static_cast<int>(plain_number(data, info::countdown, info::count_nibbles)) + 1;
    timestamp_code(data, info::time, time);
    *second_byte = byte_at(data, info::second_byte);
    return byte_at(data, info::first_byte);
}

int read_history_record(station_handle handle, int index, const config_record *config,
                        double *temperature_indoor, double *temperature_outdoor,
                        double *pressure, int *humidity_indoor, int *humidity_outdoor,
                        double *rain, double *wind_speed, double *wind_direction,
                        double *dewpoint, double *windchill) {
    // Ten bytes bring the record's 19 nibbles and the first of the next one.
    unsigned char data[station_map::history_record_bytes];
    station_read(handle, station_map::history_record_address(index),
                 station_map::history_record_bytes, data);

    const unsigned t = plain_number(data, record::temperature_pair, record::pair_nibbles);
    const unsigned p = plain_number(data, record::pressure_pair, record::pair_nibbles);

    *pressure = pair_pressure(p) / config->pressure_factor;
    *humidity_indoor = static_cast<int>(p / 10000);
    *humidity_outdoor = humidity_code(data, record::humidity_outdoor);
    *rain = plain_number(data, record::rain_count, record::count_nibbles) * rain_mm_per_count /
            config->rain_factor;

    const unsigned wind_count = plain_number(data, record::wind_count, record::count_nibbles);
    const double speed_ms = wind_count >= wind_count_cutoff ? 0.0 : wind_count / 10.0;
    *wind_direction = direction_degrees(nibble_at(data, record::wind_direction));

    const double indoor = pair_temperature(t % 1000);
    const double outdoor = pair_temperature(t / 1000);
    // Both formulas want Celsius and m/s, so they come before any unit setting.
    const double chill = windchill_index(outdoor, speed_ms);
    const double dew = dewpoint_magnus(outdoor, *humidity_outdoor);

    *temperature_indoor = temperature_in_unit(indoor, config->temperature_unit);
    *temperature_outdoor = temperature_in_unit(outdoor, config->temperature_unit);
    *windchill = temperature_in_unit(chill, config->temperature_unit);
    *dewpoint = temperature_in_unit(dew, config->temperature_unit);
    *wind_speed = speed_ms * config->wind_speed_factor;

    return (index + 1) % station_map::history_record_count;
}
