/*
 * Derives topics and ids from the settings and the station name.
 */
#include "mqtt/topics.h"

namespace {

bool kept_in_names(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

std::string sanitized_name(const std::string &name) {
    std::string sanitized = name;
    // Works byte by byte: "Köln 1" in UTF-8 becomes "K__ln_1".
    for (char &c : sanitized) {
        if (!kept_in_names(c)) c = '_';
    }
    return sanitized;
}

mqtt_topics make_topics(const skytarn_settings &settings, const std::string &station) {
    const std::string name = sanitized_name(station);
    mqtt_topics topics;
    // Only the station name is sanitised; a configured topic is used as written, so it may have
    // several levels.
    const std::string base = settings.mqtt_topic.empty() ? "skytarn/" + name : settings.mqtt_topic;
    topics.state = base + "/state";
    if (settings.mqtt_discovery_prefix != "none")
        topics.discovery_prefix = settings.mqtt_discovery_prefix;
    topics.device_id = "skytarn_" + name;
    return topics;
}
