// skytarn's commands: one table row each, with its usage, its argument
// check and the station operations it runs.
#pragma once

#include <cstdio>
#include <string>

#include "platform/serial_line.h"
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
};

struct command_entry {
    const char *name;
    const char *usage;   // the arguments after the name, e.g. "RECORD [min|max|both]"
    const char *summary; // one line for the overview
    const char *details; // the command's own help, lines ending in '\n'
    // Checks the `argc` arguments after the command's name. Fills `args`, or
    // returns false with `error` naming what is wrong. Touches nothing else.
    bool (*parse)(int argc, const char *const *argv, command_arguments &args, std::string &error);
    // Runs the command on the open station and prints its lines to `out`.
    // A fatal end of the station link ends the process from inside.
    void (*run)(station_handle handle, const config_record &config, const command_arguments &args,
                std::FILE *out);
};

// The table, in the order of the overview.
extern const command_entry command_table[];
extern const int command_count;

// The row named `name`, or null.
const command_entry *find_command(const char *name);

// A whole number of decimal digits only (no sign, no blanks) from `low` to
// `high`; false for anything else.
bool parse_whole_number(const char *text, int low, int high, int &value);
