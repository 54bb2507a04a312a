/*
 * Builds the list of sinks on the first call and returns that same list afterwards.
 */
#include "cli/log_sinks.h"

const std::vector<const log_sink *> &log_sinks() {
    static const std::vector<const log_sink *> sinks = {
        &mqtt_log_sink,
        &wu_log_sink,
        &cwop_log_sink,
        &report_log_sink,
    };
    return sinks;
}
