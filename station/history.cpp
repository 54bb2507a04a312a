// The history log packs a sample more tightly than the live memory, in the
// pair codes of value_codes.h. It stores no wind chill or dew point; they
// are worked out here from the outdoor values.
#include "station/history.h"

#include "station/memory_map.h"
#include "station/protocol.h"
#include "station/value_codes.h"
#include "station/weather_formulas.h"

namespace {

namespace record = station_map::history_record_layout;
namespace info = station_map::history_info_layout;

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

    double pressure_hpa = 0, indoor = 0, outdoor = 0;
    temperature_pair_code(data, record::temperature_pair, &indoor, &outdoor);
    pressure_pair_code(data, record::pressure_pair, &pressure_hpa, humidity_indoor);
    *pressure = pressure_hpa / config->pressure_factor;
    *humidity_outdoor = humidity_code(data, record::humidity_outdoor);
    *rain = rain_count_code(data, record::rain_count) / config->rain_factor;

    const unsigned wind_count = plain_number(data, record::wind_count, record::count_nibbles);
    const double speed_ms = wind_count_valid(wind_count, wind_low_byte::accepted)
                                ? wind_count_ms(wind_count)
                                : 0.0;
    *wind_direction = direction_degrees(nibble_at(data, record::wind_direction));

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
