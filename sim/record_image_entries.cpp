// Image entries for the station's stored records: the min/max records with
// their times, the rain maxima and the start of the rain total, the five
// further wind directions, the station clock and the pressure correction.
//
//   outdoor temperature min -3.1 at 2026-12-22 06:10
//   wind speed max 12.5 at 2026-12-21 15:20
//   relative pressure max 1024.8          # the pressure records share
//   pressure time max 2026-12-22 09:00     # one pair of times
//   rain total since 2026-01-01 00:00
//   wind directions 270 292.5 270 247.5 270
//   clock 2026-12-22 13:45
//   pressure correction 12.1
#include <cstdint>

#include "sim/station_image.h"
#include "sim/value_encoders.h"
#include "station/memory_map.h"

namespace {

using station_map::minmax_record;

using code_parser = bool (*)(const std::string &, std::uint8_t *, std::string &);

enum class extreme { minimum, maximum };

// "VALUE" or "VALUE at YYYY-MM-DD HH:MM": the value code of the record's
// minimum or maximum, and its timestamp code when a time is given. Without
// `timed` the record has no time of its own and only "VALUE" is taken.
template <const minmax_record &record, extreme which, int nibbles, code_parser parse,
          bool timed = true>
bool extreme_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    const bool with_time = timed && arguments.size() == 4 && arguments[1] == "at";
    if (!with_time && arguments.size() != 1) {
        error = timed ? "wants VALUE, or VALUE at YYYY-MM-DD HH:MM"
                      : "wants one VALUE (the time is set by 'pressure time min|max')";
        return false;
    }
    std::uint8_t code[nibbles];
    std::uint8_t stamp[timestamp_code_nibbles];
    if (!parse(arguments[0], code, error) ||
        (with_time && !image_timestamp(arguments[2], arguments[3], stamp, error)))
        return false;
    const bool minimum = which == extreme::minimum;
    put_nibbles(station, minimum ? record.minimum : record.maximum, code, nibbles);
    if (with_time)
        put_nibbles(station, minimum ? record.time_of_minimum : record.time_of_maximum, stamp,
                    timestamp_code_nibbles);
    return true;
}

bool image_wind_minmax(const std::string &word, std::uint8_t *code, std::string &error) {
    double speed = 0;
    if (!image_number(word, &speed, error)) return false;
    if (!encode_wind_minmax(speed, code)) {
        error = "'" + word + "' is not 0 to 182.04 m/s in steps of 1/360 (tenths are)";
        return false;
    }
    return true;
}

template <const minmax_record &record, extreme which>
constexpr auto temperature_extreme =
    extreme_entry<record, which, temperature_code_nibbles, image_temperature>;
template <const minmax_record &record, extreme which>
constexpr auto humidity_extreme =
    extreme_entry<record, which, humidity_code_nibbles, image_humidity>;
template <const minmax_record &record, extreme which>
constexpr auto wind_extreme =
    extreme_entry<record, which, wind_minmax_code_nibbles, image_wind_minmax>;
template <const minmax_record &record, extreme which>
constexpr auto pressure_extreme =
    extreme_entry<record, which, pressure_code_nibbles, image_pressure, false>;
template <const minmax_record &record>
constexpr auto rain_maximum =
    extreme_entry<record, extreme::maximum, rain_code_nibbles, image_rain>;

// The rain maxima as records without a minimum.
constexpr minmax_record rain_1h_record{-1, station_map::rain_1h_max, -1,
                                       station_map::rain_1h_max_time};
constexpr minmax_record rain_24h_record{-1, station_map::rain_24h_max, -1,
                                        station_map::rain_24h_max_time};

// "YYYY-MM-DD HH:MM": a timestamp code at `address`.
template <int address>
bool time_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    std::uint8_t stamp[timestamp_code_nibbles];
    if (!image_argument_count(arguments, 2, error) ||
        !image_timestamp(arguments[0], arguments[1], stamp, error))
        return false;
    put_nibbles(station, address, stamp, timestamp_code_nibbles);
    return true;
}

// "clock YYYY-MM-DD HH:MM". The clock's two nibbles outside the timestamp
// code (4 and 11) keep what they hold.
bool clock_entry(station_model &station, const image_arguments &arguments, std::string &error) {
    std::uint8_t stamp[timestamp_code_nibbles];
    if (!image_argument_count(arguments, 2, error) ||
        !image_timestamp(arguments[0], arguments[1], stamp, error))
        return false;
    for (int i = 0; i < timestamp_code_nibbles; ++i)
        station.set_nibble(station_map::clock + station_map::clock_timestamp_nibbles[i], stamp[i]);
    return true;
}

// "pressure correction HPA": the station keeps the correction plus 1000 hPa.
bool correction_entry(station_model &station, const image_arguments &arguments,
                      std::string &error) {
    double correction = 0;
    long long tenths = 0;
    std::uint8_t code[pressure_code_nibbles];
    if (!image_argument_count(arguments, 1, error) ||
        !image_number(arguments[0], &correction, error))
        return false;
    if (!fixed_point(correction, 1, &tenths) || !encode_pressure(tenths / 10.0 + 1000.0, code)) {
        error = "'" + arguments[0] + "' is not -1000.0 to 8999.9 with at most one decimal";
        return false;
    }
    put_nibbles(station, station_map::pressure_correction, code, pressure_code_nibbles);
    return true;
}

constexpr int further_directions = 5;

// "wind directions D1 D2 D3 D4 D5": the five direction nibbles after the
// current one, in degrees.
bool directions_entry(station_model &station, const image_arguments &arguments,
                      std::string &error) {
    int nibbles[further_directions];
    if (!image_argument_count(arguments, further_directions, error)) return false;
    for (int i = 0; i < further_directions; ++i)
        if (!image_direction(arguments[i], &nibbles[i], error)) return false;
    for (int i = 0; i < further_directions; ++i)
        station.set_nibble(station_map::wind + station_map::wind_layout::direction + 1 + i,
                           nibbles[i]);
    return true;
}

constexpr extreme lowest = extreme::minimum;
constexpr extreme highest = extreme::maximum;

constexpr char temperature_usage[] = "DEGREES_C [at YYYY-MM-DD HH:MM]";
constexpr char humidity_usage[] = "PERCENT [at YYYY-MM-DD HH:MM]";
constexpr char wind_usage[] = "M_PER_S [at YYYY-MM-DD HH:MM]";
constexpr char rain_usage[] = "MM [at YYYY-MM-DD HH:MM]";
constexpr char pressure_usage[] = "HPA";
constexpr char time_usage[] = "YYYY-MM-DD HH:MM";

using namespace station_map;

const image_entry records[] = {
    {"indoor temperature min", temperature_usage,
     temperature_extreme<temperature_indoor_record, lowest>},
    {"indoor temperature max", temperature_usage,
     temperature_extreme<temperature_indoor_record, highest>},
    {"outdoor temperature min", temperature_usage,
     temperature_extreme<temperature_outdoor_record, lowest>},
    {"outdoor temperature max", temperature_usage,
     temperature_extreme<temperature_outdoor_record, highest>},
    {"dewpoint min", temperature_usage, temperature_extreme<dewpoint_record, lowest>},
    {"dewpoint max", temperature_usage, temperature_extreme<dewpoint_record, highest>},
    {"windchill min", temperature_usage, temperature_extreme<windchill_record, lowest>},
    {"windchill max", temperature_usage, temperature_extreme<windchill_record, highest>},
    {"indoor humidity min", humidity_usage, humidity_extreme<humidity_indoor_record, lowest>},
    {"indoor humidity max", humidity_usage, humidity_extreme<humidity_indoor_record, highest>},
    {"outdoor humidity min", humidity_usage, humidity_extreme<humidity_outdoor_record, lowest>},
    {"outdoor humidity max", humidity_usage, humidity_extreme<humidity_outdoor_record, highest>},
    {"wind speed min", wind_usage, wind_extreme<wind_record, lowest>},
    {"wind speed max", wind_usage, wind_extreme<wind_record, highest>},
    {"absolute pressure min", pressure_usage, pressure_extreme<abs_pressure_record, lowest>},
    {"absolute pressure max", pressure_usage, pressure_extreme<abs_pressure_record, highest>},
    {"relative pressure min", pressure_usage, pressure_extreme<rel_pressure_record, lowest>},
    {"relative pressure max", pressure_usage, pressure_extreme<rel_pressure_record, highest>},
    {"pressure time min", time_usage, time_entry<rel_pressure_record.time_of_minimum>},
    {"pressure time max", time_usage, time_entry<rel_pressure_record.time_of_maximum>},
    {"rain 1h max", rain_usage, rain_maximum<rain_1h_record>},
    {"rain 24h max", rain_usage, rain_maximum<rain_24h_record>},
    {"rain total since", time_usage, time_entry<rain_total_start>},
    {"wind directions", "DEGREES DEGREES DEGREES DEGREES DEGREES", directions_entry},
    {"clock", time_usage, clock_entry},
    {"pressure correction", "HPA", correction_entry},
};

} // namespace

const image_entry_table record_entries = {records, sizeof records / sizeof records[0]};
