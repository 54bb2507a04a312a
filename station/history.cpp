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

// The info block out of its 20 nibbles.
static void decode_history_info(const unsigned char *data, history_info_values *values) {
    values->interval =
        static_cast<int>(plain_number(data, info::interval, info::count_nibbles)) + 1;
    values->countdown =
        static_cast<int>(plain_number(data, info::countdown, info::count_nibbles)) + 1;
    timestamp_code(data, info::time, &values->time);
    values->second_byte = byte_at(data, info::second_byte);
    values->first_byte = byte_at(data, info::first_byte);
}

int read_history_info(station_handle handle, int *interval, int *countdown, timestamp_record *time,
                      int *second_byte) {
    unsigned char data[station_map::history_info_bytes];
    station_read(handle, station_map::history_info, station_map::history_info_bytes, data);
    history_info_values values{};
    decode_history_info(data, &values);
    *interval = values.interval;
    *countdown = values.countdown;
    *time = values.time;
    *second_byte = values.second_byte;
    return values.first_byte;
}

// A record out of its 19 nibbles, in the units of `config`.
static void decode_history_record(const unsigned char *data, const config_record *config,
                                  history_record_values *values) {
    double pressure_hpa = 0, indoor = 0, outdoor = 0;
    temperature_pair_code(data, record::temperature_pair, &indoor, &outdoor);
    pressure_pair_code(data, record::pressure_pair, &pressure_hpa, &values->humidity_indoor);
    values->pressure = pressure_hpa / config->pressure_factor;
    values->humidity_outdoor = humidity_code(data, record::humidity_outdoor);
    values->rain = rain_count_code(data, record::rain_count) / config->rain_factor;

    const unsigned wind_count = plain_number(data, record::wind_count, record::count_nibbles);
    const double speed_ms =
        wind_count_valid(wind_count, wind_low_byte::accepted) ? wind_count_ms(wind_count) : 0.0;
    values->wind_direction = direction_degrees(nibble_at(data, record::wind_direction));

    // Both formulas want Celsius and m/s, so they come before any unit setting.
    const double chill = windchill_index(outdoor, speed_ms);
    const double dew = dewpoint_magnus(outdoor, values->humidity_outdoor);

    values->temperature_indoor = temperature_in_unit(indoor, config->temperature_unit);
    values->temperature_outdoor = temperature_in_unit(outdoor, config->temperature_unit);
    values->windchill = temperature_in_unit(chill, config->temperature_unit);
    values->dewpoint = temperature_in_unit(dew, config->temperature_unit);
    values->wind_speed = speed_ms * config->wind_speed_factor;
}

int read_history_record(station_handle handle, int index, const config_record *config,
                        double *temperature_indoor, double *temperature_outdoor, double *pressure,
                        int *humidity_indoor, int *humidity_outdoor, double *rain,
                        double *wind_speed, double *wind_direction, double *dewpoint,
                        double *windchill) {
    // Ten bytes bring the record's 19 nibbles and the first of the next one.
    unsigned char data[station_map::history_record_bytes];
    station_read(handle, station_map::history_record_address(index),
                 station_map::history_record_bytes, data);
    history_record_values v{};
    decode_history_record(data, config, &v);
    *temperature_indoor = v.temperature_indoor;
    *temperature_outdoor = v.temperature_outdoor;
    *pressure = v.pressure;
    *humidity_indoor = v.humidity_indoor;
    *humidity_outdoor = v.humidity_outdoor;
    *rain = v.rain;
    *wind_speed = v.wind_speed;
    *wind_direction = v.wind_direction;
    *dewpoint = v.dewpoint;
    *windchill = v.windchill;
    return (index + 1) % station_map::history_record_count;
}

namespace {

constexpr nibble_range info_range{station_map::history_info, 2 * station_map::history_info_bytes};

// A record's own 19 nibbles: the twentieth that its single read brings is
// the next record's and decodes to nothing.
nibble_range record_range(int index) {
    return {station_map::history_record_address(index), station_map::history_record_nibbles};
}

} // namespace

std::vector<nibble_range> history_log_ranges(int first, int count) {
    std::vector<nibble_range> ranges{info_range};
    for (int i = 0; i < count; ++i)
        ranges.push_back(record_range((first + i) % station_map::history_record_count));
    return ranges;
}

history_log read_history_log(station_handle handle, int first, int count,
                             const config_record *config, const read_options &options) {
    const fetched_nibbles fetched = read_ranges(handle, history_log_ranges(first, count), options);
    history_log log{};
    unsigned char data[station_map::history_info_bytes];
    static_assert(station_map::history_record_nibbles <= 2 * station_map::history_info_bytes);
    log.info_present = fetched.has(info_range);
    fetched.bytes_of(info_range, data);
    decode_history_info(data, &log.info);
    for (int i = 0; i < count; ++i) {
        const int index = (first + i) % station_map::history_record_count;
        history_entry entry{index, fetched.has(record_range(index)), {}};
        fetched.bytes_of(record_range(index), data);
        decode_history_record(data, config, &entry.values);
        log.records.push_back(entry);
    }
    return log;
}
