// skytarn's command line: skytarn [-c CONFIG] COMMAND [ARGS], checked whole
// before anything reaches the station.
#pragma once

#include <cstdio>
#include <string>

#include "cli/commands.h"

// Exit status of a command line that could not be used; nothing was sent
// to the station.
constexpr int usage_exit_status = 2;

struct cli_request {
    enum action_type {
        run,          // run `command` with `args`
        help,         // the overview
        command_help, // the usage of `command`
        version,      // "skytarn <version>"
        usage_error,  // `error` names what is wrong; `command` is set when known
    };
    action_type action = usage_error;
    const char *config_path = nullptr; // null: the configuration's search list
    const command_entry *command = nullptr;
    command_arguments args;
    std::string error;
};

// Reads argv[1] onwards. Options come before the command: "-c CONFIG",
// "--help" (or "-h") and "--version". "help" and "help COMMAND" ask for the
// overview or one command's usage, as does "--help" (or "-h") anywhere after
// a command's name. Pure: reads nothing but its arguments.
cli_request parse_command_line(int argc, const char *const *argv);

// The overview: usage, the commands, the options and the exit statuses.
void print_help(std::FILE *out);
// "usage: skytarn [-c CONFIG] NAME ARGS" and the command's own help.
void print_command_help(std::FILE *out, const command_entry &command);
// "skytarn: <error>" and the usage line of the command, or the general
// usage line and a pointer to --help.
void print_usage_error(std::FILE *out, const cli_request &request);
// "skytarn <version>".
void print_version(std::FILE *out);
