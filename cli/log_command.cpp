// skytarn log: one reading, its limits applied, stored as one row of the
// weather log (after whatever the spool holds); a reading that cannot be
// stored goes to the spool. Then each sink the configuration sets up.
#include "cli/sink_commands.h"

#include <memory>

#include "cli/command_line.h"
#include "cli/log_sinks.h"
#include "reading/acquire.h"
#include "reading/limits.h"
#include "store/log_station.h"
#include "store/reading_spool.h"
#include "store/reading_store.h"

namespace {

bool log_arguments(int argc, const char *const *, command_arguments &, std::string &error) {
    if (argc == 0)
        return true;
    error = "takes no arguments";
    return false;
}

// Stores the spool's readings and `reading` in one transaction, then drops
// what was drained from the spool. False with `error` when nothing was
// stored; true with `error` set when the rows are stored but the spool could
// not be emptied (its readings are stored again, once, by the next run).
bool store_with_spool(reading_store &store, const std::string &station,
                      const station_reading &reading, std::string &error) {
    const spool_contents spool = read_spool(spool_file_name);
    if (spool.passed_over > 0)
        std::fprintf(stderr, "skytarn: %s: passed over %d line(s) that hold no reading\n",
                     spool_file_name, spool.passed_over);
    std::vector<station_reading> readings = spool.readings;
    readings.push_back(reading);
    const store_result stored = store.store(station, readings);
    if (!stored.ok) {
        error = stored.message;
        return false;
    }
    if (spool.bytes > 0 && !drop_drained(spool_file_name, spool.bytes, error))
        error = "the spooled readings are stored, but " + error;
    return true;
}

int run_log(const command_context &context) {
    const station_reading reading = read_station_reading(context.station);
    std::vector<std::string> broken;
    const station_reading kept = apply_limits(reading, context.settings.limits, broken);
    for (const std::string &line : broken)
        std::fprintf(stderr, "skytarn: %s: kept as missing\n", line.c_str());

    int status = 0;
    std::string error;
    bool config_error = false;
    std::unique_ptr<reading_store> store =
        open_reading_store(context.settings, context.config, error, config_error);
    bool stored = false;
    if (store) {
        stored = store_with_spool(*store, log_station_name(context.settings), kept, error);
        if (stored && !error.empty()) {
            std::fprintf(stderr, "skytarn: %s\n", error.c_str());
            status = sink_failure_exit_status;
        }
    }
    if (!stored) {
        std::fprintf(stderr, "skytarn: the reading was not stored: %s\n", error.c_str());
        std::string spool_error;
        if (append_to_spool(spool_file_name, kept, spool_error))
            std::fprintf(stderr, "skytarn: it waits in %s for the next log\n", spool_file_name);
        else
            std::fprintf(stderr, "skytarn: the reading is lost: %s: %s\n", spool_file_name,
                         spool_error.c_str());
        status = config_error ? usage_exit_status : sink_failure_exit_status;
    }

    for (const log_sink *sink : log_sinks()) {
        if (sink->configured(context) && !sink->run(context, kept, store.get()) && status == 0)
            status = sink_failure_exit_status;
    }
    return status;
}

} // namespace

const command_entry log_command = {
    "log",
    "",
    "one reading stored in the weather log, then the configured sinks",
    "Reads every current value once, keeps a value outside its LIMIT_<NAME> as\n"
    "missing (named on standard error), and stores the reading as one row of\n"
    "the weather log that DATABASE names (sqlite, postgresql or mysql). Readings\n"
    "waiting in skytarn-spool.jsonl are stored first. A reading that cannot be\n"
    "stored is appended to skytarn-spool.jsonl in the working folder and the\n"
    "exit status is 3. Then each sink the configuration sets up gets the\n"
    "reading. Prints nothing on standard output.\n",
    log_arguments,
    true,
    run_log,
};
