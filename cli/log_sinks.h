// What `skytarn log` does with the reading after storing it: each sink that
// the configuration sets up (an upload, MQTT, the report) gets the same
// reading in turn, and one that fails does not stop the others.
#pragma once

#include <vector>

#include "cli/commands.h"
#include "reading/reading.h"

class reading_store;

struct log_sink {
    const char *name;
    // Whether the configuration sets this sink up.
    bool (*configured)(const command_context &context);
    // Hands `reading` (limits applied: a limit-breaking value is missing) to
    // the sink. `store` is the open weather log, or null when it could not
    // be reached. Returns false after naming the failure on standard error.
    bool (*run)(const command_context &context, const station_reading &reading,
                reading_store *store);
};

// MQTT: the reading to the broker of MQTT_HOST (cli/publish_command.cpp).
extern const log_sink mqtt_log_sink;
extern const log_sink wu_log_sink;   // cli/upload_command.cpp
extern const log_sink cwop_log_sink; // cli/upload_command.cpp
// The weather page, rewritten when REPORT_DIR is set (report_log_sink.cpp).
extern const log_sink report_log_sink;

// The sinks, in the order they run.
const std::vector<const log_sink *> &log_sinks();
