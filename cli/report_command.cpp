// skytarn report: the weather page, made from the weather log.
#include "cli/sink_commands.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "cli/command_line.h"
#include "report/make_report.h"
#include "store/log_station.h"
#include "store/reading_store.h"

namespace {

// The default folder is set before the loop, so --output replaces it, and the last one wins when
// it is repeated. An empty folder is refused: joined with "/index.html" in run_report, it would
// name a path at the root of the file system.
bool report_arguments(int argc, const char *const *argv, command_arguments &args,
                      std::string &error) {
    args.output_dir = "report";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--output") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = "--output needs a folder";
                return false;
            }
            // The increment consumes the folder, so the loop does not take it for an option. With
            // "--output out", i goes from 0 to 1 here and then to 2, which ends the loop.
            args.output_dir = argv[++i];
            continue;
        }
        error = std::string("unknown option '") + argv[i] + "'";
        return false;
    }
    return true;
}

// The log of an SQLite file that was never written: it holds no reading,
// and reading it must not create the file.
class empty_log : public reading_store {
  public:
    // Fails instead of ignoring the readings, so that a caller cannot believe they were kept.
    store_result store(const std::string &, const std::vector<station_reading> &) override {
        return store_result::failure("the weather log is not open for storing");
    }
    // Succeeds without calling the function once, so a missing log looks like one with no readings
    // and not like a read error.
    store_result for_each(const std::string &, std::time_t, std::time_t,
                          const std::function<bool(const station_reading &)> &) override {
        return store_result::success();
    }
};

int run_report(const command_context &context) {
    std::string error;
    bool config_error = false;
    // The check for a missing file must come before the opening, which is skipped in that case.
    // Only the opening can leave `store` null, so `error` and `config_error` are meaningful in the
    // branch below.
    const std::unique_ptr<reading_store> store =
        weather_log_missing(context.settings)
            ? std::make_unique<empty_log>()
            : open_reading_store(context.settings, context.config, error, config_error);
    if (!store) {
        std::fprintf(stderr, "skytarn: the weather log: %s\n", error.c_str());
        // Separates a log that is configured wrongly from one that failed to open, so a script can
        // tell them apart by the exit status.
        return config_error ? usage_exit_status : sink_failure_exit_status;
    }
    const std::string &folder = context.args.output_dir;
    const store_result made = make_report(*store, log_station_name(context.settings),
                                          context.config, std::time(nullptr), folder);
    if (!made.ok) {
        std::fprintf(stderr, "skytarn: report: %s\n", made.message.c_str());
        return sink_failure_exit_status;
    }
    // The path goes to the command's output only once the page is made; failures go to standard
    // error.
    std::fprintf(context.out, "%s/index.html\n", folder.c_str());
    return 0;
}

} // namespace

// The `false` keeps main from opening the station: the page comes from the log alone.
// context.station is therefore null, and run_report must not use it.
const command_entry report_command = {
    "report",
    "[--output DIR]",
    "the weather page: the log's last day and week as plots",
    "Writes DIR/index.html (default report/index.html) from the weather log, with\n"
    "Chart.js beside it as chart.min.js: the latest reading, today's lows and\n"
    "highs with their times, and plots of the last 24 hours and the last 7 days\n"
    "(temperatures, humidity, pressure, wind, rain per hour and per day), in the\n"
    "configured units and local time. Each file is replaced in one step. Open the\n"
    "file in a browser or serve the folder with any static web server; the page\n"
    "needs nothing from the network. Prints the page's path. With REPORT_DIR set,\n"
    "'skytarn log' rewrites the page there after storing.\n",
    report_arguments,
    false,
    run_report,
};
