// One MQTT message as skytarn publishes it: always QoS 1.
#pragma once

#include <string>

struct mqtt_message {
    std::string topic;
    std::string payload;
    bool retain = true;
};
