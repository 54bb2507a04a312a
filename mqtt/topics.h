// The topics and ids of skytarn's MQTT messages, made from the
// configuration and the station name.
#pragma once

#include <string>

#include "settings/settings.h"

// `name` with every character outside A-Z, a-z, 0-9, '_' and '-' replaced by
// '_', one for one (a byte of a multi-byte character is one character here),
// so that it is safe as one level of a topic and inside an id.
std::string sanitized_name(const std::string &name);

// What the messages of one station are published under.
struct mqtt_topics {
    std::string state;            // TOPIC/state
    std::string discovery_prefix; // empty: no discovery messages
    std::string device_id;        // "skytarn_STATION", STATION sanitised
};

// The topics of `settings` for the station called `station`: TOPIC is
// MQTT_TOPIC, else "skytarn/STATION"; discovery is off when
// MQTT_DISCOVERY_PREFIX is "none".
mqtt_topics make_topics(const skytarn_settings &settings, const std::string &station);
