// skytarn upload wu|cwop [--dry-run]: one reading of the station, sent to
// Weather Underground or as a CWOP report; and the same two uploads as sinks
// that skytarn log runs after storing.
#include "cli/log_sinks.h"
#include "cli/sink_commands.h"

#include <cstring>
#include <memory>

#include "cli/command_line.h"
#include "platform/wintarn.h"
#include "reading/acquire.h"
#include "reading/limits.h"
#include "station/key_value.h"
#include "store/log_station.h"
#include "store/reading_store.h"
#include "upload/cwop_packet.h"
#include "upload/cwop_state.h"
#include "upload/daily_rain.h"
#include "upload/wu_request.h"
#include "upload/wu_send.h"

namespace {

// The option and the service may come in either order. The first word without a leading dash must
// be the service; once that is set, another such word falls through to the last branch, so "wu
// cwop" is refused at "cwop" as unexpected.
bool upload_arguments(int argc, const char *const *argv, command_arguments &args,
                      std::string &error) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dry-run") == 0) {
            args.dry_run = true;
        } else if (argv[i][0] != '-' && args.service.empty()) {
            if (std::strcmp(argv[i], "wu") != 0 && std::strcmp(argv[i], "cwop") != 0) {
                error = std::string("SERVICE must be wu or cwop, not '") + argv[i] + "'";
                return false;
            }
            args.service = argv[i];
        } else {
            error = std::string("unexpected argument '") + argv[i] + "'";
            return false;
        }
    }
    // Catches an empty command line and a lone --dry-run, neither of which fails inside the loop.
    // After this check run_upload can rely on the service being wu or cwop.
    if (args.service.empty()) {
        error = "needs a SERVICE, wu or cwop";
        return false;
    }
    return true;
}

void print_error(const char *service, const std::string &message) {
    std::fprintf(stderr, "skytarn: %s: %s\n", service, message.c_str());
}

// The rain since local midnight from the weather log, when it holds a base
// for it; a log that cannot be read is named and leaves the value out.
std::optional<double> daily_rain(const command_context &context, const station_reading &reading,
                                 reading_store *log, const char *service) {
    // No message here: when opening the log failed, open_log has already named the reason, and a
    // log that was never written is no error.
    if (log == nullptr) return std::nullopt;
    std::string error;
    // An empty result has two meanings. With `error` set the log could not be read, which is
    // reported; without it the log just has no base for the day, and the value is left out
    // silently.
    const std::optional<double> rain =
        rain_since_midnight(*log, log_station_name(context.settings), reading, error);
    if (!error.empty())
        print_error(service, "weather log: " + error + "; rain since midnight left out");
    return rain;
}

// These names are for messages only; the command line uses the short words wu and cwop.
constexpr const char *wu_service = "Weather Underground";
constexpr const char *cwop_service = "CWOP";

// Returns an exit status that the command passes on and wu_sink reduces to true or false. The
// settings are checked first, for a dry run too, so a dry run also shows whether the configuration
// is complete.
int upload_to_wu(const command_context &context, const station_reading &reading,
                 reading_store *log) {
    const std::string password = context.config.weather_underground_password;
    const std::string &url = context.settings.weather_underground_url;
    const std::string &ca_file = context.settings.weather_underground_ca_file;
    if (password.empty()) {
        print_error(wu_service, "WEATHER_UNDERGROUND_PASSWORD (the station key) is not set");
        return usage_exit_status;
    }
    if (!is_wu_url(url)) {
        print_error(wu_service, "WEATHER_UNDERGROUND_URL must start with https:// or http://");
        return usage_exit_status;
    }
    // Trying the file here reports a wrong path as a configuration error that names the setting,
    // not as a failed transfer. An empty setting skips the test.
    if (!ca_file.empty() && !open_for_reading(ca_file.c_str())) {
        print_error(wu_service, "WEATHER_UNDERGROUND_CA_FILE " + ca_file + " does not open");
        return usage_exit_status;
    }
    // The rain is looked up before the dry-run branch, so the printed request carries the same
    // values as one that is sent.
    const std::vector<wu_parameter> parameters =
        wu_parameters(reading, daily_rain(context, reading, log, wu_service),
                      context.config.weather_underground_id, password);
    if (context.args.dry_run) {
        // The last argument hides the password in the printed URL. The call below passes false,
        // because the service needs the real one.
        std::fprintf(context.out, "%s\n", wu_url(url, parameters, true).c_str());
        return 0;
    }
    const wu_outcome outcome = wu_send(wu_url(url, parameters, false), ca_file, password);
    if (!outcome.ok) {
        print_error(wu_service, outcome.message);
        return sink_failure_exit_status;
    }
    return 0;
}

// The identifier that stands in the configuration until the user sets one.
constexpr const char *placeholder_cwop_id = "CW0000";

// Checks the settings first, then the waiting time, and only then builds the packet. The order
// matters for the result: a wrong setting is reported even when it is too early to send.
int upload_to_cwop(const command_context &context, const station_reading &reading,
                   reading_store *log) {
    const config_record &config = context.config;
    const std::string id = config.citizen_weather_id;
    // The placeholder is refused like an empty identifier, since a report under it would not
    // belong to the user's station.
    if (id.empty() || id == placeholder_cwop_id) {
        print_error(cwop_service, "CITIZEN_WEATHER_ID is not set (it is the placeholder " +
                                      std::string(placeholder_cwop_id) + ")");
        return usage_exit_status;
    }
    // The position is in degrees and minutes, not decimal degrees: 5230.50N means 52 degrees and
    // 30.50 minutes north, which is about 52.508 degrees.
    if (!is_cwop_latitude(config.citizen_weather_latitude)) {
        print_error(cwop_service, "CITIZEN_WEATHER_LATITUDE must read ddmm.hhN or ddmm.hhS, not '" +
                                      std::string(config.citizen_weather_latitude) + "'");
        return usage_exit_status;
    }
    if (!is_cwop_longitude(config.citizen_weather_longitude)) {
        print_error(cwop_service,
                    "CITIZEN_WEATHER_LONGITUDE must read dddmm.hhE or dddmm.hhW, not '" +
                        std::string(config.citizen_weather_longitude) + "'");
        return usage_exit_status;
    }
    // Without a recorded time there is nothing to wait for and the packet may go. A dry run
    // ignores the interval because it sends nothing.
    const std::optional<std::time_t> last = read_last_sent(cwop_state_file);
    if (!context.args.dry_run && last && within_interval(*last, reading.time)) {
        print_error(cwop_service, "a packet went out less than five minutes ago; nothing sent");
        // Too early is not a failure: status 0 lets a log run that comes every minute succeed
        // between packets. With a packet at 12:00 and a reading at 12:03, only 180 of the 300
        // seconds have passed, so the run stops here.
        return 0;
    }
    const cwop_packet packet =
        make_cwop_packet(id, config.citizen_weather_latitude, config.citizen_weather_longitude,
                         reading, daily_rain(context, reading, log, cwop_service));
    // Values that do not fit the packet are only named; the packet still goes out.
    for (const std::string &line : packet.not_fitting)
        print_error(cwop_service, line);
    if (context.args.dry_run) {
        std::fprintf(context.out, "%s\n", packet.text.c_str());
        return 0;
    }
    // The time is recorded only after a server took the packet, so a failed attempt does not start
    // the five-minute wait and the next run may try again.
    if (citizen_weather_send(&config, packet.text.c_str()) != 0) {
        print_error(cwop_service, "no APRS-IS server took the packet");
        return sink_failure_exit_status;
    }
    // Stores the reading's own time, the same clock that the interval check compares with on the
    // next run.
    const replace_result recorded = record_last_sent(cwop_state_file, reading.time);
    if (!recorded.ok()) {
        print_error(cwop_service, std::string("packet sent, but ") + cwop_state_file +
                                      " could not be written: " + describe(recorded));
        // Counts as a failure although the packet went out: without the new time, the next run
        // cannot tell that it comes too early.
        return sink_failure_exit_status;
    }
    return 0;
}

// The weather log for the day's rain, or null when there is none to read.
std::unique_ptr<reading_store> open_log(const command_context &context, const char *service) {
    // A log that was never written holds no day: it is not created here.
    if (context.settings.database == "sqlite" &&
        !open_for_reading(context.settings.sqlite_file.c_str()))
        return nullptr;
    std::string error;
    bool config_error = false;
    std::unique_ptr<reading_store> log =
        open_reading_store(context.settings, context.config, error, config_error);
    // A log that does not open costs only the rain value; the caller gets null and the upload goes
    // on.
    if (!log) print_error(service, "weather log: " + error + "; rain since midnight left out");
    return log;
}

// The arguments have been checked, so a service other than wu can only be cwop.
int run_upload(const command_context &context) {
    const bool wu = context.args.service == "wu";
    std::vector<std::string> broken;
    // The command applies the limits itself, while the sinks below receive a reading that has
    // already been through them. A value outside its limit is named and left out, and the rest is
    // still sent.
    const station_reading reading =
        apply_limits(read_station_reading(context.station), context.settings.limits, broken);
    for (const std::string &line : broken)
        std::fprintf(stderr, "skytarn: %s\n", line.c_str());
    // The log is owned here and lent to the upload as a plain pointer, so it has to live until the
    // upload returns. In the sinks the store belongs to the caller instead.
    const std::unique_ptr<reading_store> log = open_log(context, wu ? wu_service : cwop_service);
    return wu ? upload_to_wu(context, reading, log.get())
              : upload_to_cwop(context, reading, log.get());
}

// Looks at the password alone. With a password set and a bad URL the sink still runs, and
// upload_to_wu names the wrong setting instead of the upload being skipped without a word.
bool wu_configured(const command_context &context) {
    return context.config.weather_underground_password[0] != '\0';
}

// The identifier still being the placeholder is what marks CWOP as not set up.
bool cwop_configured(const command_context &context) {
    return std::strcmp(context.config.citizen_weather_id, placeholder_cwop_id) != 0;
}

// Any status but 0 becomes false, whether a setting was wrong or the service refused; upload_to_wu
// has already printed the reason.
bool wu_sink(const command_context &context, const station_reading &reading, reading_store *store) {
    return upload_to_wu(context, reading, store) == 0;
}

// A packet held back by the five-minute interval returns 0 and so counts as success here.
bool cwop_sink(const command_context &context, const station_reading &reading,
               reading_store *store) {
    return upload_to_cwop(context, reading, store) == 0;
}

} // namespace

// The `true` has main open the station for a dry run as well, since run_upload takes a real
// reading in both cases.
const command_entry upload_command = {
    "upload",
    "wu|cwop [--dry-run]",
    "send one reading to Weather Underground or CWOP",
    "Reads the station once and sends the reading, within its plausibility\n"
    "limits, to one service:\n"
    "  wu    Weather Underground: an HTTPS GET of WEATHER_UNDERGROUND_URL with\n"
    "        WEATHER_UNDERGROUND_ID and WEATHER_UNDERGROUND_PASSWORD (the station\n"
    "        key); done when the service answers 'success'.\n"
    "  cwop  a CWOP weather report under CITIZEN_WEATHER_ID at\n"
    "        CITIZEN_WEATHER_LATITUDE (ddmm.hhN) and CITIZEN_WEATHER_LONGITUDE\n"
    "        (dddmm.hhE), to the first APRS-IS server that takes it. No more than\n"
    "        one packet in five minutes: a run sooner sends nothing\n"
    "        (skytarn-cwop.state in the working folder keeps the last one's time).\n"
    "The rain since local midnight comes from the weather log when it holds\n"
    "the day's start; else it is left out. With --dry-run, prints the request\n"
    "(the password as ****) or the packet and sends nothing. Exit status 3 when\n"
    "the service did not take the reading.\n",
    upload_arguments,
    true,
    run_upload,
};

// Both sinks go through the same upload functions as the command, so a change to a check or a
// message there affects `skytarn log` too.
const log_sink wu_log_sink = {"Weather Underground", wu_configured, wu_sink};
const log_sink cwop_log_sink = {"CWOP", cwop_configured, cwop_sink};
