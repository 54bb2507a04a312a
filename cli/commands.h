// skytarn's commands: one table row each, with its usage, its argument
// check and the station operations it runs.
#pragma once

#include <cstdio>
#include <string>

#include "platform/serial_line.h"
#include "settings/settings.h"
#include "station/config.h"

// What a command's arguments came to, once checked.
struct command_arguments {
    // history: the first record and how many records to print.
    int first = 0;
    int count = 0;
    // reset: the record's name, its reset operation and the reset selector.
    const char *record = nullptr;
    int (*record_reset)(station_handle, int) = nullptr;
    int selector = 0;
    // rain-reset: the counter's name and its operation.
    const char *counter = nullptr;
    int (*counter_reset)(station_handle) = nullptr;
    // light: 1 on, 0 off.
    int light_on = 0;
    // --json: one JSON document on standard output instead of key lines.
    bool json = false;
    // upload: the service ("wu" or "cwop"); --dry-run: print, send nothing.
    std::string service;
    bool dry_run = false;
    // export: --since, --until (Unix seconds; 0 and the largest time when
    // not given) and --format ("csv" or "json").
    long long since = 0;
    long long until = 0;
    bool until_given = false;
    std::string format = "csv";
    // report: --output DIR.
    std::string output_dir;
};

// Exit status of a sink that failed: the reading was taken, but not all of
// it was kept or sent (it was spooled where the weather log is concerned).
constexpr int sink_failure_exit_status = 3;

// What a command runs with.
struct command_context {
    station_handle station; // null for a command that does not use the station
    const config_record &config;
    const skytarn_settings &settings;
    const command_arguments &args;
    std::FILE *out;
};

struct command_entry {
    const char *name;
    const char *usage;   // the arguments after the name, e.g. "RECORD [min|max|both]"
    const char *summary; // one line for the overview
    const char *details; // the command's own help, lines ending in '\n'
    // Checks the `argc` arguments after the command's name. Fills `args`, or
    // returns false with `error` naming what is wrong. Touches nothing else.
    bool (*parse)(int argc, const char *const *argv, command_arguments &args, std::string &error);
    // Whether the station is opened for the run (the export and the report
    // read only the weather log).
    bool uses_station;
    // Runs the command and prints its lines to `out`; returns the exit
    // status. A fatal end of the station link ends the process from inside.
    int (*run)(const command_context &context);
};

// The station's commands, in the order of the overview.
extern const command_entry *const station_commands[];
extern const int station_command_count;

// The commands of the sinks (the reading, the weather log, the uploads,
// MQTT, the report), after the station's in the overview. A build without
// their libraries has none.
extern const command_entry *const sink_commands[];
extern const int sink_command_count;

// Calls `visit` for every command, in the order of the overview.
template <typename Visit> void for_each_command(Visit visit) {
    for (int k = 0; k < station_command_count; ++k)
        visit(*station_commands[k]);
    for (int k = 0; k < sink_command_count; ++k)
        visit(*sink_commands[k]);
}

// The row named `name`, or null.
const command_entry *find_command(const char *name);

// A whole number of decimal digits only (no sign, no blanks) from `low` to
// `high`; false for anything else.
bool parse_whole_number(const char *text, int low, int high, int &value);
