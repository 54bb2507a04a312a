// skytarn now: one reading of the station, as value lines in the configured
// units or as the reading's JSON object.
#include "cli/sink_commands.h"

#include <cmath>
#include <cstring>

#include "cli/format.h"
#include "reading/acquire.h"
#include "reading/reading_json.h"
#include "station/value_codes.h"

namespace {

// Accepts --json, given once or repeated, and stops at the first other word, which it names in
// `error`. Without the option args.json keeps the value it came with.
bool now_arguments(int argc, const char *const *argv, command_arguments &args, std::string &error) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            args.json = true;
            continue;
        }
        error = std::string("unknown option '") + argv[i] + "'";
        return false;
    }
    return true;
}

const double not_a_number = std::nan("");

// Turns a missing value into NaN so that run_now can scale it without a branch: NaN multiplied or
// divided by a unit factor is still NaN.
template <typename Value> double or_nan(const std::optional<Value> &value) {
    return value ? static_cast<double>(*value) : not_a_number;
}

std::string temperature(const std::optional<double> &celsius, const config_record &config) {
    return format_number(temperature_in_unit(or_nan(celsius), config.temperature_unit),
                         temperature_decimals);
}

// An int has no NaN, so the missing case is spelled out here. Percent has no unit setting, and the
// number is printed whole.
std::string humidity(const std::optional<int> &percent) {
    return percent ? std::to_string(*percent) : "nan";
}

// An empty text stands for a word the reading lacks; printing it as it is would leave a line with
// a name and no value.
std::string word(const std::string &text) {
    return text.empty() ? "nan" : text;
}

// Reads the station once, before the output form is chosen. The JSON branch returns before the
// configuration is looked at, so the unit settings change only the value lines.
int run_now(const command_context &context) {
    const station_reading reading = read_station_reading(context.station);
    std::FILE *out = context.out;
    if (context.args.json) {
        std::fprintf(out, "%s\n", reading_to_json(reading).dump().c_str());
        return 0;
    }
    const config_record &config = context.config;
    print_line(out, "Time", utc_time_text(reading.time));
    print_line(out, "Ti", temperature(reading.indoor_temperature, config));
    print_line(out, "To", temperature(reading.outdoor_temperature, config));
    print_line(out, "DP", temperature(reading.dewpoint, config));
    print_line(out, "RHi", humidity(reading.indoor_humidity));
    print_line(out, "RHo", humidity(reading.outdoor_humidity));
    // The wind factor multiplies, while the rain and pressure factors below divide. Swapping the
    // two would still print plausible numbers.
    print_line(out, "WS",
               format_number(or_nan(reading.wind_speed) * config.wind_speed_factor, wind_decimals));
    print_line(out, "DIR0", format_number(or_nan(reading.wind_direction), wind_decimals));
    print_line(out, "WC", temperature(reading.windchill, config));
    // rain_factor is the number of millimetres in one configured unit: with 25.4, a reading of
    // 50.8 mm gives 50.8 / 25.4 = 2 inches.
    print_line(out, "R1h",
               format_number(or_nan(reading.rain_1h) / config.rain_factor, rain_decimals));
    print_line(out, "R24h",
               format_number(or_nan(reading.rain_24h) / config.rain_factor, rain_decimals));
    print_line(out, "Rtot",
               format_number(or_nan(reading.rain_total) / config.rain_factor, rain_decimals));
    print_line(out, "RP",
               format_number(or_nan(reading.relative_pressure) / config.pressure_factor,
                             pressure_decimals));
    print_line(out, "AP",
               format_number(or_nan(reading.absolute_pressure) / config.pressure_factor,
                             pressure_decimals));
    print_line(out, "Tendency", word(reading.tendency));
    print_line(out, "Forecast", word(reading.forecast));
    return 0;
}

} // namespace

// The `true` makes main open the station before the run; otherwise context.station would be null,
// and run_now reads through it.
const command_entry now_command = {
    "now",
    "[--json]",
    "one reading of the station's current values",
    "Reads every current value once and prints the host's time (UTC) and the\n"
    "value lines of fetchtarn, with AP (absolute pressure) after RP, in the\n"
    "configured units; 'nan' for a value the station does not hold. With --json,\n"
    "one JSON object on one line, always in metric units. Both print what the\n"
    "station said, within its plausibility limits or not.\n",
    now_arguments,
    true,
    run_now,
};
