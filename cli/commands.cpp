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

// The error texts in history_arguments and the help of the history command spell the limits out as
// 174 and 175, so they have to change together with this constant.
constexpr int history_records = station_map::history_record_count;

// ---- Argument checks ------------------------------------------------------

bool no_arguments(int argc, const char *const *, command_arguments &, std::string &error) {
    // Has the full signature of a check although it looks only at the count, so that it can serve
    // as a template argument of with_json and as the last step of minmax_arguments.
    if (argc == 0) return true;
    error = "takes no arguments";
    return false;
}

// Takes a leading --confirm off the arguments.
void confirm_option(int &argc, const char *const *&argv, command_arguments &args) {
    // Both parameters are references, so the caller's view moves past the option. Only the first
    // position counts: in "history 0 --confirm" the option is left in place and is then refused as
    // a COUNT. Since with_json removes --json beforehand, "--json --confirm" and "--confirm
    // --json" both work.
    if (argc >= 1 && std::strcmp(argv[0], "--confirm") == 0) {
        args.confirm = true;
        --argc;
        ++argv;
    }
}

// Whatever is left after one leading --confirm is an error, a second --confirm included.
bool minmax_arguments(int argc, const char *const *argv, command_arguments &args,
                      std::string &error) {
    confirm_option(argc, argv, args);
    return no_arguments(argc, argv, args, error);
}

// The defaults, the whole log from record 0, are stored first and overwritten only by arguments
// that are given. FIRST and COUNT are checked separately and their sum is not limited, because the
// log is a ring: 170 with 10 is accepted although it runs past record 174. A COUNT of 0 is
// accepted too.
bool history_arguments(int argc, const char *const *argv, command_arguments &args,
                       std::string &error) {
    confirm_option(argc, argv, args);
    args.first = 0;
    args.count = history_records;
    if (argc > 2) {
        error = "takes at most two arguments, FIRST and COUNT";
        return false;
    }
    // The test of argc comes first so that argv[0] is not touched when no argument is left.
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
    // Collects the arguments other than --json in their order: "history 10 --json 5" leaves "10"
    // and "5" for the check. The array belongs to this call and is gone when it returns, so a
    // check must not keep the argv pointer it is given. Repeating --json does no harm.
    std::vector<const char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        // On refusal the reason is the one json_option_available leaves in `error`; nothing is
        // added here.
        if (!json_option_available(error)) return false;
        args.json = true;
    }
    // With nothing left, data() may be null, so a check used here has to test argc before it reads
    // argv[0].
    return check(static_cast<int>(rest.size()), rest.data(), args, error);
}

// Ties a word of the command line to the library function behind it. The int is the selector, the
// mask of which parts to restart.
struct named_record_reset {
    const char *name;
    int (*reset)(station_handle, int);
};

// Words are compared exactly, case included. They are repeated by hand in the help text of the
// reset command, so a new row needs a new word there. The name is a literal, which lets
// args.record keep the pointer until run_reset prints it.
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

// Read in both directions: reset_arguments turns the word into the mask and selector_name turns
// the mask back into the word. Each mask must therefore appear once, and the combined one must
// stay here because it is also the default.
const named_selector selectors[] = {
    {"min", reset_minimum},
    {"max", reset_maximum},
    {"both", reset_minimum | reset_maximum},
};

// The record is resolved before the part, so a wrong record is reported even when the part is
// wrong as well. On success record, record_reset and selector are all set, which is what run_reset
// relies on.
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
    // The loop reports a match only by setting this pointer, so it has to be null on entry for an
    // unknown name to be noticed.
    if (args.record_reset == nullptr) {
        error = std::string("unknown record '") + argv[0] + "'";
        return false;
    }
    // Set before the count is looked at, so "reset wind" alone restarts both parts.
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

// A type apart from named_record_reset because these functions take no selector; the maxima are
// counters of their own, such as "1h-max".
struct named_counter_reset {
    const char *name;
    int (*reset)(station_handle);
};

const named_counter_reset counter_resets[] = {
    {"1h", rain_1h_reset},         {"24h", rain_24h_reset},         {"total", rain_total_reset},
    {"1h-max", rain_1h_max_reset}, {"24h-max", rain_24h_max_reset},
};

// Unlike the reset command there is no default: a missing counter is an error, so no rain amount
// is set back by a bare "rain-reset".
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

// Each use of argv[0] is guarded by argc == 1, the choice of the error text included. The stored 1
// or 0 is handed to light() unchanged by run_light.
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
    // The values arrive as finished text, so records with decimals and whole-number humidities
    // share this layout. With the key "Ti" the lines are TiMin, TiMinTime, TiMax and TiMaxTime.
    const std::string prefix = key;
    print_line(out, (prefix + "Min").c_str(), minimum);
    print_line(out, (prefix + "MinTime").c_str(), format_time(time_min));
    print_line(out, (prefix + "Max").c_str(), maximum);
    print_line(out, (prefix + "MaxTime").c_str(), format_time(time_max));
}

void print_pair(std::FILE *out, const char *key, const minmax_pair &pair, int decimals) {
    // A record that is not present prints none of its lines, and the caller simply goes on to the
    // next one. The exit value of the run does not change.
    if (!named_unless_present(pair.present, key)) return;
    print_minmax(out, key, format_number(pair.minimum, decimals), pair.time_min,
                 format_number(pair.maximum, decimals), pair.time_max);
}

void print_humidity(std::FILE *out, const char *key, const humidity_record_values &record) {
    if (!named_unless_present(record.present, key)) return;
    // Unlike the other min/max records this one also carries the current value, printed under the
    // bare key. Humidity is a whole number, hence no count of decimals.
    print_line(out, key, std::to_string(record.current));
    print_minmax(out, key, std::to_string(record.minimum), record.time_min,
                 std::to_string(record.maximum), record.time_max);
}

void print_rain(std::FILE *out, const char *key, const rain_record_values &record) {
    if (!named_unless_present(record.present, key)) return;
    // Rain has a maximum but no minimum, so print_minmax does not fit and the lines are built
    // here.
    const std::string prefix = key;
    print_line(out, key, format_number(record.current, rain_decimals));
    print_line(out, (prefix + "Max").c_str(), format_number(record.maximum, rain_decimals));
    print_line(out, (prefix + "MaxTime").c_str(), format_time(record.time_max));
}

int run_minmax(const command_context &context) {
    // Built ahead of the JSON branch so that --confirm acts on both kinds of output.
    const read_options options{context.args.confirm};
    // This overload is given no configuration, which keeps the JSON in metric units whatever the
    // user has set. The text output below passes the configuration instead.
    if (context.args.json)
        return print_minmax_json(context.out, read_minmax_values(context.station, options));
    std::FILE *out = context.out;
    // Every record in the fewest bytes, read before the first line is printed.
    const minmax_values v = read_minmax_values(context.station, context.config, options);
    // The order of these calls is the order of the output lines.
    print_pair(out, "Ti", v.indoor_temperature, temperature_decimals);
    print_pair(out, "To", v.outdoor_temperature, temperature_decimals);
    print_pair(out, "DP", v.dewpoint, temperature_decimals);
    print_pair(out, "WC", v.windchill, temperature_decimals);
    print_humidity(out, "RHi", v.indoor_humidity);
    print_humidity(out, "RHo", v.outdoor_humidity);
    print_pair(out, "WS", v.wind_speed, wind_decimals);
    print_pair(out, "AP", v.pressure_abs, pressure_decimals);
    print_pair(out, "RP", v.pressure_rel, pressure_decimals);
    print_rain(out, "R1h", v.rain_1h);
    print_rain(out, "R24h", v.rain_24h);
    // The total has no extremes, only an amount and a starting time, so it is printed here under
    // its own presence flag.
    if (named_unless_present(v.rain_total_present, "Rtot")) {
        print_line(out, "Rtot", format_number(v.rain_total, rain_decimals));
        print_line(out, "RtotStart", format_time(v.rain_total_start));
    }
    return 0;
}

int run_wind(const command_context &context) {
    if (context.args.json) return print_wind_json(context.out, read_wind_values(context.station));
    station_handle handle = context.station;
    const config_record &config = context.config;
    std::FILE *out = context.out;
    // wind_all wants a place for this value, but the command does not print it.
    int direction_nibble = 0;
    double directions[6] = {};
    double speed = wind_all(handle, config.wind_speed_factor, &direction_nibble, directions);
    print_line(out, "WS", format_number(speed, wind_decimals));
    // DIR0 is the current direction and DIR1 to DIR5 are those before it. The degrees are printed
    // with the same number of decimals as the speed.
    for (int i = 0; i < 6; ++i) {
        const std::string key = "DIR" + std::to_string(i);
        print_line(out, key.c_str(), format_number(directions[i], wind_decimals));
    }
    return 0;
}

int run_history(const command_context &context) {
    const command_arguments &args = context.args;
    std::FILE *out = context.out;
    // The info block and the records in the fewest bytes, read before the
    // first line is printed.
    const config_record config = args.json ? metric_config() : context.config;
    // The same read serves both outputs; only the configuration differs, metric for JSON and the
    // user's own for text. It is passed by address, so it is held in a local variable that lasts
    // beyond the call.
    const history_log log =
        read_history_log(context.station, args.first, args.count, &config, {args.confirm});
    if (args.json) {
        // Only records that are present go into the document. Each keeps its own index, so if
        // record 4 is missing the list goes from 3 to 5 and the gap can be seen.
        std::vector<history_entry> records;
        for (const history_entry &entry : log.records)
            if (named_unless_present(entry.present,
                                     ("Record " + std::to_string(entry.index)).c_str()))
                records.push_back(entry);
        // A null pointer stands for an info block that is not present. Otherwise the pointer leads
        // into `log`, which lives until the function returns.
        return print_history_json(
            out, named_unless_present(log.info_present, "History") ? &log.info : nullptr, records);
    }
    // The records are printed even when the info block is missing; each part has its own presence
    // flag.
    if (named_unless_present(log.info_present, "History")) {
        print_line(out, "HistoryInterval", std::to_string(log.info.interval));
        print_line(out, "HistoryCountdown", std::to_string(log.info.countdown));
        print_line(out, "HistoryTime", format_time(log.info.time));
        print_line(out, "HistoryFirstByte", std::to_string(log.info.first_byte));
        print_line(out, "HistorySecondByte", std::to_string(log.info.second_byte));
    }
    for (const history_entry &entry : log.records) {
        // The key and the line use the index stored in the entry. Counting from 0 here would
        // mislabel a range that does not start at record 0 or that passes the end of the ring.
        const std::string key = "Record " + std::to_string(entry.index);
        if (named_unless_present(entry.present, key.c_str()))
            std::fprintf(out, "%s\n", history_record_line(entry.index, entry.values).c_str());
    }
    return 0;
}

int run_correction(const command_context &context) {
    // The JSON value is read in hPa by a separate function, so the configured pressure factor
    // plays no part in it.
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

// The reverse of the lookup in reset_arguments. That check stores only masks from the table, so
// "none" would appear only for a mask set elsewhere.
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
    // The function was chosen by reset_arguments, so this run needs a check that succeeded first.
    // "reset wind max" calls wind_reset with the maximum bit and then prints "wind max" under the
    // key Reset.
    args.record_reset(handle, args.selector);
    print_line(out, "Reset", std::string(args.record) + " " + selector_name(args.selector));
    return 0;
}

int run_rain_reset(const command_context &context) {
    station_handle handle = context.station;
    const command_arguments &args = context.args;
    std::FILE *out = context.out;
    // Function and name were stored together from one table row, so the printed name is that of
    // the counter that was reset.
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

// The fields are given by position, so their order must match command_entry. find_command compares
// the name, command_call joins it to the usage text, print_command_help prints the details and
// parse_command_line calls the check. The usage and help texts are written by hand and must be
// kept in step with what the check accepts.
const command_entry minmax_command = {
    "minmax",
    "[--json] [--confirm]",
    "every min/max record with its times, the rain maxima and the rain total",
    "Prints the lowest and highest indoor and outdoor temperature, dew point, wind\n"
    "chill, indoor and outdoor humidity, wind speed, absolute and relative\n"
    "pressure, each with the station time it was reached; the current and the\n"
    "highest one-hour and 24-hour rain; the rain total and the time it counts from.\n"
    "All in the fewest bytes the line allows. --json: one JSON object in metric\n"
    "units instead. --confirm: on a line that needs a retry, every read is read\n"
    "again until two agree; a record that never agrees is left out and named on\n"
    "standard error.\n",
    with_json<minmax_arguments>,
    true,
    run_minmax};
// Once --json is taken off, no_arguments refuses the rest, so --confirm is an error for this
// command.
const command_entry wind_command = {
    "wind",
    "[--json]",
    "the current wind speed and the six stored directions",
    "Prints the current wind speed (0.0 when the station holds no valid speed)\n"
    "and the current direction followed by the five before it, in degrees.\n"
    "--json: one JSON object in metric units instead.\n",
    with_json<no_arguments>,
    true,
    run_wind};
// The 13 seconds follow from the line speed: 3,129 bytes of 10 bits at 2400 baud take 31,290 /
// 2400, about 13.0 s.
const command_entry history_command = {
    "history",
    "[--json] [--confirm] [FIRST [COUNT]]",
    "the history log: its info block and records",
    "Prints the info block of the station's history log, then COUNT records\n"
    "(0 to 175, default 175) from index FIRST (0 to 174, default 0), one line per\n"
    "record. The log is a ring: after record 174 comes record 0. All of it is read\n"
    "in the fewest bytes the line allows (the whole log: 3,129 bytes, about 13 s).\n"
    "--json: one JSON document in metric units instead, the info block and one\n"
    "object a record. --confirm as for minmax.\n",
    with_json<history_arguments>,
    true,
    run_history};
const command_entry correction_command = {
    "correction",
    "[--json]",
    "the station's pressure correction",
    "Prints the pressure correction that the station keeps, in the configured\n"
    "pressure unit. --json: one JSON object, in hPa, instead.\n",
    with_json<no_arguments>,
    true,
    run_correction};
// The check is not wrapped in with_json, so "reset --json" fails as an unknown record.
const command_entry reset_command = {
    "reset",
    "RECORD [min|max|both]",
    "restart a min/max record from the current value",
    "Restarts the minimum, the maximum or both (the default) of RECORD from the\n"
    "current value and the station clock. RECORD is one of indoor-temperature,\n"
    "outdoor-temperature, dewpoint, windchill, indoor-humidity, outdoor-humidity,\n"
    "wind, pressure (the absolute and the relative record together). The wind\n"
    "reset waits for a valid wind reading, up to 200 seconds.\n",
    reset_arguments,
    true,
    run_reset};
// The five words stand in three places that must agree: this usage text, the error text in
// rain_reset_arguments and the counter_resets table.
const command_entry rain_reset_command = {
    "rain-reset",
    "1h|24h|total|1h-max|24h-max",
    "set a rain counter back",
    "1h and 24h set the one-hour or 24-hour rain to zero; total sets the rain\n"
    "total to zero and starts it at the station clock; 1h-max and 24h-max restart\n"
    "the highest one-hour or 24-hour rain from the current amount.\n",
    rain_reset_arguments,
    true,
    run_rain_reset};
const command_entry light_command = {"light",
                                     "on|off",
                                     "switch the station's light",
                                     "Sets or clears the station's light bit.\n",
                                     light_arguments,
                                     true,
                                     run_light};

} // namespace

// The entries above are local to this file, so code elsewhere reaches them through this table. A
// new command needs its own row here as well as its entry.
const command_entry *const station_commands[] = {
    &minmax_command, &wind_command,       &history_command, &correction_command,
    &reset_command,  &rain_reset_command, &light_command,
};

// Derived from the array, so adding a row needs no second change. It counts pointers, seven at
// present.
const int station_command_count =
    static_cast<int>(sizeof station_commands / sizeof station_commands[0]);

// The walk is not stopped at a match, so the test for null keeps the first entry when two share a
// name. The result points at the visited entry itself, not at a copy, and is null when no name
// matches exactly.
const command_entry *find_command(const char *name) {
    const command_entry *found = nullptr;
    for_each_command([&](const command_entry &entry) {
        if (found == nullptr && std::strcmp(name, entry.name) == 0) found = &entry;
    });
    return found;
}

// Accepts digits only: a sign, a space or a decimal point is refused, while leading zeros pass, so
// "007" gives 7. Both limits are included in the range. `value` is written only on success, so a
// default stored there beforehand survives a refused text.
bool parse_whole_number(const char *text, int low, int high, int &value) {
    // Nine digits stay within int; anything longer is out of every range here.
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 9) return false;
    long number = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Shifts the digits so far one place and adds the next: "174" goes through 1 and 17 to
        // 174.
        number = number * 10 + (text[i] - '0');
    }
    if (number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}
