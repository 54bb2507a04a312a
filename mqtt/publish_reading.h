// One reading to the MQTT broker of the configuration: the discovery
// messages, then the state, each retained at QoS 1 and acknowledged.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "mqtt/message.h"
#include "mqtt/mqtt_client.h"
#include "reading/reading.h"
#include "settings/settings.h"

// The whole publication (connection, messages, acknowledgements) ends
// within this time.
constexpr std::chrono::seconds mqtt_time_limit{10};

// The broker of MQTT_HOST, MQTT_PORT, MQTT_USERNAME, MQTT_PASSWORD and
// MQTT_CA_FILE.
mqtt_broker broker_of(const skytarn_settings &settings);

// The messages of `reading` (limits already applied) for the station called
// `station`: one discovery message per sensor unless discovery is off,
// then the reading's JSON object on TOPIC/state, all retained.
std::vector<mqtt_message> reading_messages(const skytarn_settings &settings,
                                           const std::string &station,
                                           const station_reading &reading);

// Publishes reading_messages for station_name(settings) within
// mqtt_time_limit.
mqtt_result publish_reading(const skytarn_settings &settings, const station_reading &reading);
