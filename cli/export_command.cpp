// skytarn export: the stored rows of this station in time order, as CSV or
// as one JSON object a line, written as they are read.
#include "cli/sink_commands.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "cli/command_line.h"
#include "cli/time_argument.h"
#include "reading/reading_json.h"
#include "store/log_station.h"
#include "store/reading_columns.h"
#include "store/reading_store.h"

namespace {

// Each turn of the loop takes two entries, a name and its value. An option given twice is accepted
// and the later value stands. On a false return args may already hold the earlier pairs.
bool export_arguments(int argc, const char *const *argv, command_arguments &args,
                      std::string &error) {
    args.since = 0;
    // The field's own default is 0, which as an excluded upper end would shut out every row from
    // 1970 on. The largest value stands for no end at all.
    args.until = std::numeric_limits<long long>::max();
    args.until_given = false;
    args.format = "csv";
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (option != "--since" && option != "--until" && option != "--format") {
            error = "unknown option '" + option + "'";
            return false;
        }
        // Tested before ++i below, so argv is not read past its last entry. Whatever follows a
        // name is taken as its value: '--format --since' fails as a bad format, not as a missing
        // value.
        if (i + 1 == argc) {
            error = option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--format") {
            if (value != "csv" && value != "json") {
                error = "--format is csv or json, not '" + value + "'";
                return false;
            }
            args.format = value;
            continue;
        }
        const std::optional<std::time_t> time = parse_time_argument(value);
        if (!time) {
            error = option + " takes YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS] or the same with Z, not '" +
                    value + "'";
            return false;
        }
        if (option == "--since") {
            args.since = static_cast<long long>(*time);
        } else {
            args.until = static_cast<long long>(*time);
            args.until_given = true;
        }
    }
    return true;
}

// ---- CSV ------------------------------------------------------------------

void append_integer(std::string &line, long long value) {
    // A long long needs at most 20 characters, sign included, so to_chars cannot run out of room.
    // It writes no terminating zero, hence the append by range.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
}

// `value` with exactly `places` decimals (1 or 2), the station's figure.
void append_fixed(std::string &line, double value, int places) {
    const long long scale = places == 2 ? 100 : 10;
    // Rounding happens once, on the scaled number, so a carry reaches the integer part: 9.96 with
    // one place becomes 100 units, printed as 10.0. The caller has to keep out NaN and infinities,
    // for which llround gives no usable result.
    long long units = std::llround(value * static_cast<double>(scale));
    // The sign goes out first because the division would lose it: -0.5 with one place is -5 units,
    // and -5 / 10 is 0. Testing the rounded units also keeps -0.04 from printing as -0.0, since it
    // comes to 0 units.
    if (units < 0) {
        line += '-';
        units = -units;
    }
    append_integer(line, units / scale);
    line += '.';
    const long long fraction = units % scale;
    // 5.07 has 507 units and a remainder of 7; without the padding it would read 5.7. With one
    // place the remainder is a single digit and needs none.
    if (places == 2 && fraction < 10) line += '0';
    append_integer(line, fraction);
}

// The comma goes in even without a value, so a missing or non-finite figure leaves an empty field
// and the later columns stay in place.
void append_number(std::string &line, const std::optional<double> &value, int places) {
    line += ',';
    if (value && std::isfinite(*value)) append_fixed(line, *value, places);
}

void append_whole(std::string &line, const std::optional<int> &value) {
    line += ',';
    if (value) append_integer(line, *value);
}

// A field as CSV has it: quoted, with its quotes doubled, when it holds a
// comma, a quote or a line end.
std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Replaces what line held with one complete row. station has to come from csv_field already, since
// it is copied as it is. The header takes its names from reading_column_names, so the order of the
// fields here has to match that list.
void append_csv_row(std::string &line, const std::string &station, const station_reading &r) {
    line = station;
    line += ',';
    line += utc_time_text(r.time);
    append_number(line, r.indoor_temperature, 2);
    append_number(line, r.outdoor_temperature, 2);
    append_number(line, r.dewpoint, 2);
    append_number(line, r.windchill, 2);
    append_whole(line, r.indoor_humidity);
    append_whole(line, r.outdoor_humidity);
    append_number(line, r.wind_speed, 1);
    append_number(line, r.wind_direction, 1);
    append_number(line, r.rain_1h, 2);
    append_number(line, r.rain_24h, 2);
    append_number(line, r.rain_total, 2);
    append_number(line, r.relative_pressure, 1);
    append_number(line, r.absolute_pressure, 1);
    line += ',';
    line += csv_field(r.tendency);
    line += ',';
    line += csv_field(r.forecast);
    line += '\n';
}

void print_csv_header(std::FILE *out) {
    std::string header;
    for (const char *name : reading_column_names)
        header += std::string(header.empty() ? "" : ",") + name;
    std::fprintf(out, "%s\n", header.c_str());
}

int run_export(const command_context &context) {
    const bool csv = context.args.format == "csv";
    // A log that was never written is an empty one, said on standard error
    // (a mistyped SQLITE_FILE shows), and it is not created here.
    if (weather_log_missing(context.settings)) {
        std::fprintf(stderr, "skytarn: no weather log at %s: nothing is stored yet\n",
                     context.settings.sqlite_file.c_str());
        // CSV still gets its column names, with no rows under them; JSON lines have no header, so
        // that output stays empty.
        if (csv) print_csv_header(context.out);
        return 0;
    }
    std::string error;
    bool config_error = false;
    std::unique_ptr<reading_store> store =
        open_reading_store(context.settings, context.config, error, config_error);
    if (!store) {
        std::fprintf(stderr, "skytarn: %s\n", error.c_str());
        return config_error ? usage_exit_status : sink_failure_exit_status;
    }
    std::FILE *out = context.out;
    const std::string station = log_station_name(context.settings);
    const std::string station_field = csv_field(station);
    if (csv) print_csv_header(out);
    std::string line;
    const store_result result = store->for_each(
        station, static_cast<std::time_t>(context.args.since),
        static_cast<std::time_t>(context.args.until), [&](const station_reading &reading) {
            if (csv)
                append_csv_row(line, station_field, reading);
            else
                line = reading_to_json(reading).dump() + "\n";
            // A closed pipe or a full disk ends the export; main reports it.
            return std::fwrite(line.data(), 1, line.size(), out) == line.size();
        });
    // Rows are written as they arrive, so after a failure part way the output already holds the
    // rows before it; the status marks it as incomplete.
    if (!result.ok) {
        std::fprintf(stderr, "skytarn: %s\n", result.message.c_str());
        return sink_failure_exit_status;
    }
    return 0;
}

} // namespace

// The false is uses_station: the run never touches context.station, which is null for such a
// command.
const command_entry export_command = {
    "export",
    "[--since TIME] [--until TIME] [--format csv|json]",
    "the weather log's rows of this station, as CSV or JSON lines",
    "Prints the stored readings of this station in time order: --since includes\n"
    "its time, --until excludes its. TIME is YYYY-MM-DD (that day's local\n"
    "midnight), YYYY-MM-DDTHH:MM[:SS] (local time) or either of the last two\n"
    "with Z (UTC). CSV (the default): a header of the column names, time as\n"
    "YYYY-MM-DDTHH:MM:SSZ, an empty field for a missing value. JSON: one object\n"
    "a line with the keys of 'now --json'. Without an SQLite file at SQLITE_FILE\n"
    "the log is empty (said on standard error) and no file is made. Does not\n"
    "open the station.\n",
    export_arguments,
    false,
    run_export,
};
