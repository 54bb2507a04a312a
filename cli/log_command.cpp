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
    if (argc == 0) return true;
    error = "takes no arguments";
    return false;
}

// Stores the spooled readings one at a time, each in its own transaction,
// after the database took `reading` but refused the batch: what it refuses
// now is set aside in the refused file, so that one reading the database
// will never take cannot hold back every later one. Returns how many were
// set aside; false with `error` when one could not be written there (the
// spool must then stay as it is).
bool store_one_by_one(reading_store &store, const std::string &station,
                      const std::vector<station_reading> &spooled, int &refused,
                      std::string &error) {
    refused = 0;
    for (const station_reading &one : spooled) {
        const store_result stored = store.store(station, {one});
        if (stored.ok) continue;
        ++refused;
        std::fprintf(stderr, "skytarn: a spooled reading was refused: %s\n",
                     stored.message.c_str());
        if (!append_to_spool(refused_file_name, one, error)) {
            error = "cannot keep a refused reading in " + std::string(refused_file_name) + ": " +
                    error + "; the spool is left as it was";
            return false;
        }
    }
    return true;
}

// Stores the spool's readings and `reading` in one transaction, then drops
// what was drained from the spool; the caller holds the spool's lock. False
// with `error` when `reading` was not stored; true with `error` set when it
// is stored but something else failed (the spool could not be emptied, or a
// spooled reading was refused and set aside).
//
// A batch that fails while `reading` alone stores holds a spooled reading
// the database refuses (a constraint, a trigger, a value out of its range):
// then each spooled reading is tried on its own and only the refused ones are
// set aside. Trying `reading` alone first keeps a database that is down or
// locked to one more attempt, instead of one per spooled line. A spooled
// reading that meets a passing fault in that moment is set aside too; it is
// kept in the refused file, not lost.
bool store_with_spool(reading_store &store, const std::string &station,
                      const station_reading &reading, std::string &error) {
    const spool_contents spool = read_spool(spool_file_name);
    if (!spool.left_alone.empty()) {
        const store_result alone = store.store(station, {reading});
        error = alone.ok ? std::string(spool_file_name) + " is left alone: " + spool.left_alone
                         : alone.message;
        return alone.ok;
    }
    if (spool.passed_over > 0)
        std::fprintf(stderr, "skytarn: %s: passed over %d line(s) that hold no reading\n",
                     spool_file_name, spool.passed_over);
    std::vector<station_reading> readings = spool.readings;
    readings.push_back(reading);
    store_result stored = store.store(station, readings);
    int refused = 0;
    if (!stored.ok) {
        if (spool.readings.empty() || !store.store(station, {reading}).ok) {
            error = stored.message;
            return false;
        }
        if (!store_one_by_one(store, station, spool.readings, refused, error)) return true;
    }
    if (spool.bytes > 0 && !drop_drained(spool_file_name, spool.bytes, error)) {
        error = "the spooled readings are stored, but " + error;
        return true;
    }
    if (refused > 0)
        error = std::to_string(refused) + " spooled reading(s) the database refused are kept in " +
                refused_file_name;
    return true;
}

// Appends `reading` to the spool, saying so.
void spool_reading(const station_reading &reading) {
    std::string spool_error;
    if (append_to_spool(spool_file_name, reading, spool_error))
        std::fprintf(stderr, "skytarn: it waits in %s for the next log\n", spool_file_name);
    else
        std::fprintf(stderr, "skytarn: the reading is lost: %s: %s\n", spool_file_name,
                     spool_error.c_str());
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
    // Held from reading the spool to emptying or appending to it: another
    // run's emptying would otherwise drop a line appended in between.
    std::string lock_error;
    file_lock spool_lock = lock_spool(spool_file_name, lock_error);
    if (!spool_lock.held()) {
        std::fprintf(stderr, "skytarn: the spool is left for the next run: %s\n",
                     lock_error.c_str());
        status = sink_failure_exit_status;
    }
    bool stored = false;
    if (store && spool_lock.held()) {
        stored = store_with_spool(*store, log_station_name(context.settings), kept, error);
        if (stored && !error.empty()) {
            std::fprintf(stderr, "skytarn: %s\n", error.c_str());
            status = sink_failure_exit_status;
        }
    } else if (store) {
        // The reading alone: storing it does not touch the spool.
        const store_result alone = store->store(log_station_name(context.settings), {kept});
        stored = alone.ok;
        error = alone.message;
    }
    if (!stored) {
        std::fprintf(stderr, "skytarn: the reading was not stored: %s\n", error.c_str());
        // Without the lock this append may meet the holder's emptying; it is
        // the only place left to keep the reading.
        spool_reading(kept);
        status = config_error ? usage_exit_status : sink_failure_exit_status;
    }
    spool_lock.release();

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
    "reading. A spooled reading that the database refuses while it takes the\n"
    "others is set aside in skytarn-spool-refused.jsonl. Prints nothing on\n"
    "standard output.\n",
    log_arguments,
    true,
    run_log,
};
