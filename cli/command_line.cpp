/*
 * Turns argv into a cli_request in one pass from left to right and writes the help, error and
 * version texts. Options are consumed first; the word after them is either "help" or a name for
 * find_command, and that command's own parse function checks the rest. The first problem found
 * ends the pass with a usage_error, and the action becomes run only once every check has passed.
 * The caller then picks a print function by the action, and the usage lines for a single command
 * are all built by command_call.
 */
#include "cli/command_line.h"

#include <cstring>

namespace {

bool is_help_option(const char *argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// "NAME ARGS", as the command is called.
std::string command_call(const command_entry &command) {
    std::string call = command.name;
    // A command with empty usage text gets no trailing space; "light" with "on|off" becomes "light
    // on|off".
    if (command.usage[0] != '\0') call = call + " " + command.usage;
    return call;
}

// Starts from a new request, so a -c path or arguments gathered before the error are dropped.
// Leaving `command` null makes print_usage_error show the general usage line.
cli_request failure(std::string error, const command_entry *command = nullptr) {
    cli_request request;
    request.action = cli_request::usage_error;
    request.error = std::move(error);
    request.command = command;
    return request;
}

// "help" or "help COMMAND", starting after the word "help".
cli_request help_request(int argc, const char *const *argv, cli_request request) {
    // Here argc counts only the words after "help": "skytarn help wind" arrives with argc 1 and
    // argv[0] "wind". The request comes in by value and keeps its -c path.
    if (argc == 0) {
        request.action = cli_request::help;
        return request;
    }
    if (argc > 1) return failure("help takes at most one command name");
    request.command = find_command(argv[0]);
    if (request.command == nullptr) {
        return failure(std::string("unknown command '") + argv[0] + "'");
    }
    request.action = cli_request::command_help;
    return request;
}

} // namespace

cli_request parse_command_line(int argc, const char *const *argv) {
    cli_request request;
    int i = 1;
    // An empty argument does not start with '-', so it ends the options and is looked up as a
    // command name.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char *option = argv[i];
        if (is_help_option(option)) {
            request.action = cli_request::help;
            return request;
        }
        if (std::strcmp(option, "--version") == 0) {
            request.action = cli_request::version;
            return request;
        }
        if (std::strcmp(option, "-c") != 0) {
            return failure(std::string("unknown option '") + option + "'");
        }
        if (request.config_path != nullptr) return failure("-c given more than once");
        if (i + 1 >= argc) return failure("-c needs the path of a configuration file");
        // The next word is taken as the path even when it starts with '-'. The pointer refers to
        // argv itself, so argv must outlive the request.
        request.config_path = argv[++i];
    }
    if (i >= argc) return failure("no command given");
    if (std::strcmp(argv[i], "help") == 0) return help_request(argc - i - 1, argv + i + 1, request);

    request.command = find_command(argv[i]);
    if (request.command == nullptr) {
        return failure(std::string("unknown command '") + argv[i] + "'");
    }
    const int first_argument = i + 1;
    // Help is looked for before the arguments are checked, so "reset nonsense --help" shows the
    // usage instead of an error.
    for (int k = first_argument; k < argc; ++k) {
        if (is_help_option(argv[k])) {
            request.action = cli_request::command_help;
            return request;
        }
    }
    std::string error;
    // For "skytarn wind --json" first_argument is 2, so parse sees a count of 1 and "--json" as
    // its argv[0].
    if (!request.command->parse(argc - first_argument, argv + first_argument, request.args,
                                error)) {
        return failure(std::string(request.command->name) + ": " + error, request.command);
    }
    request.action = cli_request::run;
    return request;
}

void print_help(std::FILE *out) {
    std::fprintf(out, "usage: skytarn [-c CONFIG] COMMAND [ARGS]\n\n"
                      "Reads and resets the weather station's records, history log and\n"
                      "settings, in the units of the configuration file; where the build\n"
                      "has them, keeps its readings in a weather log and publishes them.\n\n"
                      "Commands:\n");
    // Walks the same commands that find_command searches, so a listed name is also one that can be
    // called.
    for_each_command([out](const command_entry &command) {
        std::fprintf(out, "  %s\n      %s\n", command_call(command).c_str(), command.summary);
    });
    std::fprintf(out, "\nOptions:\n"
                      "  -c CONFIG      the configuration file; when it does not open, or without\n"
                      "                 -c: skytarn.conf, /usr/local/etc/skytarn.conf,\n"
                      "                 /etc/skytarn.conf, else the defaults\n"
                      "  -h, --help     this overview; 'skytarn help COMMAND' or\n"
                      "                 'skytarn COMMAND --help' for one command\n"
                      "  --version      the version\n\n"
                      "Exit status: 0 when the command completed, 1 when the station link failed,\n"
                      "2 for a command line or configuration that cannot be used (nothing is sent\n"
                      "to the station), 3 when a sink failed (the reading was taken, but not all\n"
                      "of it was kept or sent).\n");
}

void print_command_help(std::FILE *out, const command_entry &command) {
    std::fprintf(out, "usage: skytarn [-c CONFIG] %s\n\n%s", command_call(command).c_str(),
                 command.details);
}

void print_usage_error(std::FILE *out, const cli_request &request) {
    std::fprintf(out, "skytarn: %s\n", request.error.c_str());
    // The command is set only when its own argument check failed; an unknown name or option leaves
    // it null.
    if (request.command != nullptr) {
        std::fprintf(out, "usage: skytarn [-c CONFIG] %s\n",
                     command_call(*request.command).c_str());
    } else {
        std::fprintf(out, "usage: skytarn [-c CONFIG] COMMAND [ARGS]\n"
                          "'skytarn --help' lists the commands.\n");
    }
}

void print_version(std::FILE *out) {
    std::fprintf(out, "skytarn %s\n", SKYTARN_VERSION);
}
