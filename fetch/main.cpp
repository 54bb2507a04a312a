// fetchtarn: one pass from the station's current readings to standard
// output and "Measurement Save.txt".
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fetch/batch_file.h"
#include "fetch/fetch_run.h"
#include "fetch/save_file.h"
#include "fetch/text_buffer.h"
#include "platform/wintarn.h"
#include "station/config.h"

namespace {

const char usage[] = "Usage: fetchtarn [CONFIG]\n"
                     "Reads the weather station named by SERIAL_DEVICE in the configuration and\n"
                     "prints its current readings under the date and time. Values no older than\n"
                     "UpdateSeconds are taken from \"Measurement Save.txt\" instead, which every\n"
                     "complete run rewrites. CONFIG is the configuration file; without it,\n"
                     "skytarn.conf, /usr/local/etc/skytarn.conf and /etc/skytarn.conf are tried.\n"
                     "Exit status: 0 after a complete run, 1 when the station link failed, 3 when\n"
                     "the readings were taken but not all kept (named on standard error).\n";

// Answers a user who asks instead of running against the serial port.
bool answered_a_question(const char *argument) {
    if (argument == nullptr) return false;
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

// Names on standard error what became of a batch file that was left alone;
// false when the run must end with readings_not_kept_status.
bool batch_file_reported(batch_step step) {
    switch (step) {
    case batch_step::kept_in_step:
        return true;
    case batch_step::foreign_link:
        std::fprintf(stderr, "fetchtarn: %s: a symbolic link of another user, left alone\n",
                     batch_file_name);
        return false;
    case batch_step::too_large:
        std::fprintf(stderr, "fetchtarn: %s: larger than %llu bytes, left alone\n", batch_file_name,
                     max_batch_file_size);
        return true;
    }
    return true;
}

// Prints the run's lines on standard output; false, named on standard
// error, when they did not all get out (a full disk under ">>readings.log",
// a closed pipe).
bool printed(const char *date_lines, const text_buffer &value_lines) {
    if (std::printf("%s%s", date_lines, value_lines.text) >= 0 && std::fflush(stdout) == 0 &&
        !std::ferror(stdout))
        return true;
    std::perror("fetchtarn: standard output");
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const char *config_path = argc > 1 ? argv[1] : nullptr;
    if (answered_a_question(config_path)) return 0;

    config_record config;
    get_configuration(&config, config_path);
    report_refused_values(config, "fetchtarn", stderr);
    // A device name cut to fit could name another device, which would then
    // be sent station commands: the run ends as a failed link instead.
    if (value_refused(config, "SERIAL_DEVICE")) return fatal_exit_status;

    saved_record saved;
    read_saved_data(&saved);

    station_handle station = open_weatherstation(config.serial_device);
    fetch_values values{};
    obtain_values(station, config, saved, &values);
    const batch_step batch = keep_batch_file_in_step(&saved);
    close_weatherstation(station);
    bool all_kept = batch_file_reported(batch);

    const std::time_t now = std::time(nullptr);
    text_buffer value_lines{};
    append_value_lines(value_lines, values);

    char now_lines[date_lines_size];
    format_date_lines(now_lines, data_time_format, now);
    all_kept = printed(now_lines, value_lines) && all_kept;

    // The save file is replaced even when standard output failed: it then
    // holds the only copy of the readings.
    const replace_result save =
        write_saved_data(saved.fresh ? saved.data_time : now, now, value_lines, saved.update_bat,
                         saved.update_seconds, saved.fetch_delay);
    if (!save.ok()) {
        std::fprintf(stderr, "fetchtarn: %s not replaced: %s\n", save_file_name,
                     describe(save).c_str());
        all_kept = false;
    }
    return all_kept ? 0 : readings_not_kept_status;
}
