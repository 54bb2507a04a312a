#include "cli/log_sinks.h"

const std::vector<const log_sink *> &log_sinks() {
    static const std::vector<const log_sink *> sinks = {
        &report_log_sink,
    };
    return sinks;
}
