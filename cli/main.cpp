// skytarn: one station command per start. The whole command line is checked
// before the station is opened, so a usage error changes nothing on it.
#include <cstdio>
#include <cstdlib>

#include "cli/command_line.h"
#include "platform/wintarn.h"
#include "settings/settings.h"
#include "station/config.h"

namespace {

// Closes the station on every way out of the run that returns.
class open_station {
  public:
    explicit open_station(const char *device) : handle_(open_weatherstation(device)) {}
    ~open_station() { close_weatherstation(handle_); }
    open_station(const open_station &) = delete;
    open_station &operator=(const open_station &) = delete;
    station_handle handle() const { return handle_; }

  private:
    station_handle handle_;
};

} // namespace

int main(int argc, char **argv) {
    const cli_request request = parse_command_line(argc, argv);
    switch (request.action) {
    case cli_request::help:
        print_help(stdout);
        return EXIT_SUCCESS;
    case cli_request::command_help:
        print_command_help(stdout, *request.command);
        return EXIT_SUCCESS;
    case cli_request::version:
        print_version(stdout);
        return EXIT_SUCCESS;
    case cli_request::usage_error:
        print_usage_error(stderr, request);
        return usage_exit_status;
    case cli_request::run:
        break;
    }

    config_record config{};
    get_configuration(&config, request.config_path);
    report_refused_values(config, "skytarn", stderr);
    if (value_refused(config, "SERIAL_DEVICE")) return fatal_exit_status;
    // Any other value that does not fit is a configuration that cannot be
    // used: run on with its default, a reading would go to the default
    // database or an upload would be skipped as if not configured.
    if (config.num_refused > 0) return usage_exit_status;
    skytarn_settings settings;
    std::string error;
    if (!read_settings(request.config_path, settings, error)) {
        std::fprintf(stderr, "skytarn: %s\n", error.c_str());
        return usage_exit_status;
    }
    int status = EXIT_SUCCESS;
    if (request.command->uses_station) {
        open_station station(config.serial_device);
        status = request.command->run({station.handle(), config, settings, request.args, stdout});
    } else {
        status = request.command->run({nullptr, config, settings, request.args, stdout});
    }
    // A full disk or a closed pipe must not pass for a complete command.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("skytarn: standard output");
        return status == EXIT_SUCCESS ? fatal_exit_status : status;
    }
    return status;
}
