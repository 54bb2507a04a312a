// Home Assistant discovery: one retained config message per value of the
// reading, so that Home Assistant sets up the station's sensors by itself.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "mqtt/message.h"
#include "mqtt/topics.h"

// A value of the reading as Home Assistant sees it.
struct discovery_sensor {
    const char *key;          // the key in the reading's JSON object
    const char *object;       // the key without its unit: the topic's OBJECT
    const char *name;         // shown in Home Assistant
    const char *unit;         // null: a text value
    const char *device_class; // null: Home Assistant has none for it
    const char *state_class;  // null: a text value
};

// Every value of the reading but its time, in the order of its JSON object.
const std::vector<discovery_sensor> &discovery_sensors();

// The config object of `sensor`: name, unique_id (DEVICE_ID_OBJECT),
// state_topic, value_template, unit_of_measurement, device_class,
// state_class (the last three only where the sensor has them), expire_after
// (seconds; left out when 0) and the device block shared by all sensors.
nlohmann::ordered_json discovery_config(const discovery_sensor &sensor, const mqtt_topics &topics,
                                        const std::string &station, int expire_after);

// The config messages of every sensor, each on
// PREFIX/sensor/DEVICE_ID/OBJECT/config, retained; none when discovery is
// off (topics.discovery_prefix empty).
std::vector<mqtt_message> discovery_messages(const mqtt_topics &topics, const std::string &station,
                                             int expire_after);
