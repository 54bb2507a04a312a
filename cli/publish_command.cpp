// skytarn publish: one reading to the MQTT broker, with Home Assistant's
// discovery messages; and the same publication as a sink of skytarn log.
#include "cli/sink_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/format.h"
#include "cli/log_sinks.h"
#include "mqtt/publish_reading.h"
#include "mqtt/topics.h"
#include "reading/acquire.h"
#include "reading/limits.h"

namespace {

// Any word at all is refused, so a mistyped option ends as a usage error before the station is
// opened and nothing is published.
bool publish_arguments(int argc, const char *const *, command_arguments &, std::string &error) {
    if (argc == 0) return true;
    error = "takes no arguments";
    return false;
}

// Publishes `reading` (limits applied); names a failure on standard error.
bool publish_kept(const command_context &context, const station_reading &reading) {
    // Shared by the command and the log sink, so a broker failure reads the same from both. The
    // caller chooses what it means: an exit status in run_publish, false in mqtt_run.
    const mqtt_result result = publish_reading(context.settings, reading);
    if (!result.ok) {
        std::fprintf(stderr, "skytarn: MQTT: %s\n", result.error.c_str());
        return false;
    }
    return true;
}

int run_publish(const command_context &context) {
    const skytarn_settings &settings = context.settings;
    // Checked before the station is read: without a broker the reading would have nowhere to go.
    // It counts as a usage error, not as a failed sink.
    if (settings.mqtt_host.empty()) {
        std::fprintf(stderr,
                     "skytarn: publish needs MQTT_HOST, the broker, in the configuration\n");
        return usage_exit_status;
    }
    std::vector<std::string> broken;
    // A value that breaks its limit is dropped from the reading and described in `broken`. Those
    // lines are only warnings; the remaining values are still published.
    const station_reading reading =
        apply_limits(read_station_reading(context.station), settings.limits, broken);
    for (const std::string &line : broken)
        std::fprintf(stderr, "skytarn: %s\n", line.c_str());
    if (!publish_kept(context, reading)) return sink_failure_exit_status;
    // Reached only after a successful publication, so the printed topic is one that was published
    // to.
    print_line(context.out, "Published", make_topics(settings, station_name(settings)).state);
    return 0;
}

// The same test as in run_publish, but here an empty host only means that the sink is not set up,
// which is no error.
bool mqtt_configured(const command_context &context) {
    return !context.settings.mqtt_host.empty();
}

// Applies no limits of its own, because a sink is handed a reading that has been through them. The
// store is not needed.
bool mqtt_run(const command_context &context, const station_reading &reading, reading_store *) {
    return publish_kept(context, reading);
}

} // namespace

const log_sink mqtt_log_sink = {"mqtt", mqtt_configured, mqtt_run};

const command_entry publish_command = {
    "publish",
    "",
    "one reading to the MQTT broker, announced to Home Assistant",
    "Reads every current value once, applies the plausibility limits (a value\n"
    "outside its limit is named on standard error and sent as null) and publishes\n"
    "the reading's JSON object, as 'now --json' prints it, retained at QoS 1 to\n"
    "MQTT_TOPIC/state (default skytarn/STATION/state) on the broker of MQTT_HOST.\n"
    "Unless MQTT_DISCOVERY_PREFIX is 'none', a retained Home Assistant discovery\n"
    "message per value goes first. Waits for the broker to acknowledge every\n"
    "message, 10 seconds at most in all; a failure exits with status 3.\n",
    publish_arguments,
    true,
    run_publish,
};
