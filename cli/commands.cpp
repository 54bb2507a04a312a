// Each command is an argument check and a run: the checks never touch the
// station, so a command line that fails one changes nothing; the runs call
// the station library's operations and print what they return.
#include "cli/commands.h"

#include <cstring>
#include <vector>

#include "cli/format.h"
#include "cli/json_output.h"
#include "station/rwtarn.h"

namespace {

constexpr int history_records = station_map::history_record_count;

// ---- Argument checks ------------------------------------------------------

bool no_arguments(int argc, const char *const *, command_arguments &, std::string &error) {
    if (argc == 0) return true;
    error = "takes no arguments";
    return false;
}

bool history_arguments(int argc, const char *const *argv, command_arguments &args,
                       std::string &error) {
    args.first = 0;
    args.count = history_records;
    if (argc > 2) {
        error = "takes at most two arguments, FIRST and COUNT";
        return false;
    }
    if (argc >= 1 && !parse_whole_number(argv[0], 0, history_records - 1, args.first)) {
        error = std::string("FIRST must be a record index from 0 to 174, not '") + argv[0] + "'";
        return false;
    }
    if (argc == 2 && !parse_whole_number(argv[1], 0, history_records, args.count)) {
        error = std::string("COUNT must be a number from 0 to 175, not '") + argv[1] + "'";
        return false;
    }
    return true;
}

// Takes --json anywhere among the arguments, when the build has it, then
// checks the others with `check`.
template <bool (*check)(int, const char *const *, command_arguments &, std::string &)>
bool with_json(int argc, const char *const *argv, command_arguments &args, std::string &error) {
    std::vector<const char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        if (!json_option_available(error)) return false;
        args.json = true;
    }
    return check(static_cast<int>(rest.size()), rest.data(), args, error);
}

struct named_record_reset {
    const char *name;
    int (*reset)(station_handle, int);
};

const named_record_reset record_resets[] = {
    {"indoor-temperature", temperature_indoor_reset},
    {"outdoor-temperature", temperature_outdoor_reset},
    {"dewpoint", dewpoint_reset},
    {"windchill", windchill_reset},
    {"indoor-humidity", humidity_indoor_reset},
    {"outdoor-humidity", humidity_outdoor_reset},
    {"wind", wind_reset},
    {"pressure", pressure_reset},
};

struct named_selector {
    const char *name;
    int selector;
};

const named_selector selectors[] = {
    {"min", reset_minimum},
    {"max", reset_maximum},
    {"both", reset_minimum | reset_maximum},
};

bool reset_arguments(int argc, const char *const *argv, command_arguments &args,
                     std::string &error) {
    if (argc < 1 || argc > 2) {
        error =
            argc < 1 ? "needs a RECORD" : "takes at most two arguments, RECORD and min|max|both";
        return false;
    }
    for (const auto &entry : record_resets) {
        if (std::strcmp(argv[0], entry.name) == 0) {
            args.record = entry.name;
            args.record_reset = entry.reset;
        }
    }
    if (args.record_reset == nullptr) {
        error = std::string("unknown record '") + argv[0] + "'";
        return false;
    }
    args.selector = reset_minimum | reset_maximum;
    if (argc == 1) return true;
    for (const auto &entry : selectors) {
        if (std::strcmp(argv[1], entry.name) == 0) {
            args.selector = entry.selector;
            return true;
        }
    }
    error = std::string("the part to reset is min, max or both, not '") + argv[1] + "'";
    return false;
}

struct named_counter_reset {
    const char *name;
    int (*reset)(station_handle);
};

const named_counter_reset counter_resets[] = {
    {"1h", rain_1h_reset},         {"24h", rain_24h_reset},         {"total", rain_total_reset},
    {"1h-max", rain_1h_max_reset}, {"24h-max", rain_24h_max_reset},
};

bool rain_reset_arguments(int argc, const char *const *argv, command_arguments &args,
                          std::string &error) {
    if (argc != 1) {
        error = "needs exactly one of 1h, 24h, total, 1h-max, 24h-max";
        return false;
    }
    for (const auto &entry : counter_resets) {
        if (std::strcmp(argv[0], entry.name) == 0) {
            args.counter = entry.name;
            args.counter_reset = entry.reset;
            return true;
        }
    }
    error = std::string("unknown rain counter '") + argv[0] + "'";
    return false;
}

bool light_arguments(int argc, const char *const *argv, command_arguments &args,
                     std::string &error) {
    if (argc == 1 && std::strcmp(argv[0], "on") == 0) {
        args.light_on = 1;
        return true;
    }
    if (argc == 1 && std::strcmp(argv[0], "off") == 0) {
        args.light_on = 0;
        return true;
    }
    error = argc == 1 ? std::string("the light is switched on or off, not '") + argv[0] + "'"
                      : std::string("needs exactly one of on, off");
    return false;
}

// ---- Runs -----------------------------------------------------------------

// KeyMin, KeyMinTime, KeyMax, KeyMaxTime.
void print_minmax(std::FILE *out, const char *key, const std::string &minimum,
                  const timestamp_record &time_min, const std::string &maximum,
                  const timestamp_record &time_max) {
    const std::string prefix = key;
    print_line(out, (prefix + "Min").c_str(), minimum);
    print_line(out, (prefix + "MinTime").c_str(), format_time(time_min));
    print_line(out, (prefix + "Max").c_str(), maximum);
    print_line(out, (prefix + "MaxTime").c_str(), format_time(time_max));
}

// Readers of a pair of figures in a unit `Setting` of the configuration.
template <typename Setting>
using minmax_reader = void (*)(station_handle, Setting, double *, double *, timestamp_record *,
                               timestamp_record *);
using humidity_minmax_reader = int (*)(station_handle, int *, int *, timestamp_record *,
                                       timestamp_record *);
using rain_maximum_reader = double (*)(station_handle, double, double *, timestamp_record *);

template <typename Reader> struct keyed {
    const char *key;
    Reader read;
};

const keyed<minmax_reader<int>> temperature_records[] = {
    {"Ti", temperature_indoor_minmax},
    {"To", temperature_outdoor_minmax},
    {"DP", dewpoint_minmax},
    {"WC", windchill_minmax},
};
// wind_minmax as a reader of a pair; its result repeats the maximum.
void wind_minmax_pair(station_handle handle, double wind_speed_factor, double *minimum,
                      double *maximum, timestamp_record *time_min, timestamp_record *time_max) {
    wind_minmax(handle, wind_speed_factor, minimum, maximum, time_min, time_max);
}

const keyed<minmax_reader<double>> wind_records[] = {
    {"WS", wind_minmax_pair},
};
const keyed<minmax_reader<double>> pressure_records[] = {
    {"AP", abs_pressure_minmax},
    {"RP", rel_pressure_minmax},
};
const keyed<humidity_minmax_reader> humidity_records[] = {
    {"RHi", humidity_indoor_all},
    {"RHo", humidity_outdoor_all},
};
const keyed<rain_maximum_reader> rain_records[] = {
    {"R1h", rain_1h_all},
    {"R24h", rain_24h_all},
};

template <typename Setting, std::size_t count>
void print_minmax_records(std::FILE *out, station_handle handle,
                          const keyed<minmax_reader<Setting>> (&records)[count], Setting setting,
                          int decimals) {
    for (const auto &record : records) {
        double minimum = 0, maximum = 0;
        timestamp_record time_min{}, time_max{};
        record.read(handle, setting, &minimum, &maximum, &time_min, &time_max);
        print_minmax(out, record.key, format_number(minimum, decimals), time_min,
                     format_number(maximum, decimals), time_max);
    }
}

int run_minmax(const command_context &context) {
    if (context.args.json) return print_minmax_json(context.out, read_minmax_values(context.station));
    station_handle handle = context.station;
    const config_record &config = context.config;
    std::FILE *out = context.out;
    print_minmax_records(out, handle, temperature_records, config.temperature_unit,
                         temperature_decimals);
    timestamp_record time_min{}, time_max{};
    for (const auto &record : humidity_records) {
        int minimum = 0, maximum = 0;
        int current = record.read(handle, &minimum, &maximum, &time_min, &time_max);
        print_line(out, record.key, std::to_string(current));
        print_minmax(out, record.key, std::to_string(minimum), time_min, std::to_string(maximum),
                     time_max);
    }
    print_minmax_records(out, handle, wind_records, config.wind_speed_factor, wind_decimals);
    print_minmax_records(out, handle, pressure_records, config.pressure_factor, pressure_decimals);
    for (const auto &record : rain_records) {
        double maximum = 0;
        double current = record.read(handle, config.rain_factor, &maximum, &time_max);
        const std::string prefix = record.key;
        print_line(out, record.key, format_number(current, rain_decimals));
        print_line(out, (prefix + "Max").c_str(), format_number(maximum, rain_decimals));
        print_line(out, (prefix + "MaxTime").c_str(), format_time(time_max));
    }
    timestamp_record start{};
    double total = rain_total_all(handle, config.rain_factor, &start);
    print_line(out, "Rtot", format_number(total, rain_decimals));
    print_line(out, "RtotStart", format_time(start));
    return 0;
}

int run_wind(const command_context &context) {
    if (context.args.json) return print_wind_json(context.out, read_wind_values(context.station));
    station_handle handle = context.station;
    const config_record &config = context.config;
    std::FILE *out = context.out;
    int direction_nibble = 0;
    double directions[6] = {};
    double speed = wind_all(handle, config.wind_speed_factor, &direction_nibble, directions);
    print_line(out, "WS", format_number(speed, wind_decimals));
    for (int i = 0; i < 6; ++i) {
        const std::string key = "DIR" + std::to_string(i);
        print_line(out, key.c_str(), format_number(directions[i], wind_decimals));
    }
    return 0;
}

int run_history(const command_context &context) {
    if (context.args.json) {
        const history_info info = read_history_info_values(context.station);
        return print_history_json(
            context.out, info,
            read_history_entries(context.station, context.args.first, context.args.count));
    }
    station_handle handle = context.station;
    const config_record &config = context.config;
    const command_arguments &args = context.args;
    std::FILE *out = context.out;
    int interval = 0, countdown = 0, second_byte = 0;
    timestamp_record time{};
    int first_byte = read_history_info(handle, &interval, &countdown, &time, &second_byte);
    print_line(out, "HistoryInterval", std::to_string(interval));
    print_line(out, "HistoryCountdown", std::to_string(countdown));
    print_line(out, "HistoryTime", format_time(time));
    print_line(out, "HistoryFirstByte", std::to_string(first_byte));
    print_line(out, "HistorySecondByte", std::to_string(second_byte));
    int index = args.first;
    for (int i = 0; i < args.count; ++i) {
        history_values values{};
        int next = read_history_record(
            handle, index, &config, &values.temperature_indoor, &values.temperature_outdoor,
            &values.pressure, &values.humidity_indoor, &values.humidity_outdoor, &values.rain,
            &values.wind_speed, &values.wind_direction, &values.dewpoint, &values.windchill);
        std::fprintf(out, "%s\n", history_record_line(index, values).c_str());
        index = next;
    }
    return 0;
}

int run_correction(const command_context &context) {
    if (context.args.json)
        return print_correction_json(context.out, read_pressure_correction_hpa(context.station));
    station_handle handle = context.station;
    const config_record &config = context.config;
    std::FILE *out = context.out;
    print_line(
        out, "PressureCorrection",
        format_number(pressure_correction(handle, config.pressure_factor), pressure_decimals));
    return 0;
}

const char *selector_name(int selector) {
    for (const auto &entry : selectors) {
        if (entry.selector == selector) return entry.name;
    }
    return "none";
}

int run_reset(const command_context &context) {
    station_handle handle = context.station;
    const command_arguments &args = context.args;
    std::FILE *out = context.out;
    args.record_reset(handle, args.selector);
    print_line(out, "Reset", std::string(args.record) + " " + selector_name(args.selector));
    return 0;
}

int run_rain_reset(const command_context &context) {
    station_handle handle = context.station;
    const command_arguments &args = context.args;
    std::FILE *out = context.out;
    args.counter_reset(handle);
    print_line(out, "RainReset", args.counter);
    return 0;
}

int run_light(const command_context &context) {
    station_handle handle = context.station;
    const command_arguments &args = context.args;
    std::FILE *out = context.out;
    light(handle, args.light_on);
    print_line(out, "Light", args.light_on ? "on" : "off");
    return 0;
}

const command_entry minmax_command = {"minmax", "[--json]", "every min/max record with its times, the rain maxima and the rain total",
     "Prints the lowest and highest indoor and outdoor temperature, dew point, wind\n"
     "chill, indoor and outdoor humidity, wind speed, absolute and relative\n"
     "pressure, each with the station time it was reached; the current and the\n"
     "highest one-hour and 24-hour rain; the rain total and the time it counts from.\n"
     "--json: one JSON object in metric units instead.\n",
     with_json<no_arguments>, true, run_minmax};
const command_entry wind_command = {"wind", "[--json]", "the current wind speed and the six stored directions",
     "Prints the current wind speed (0.0 when the station holds no valid speed)\n"
     "and the current direction followed by the five before it, in degrees.\n"
     "--json: one JSON object in metric units instead.\n",
     with_json<no_arguments>, true, run_wind};
const command_entry history_command = {"history", "[--json] [FIRST [COUNT]]", "the history log: its info block and records",
     "Prints the info block of the station's history log, then COUNT records\n"
     "(0 to 175, default 175) from index FIRST (0 to 174, default 0), one line per\n"
     "record. The log is a ring: after record 174 comes record 0. --json: one JSON\n"
     "document in metric units instead, the info block and one object a record.\n",
     with_json<history_arguments>, true, run_history};
const command_entry correction_command = {"correction", "[--json]", "the station's pressure correction",
     "Prints the pressure correction that the station keeps, in the configured\n"
     "pressure unit. --json: one JSON object, in hPa, instead.\n",
     with_json<no_arguments>, true, run_correction};
const command_entry reset_command = {"reset", "RECORD [min|max|both]", "restart a min/max record from the current value",
     "Restarts the minimum, the maximum or both (the default) of RECORD from the\n"
     "current value and the station clock. RECORD is one of indoor-temperature,\n"
     "outdoor-temperature, dewpoint, windchill, indoor-humidity, outdoor-humidity,\n"
     "wind, pressure (the absolute and the relative record together). The wind\n"
     "reset waits for a valid wind reading, up to 200 seconds.\n",
     reset_arguments, true, run_reset};
const command_entry rain_reset_command = {"rain-reset", "1h|24h|total|1h-max|24h-max", "set a rain counter back",
     "1h and 24h set the one-hour or 24-hour rain to zero; total sets the rain\n"
     "total to zero and starts it at the station clock; 1h-max and 24h-max restart\n"
     "the highest one-hour or 24-hour rain from the current amount.\n",
     rain_reset_arguments, true, run_rain_reset};
const command_entry light_command = {"light", "on|off", "switch the station's light", "Sets or clears the station's light bit.\n",
     light_arguments, true, run_light};

} // namespace

const command_entry *const station_commands[] = {
    &minmax_command,
    &wind_command,
    &history_command,
    &correction_command,
    &reset_command,
    &rain_reset_command,
    &light_command,
};

const int station_command_count =
    static_cast<int>(sizeof station_commands / sizeof station_commands[0]);

const command_entry *find_command(const char *name) {
    const command_entry *found = nullptr;
    for_each_command([&](const command_entry &entry) {
        if (found == nullptr && std::strcmp(name, entry.name) == 0) found = &entry;
    });
    return found;
}

bool parse_whole_number(const char *text, int low, int high, int &value) {
    // Nine digits stay within int; anything longer is out of every range here.
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 9) return false;
    long number = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    if (number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}
