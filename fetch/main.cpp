// fetchtarn: one pass from the station's current readings to standard
// output and "Measurement Save.txt".
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fetch/fetch_run.h"
#include "fetch/save_file.h"
#include "fetch/text_buffer.h"
#include "platform/wintarn.h"
#include "station/config.h"

namespace {

const char usage[] =
    "Usage: fetchtarn [CONFIG]\n"
    "Reads the weather station named by SERIAL_DEVICE in the configuration and\n"
    "prints its current readings under the date and time. Values no older than\n"
    "UpdateSeconds are taken from \"Measurement Save.txt\" instead, which every\n"
    "complete run rewrites. CONFIG is the configuration file; without it,\n"
    "skytarn.conf, /usr/local/etc/skytarn.conf and /etc/skytarn.conf are tried.\n"
    "Exit status: 0 after a complete run, 1 when the station link failed.\n";

// Answers a user who asks instead of running against the serial port.
bool answered_a_question(const char *argument) {
    if (argument == nullptr)
        return false;
    if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
        std::fputs(usage, stdout);
        return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
        std::puts("fetchtarn " SKYTARN_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const char *config_path = argc > 1 ? argv[1] : nullptr;
    if (answered_a_question(config_path))
        return 0;

    config_record config;
    get_configuration(&config, config_path);

    saved_record saved;
    read_saved_data(&saved);

    station_handle station = open_weatherstation(config.serial_device);
    fetch_values values{};
    obtain_values(station, config, saved, &values);
    keep_batch_file_in_step(&saved);
    close_weatherstation(station);

    const std::time_t now = std::time(nullptr);
    text_buffer value_lines{};
    append_value_lines(value_lines, values);

    char now_lines[date_lines_size];
    format_date_lines(now_lines, data_time_format, now);
    std::printf("%s%s", now_lines, value_lines.text);
    std::fflush(stdout);

    write_saved_data(saved.fresh ? saved.data_time : now, now, value_lines, saved.update_bat,
                     saved.update_seconds, saved.fetch_delay);
    return 0;
}
