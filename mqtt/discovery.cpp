/*
 * Turns a fixed table of sensors into the config messages that announce a station to Home
 * Assistant. discovery_messages walks the table, has discovery_config build each sensor's JSON and
 * gives the text a topic of its own. Topic, unique_id and state_topic come from the same
 * mqtt_topics, so they agree with one another. The sensors share one state message, from which
 * each picks its value by a template.
 */
#include "mqtt/discovery.h"

namespace {

using json = nlohmann::ordered_json;

// The UTF-8 degree sign: Home Assistant's units of temperature and angle.
#define DEGREE "\xC2\xB0"

} // namespace

const std::vector<discovery_sensor> &discovery_sensors() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The keys must match the names in the reading's JSON object, because the value
    // templates look them up there.
    static const std::vector<discovery_sensor> sensors = {
        {"indoor_temperature_C", "indoor_temperature", "Indoor temperature", DEGREE "C",
         "temperature", "measurement"},
        {"outdoor_temperature_C", "outdoor_temperature", "Outdoor temperature", DEGREE "C",
         "temperature", "measurement"},
        {"dewpoint_C", "dewpoint", "Dew point", DEGREE "C", "temperature", "measurement"},
        {"windchill_C", "windchill", "Wind chill", DEGREE "C", "temperature", "measurement"},
        {"indoor_humidity", "indoor_humidity", "Indoor humidity", "%", "humidity", "measurement"},
        {"outdoor_humidity", "outdoor_humidity", "Outdoor humidity", "%", "humidity",
         "measurement"},
        {"wind_speed_m_s", "wind_speed", "Wind speed", "m/s", "wind_speed", "measurement"},
        {"wind_dir_deg", "wind_dir", "Wind direction", DEGREE, nullptr, "measurement"},
        {"rain_1h_mm", "rain_1h", "Rain, last hour", "mm", "precipitation", "measurement"},
        {"rain_24h_mm", "rain_24h", "Rain, last 24 hours", "mm", "precipitation", "measurement"},
        // The station's total only grows until it is reset; Home Assistant
        // reads a drop as a new start, not as negative rain.
        {"rain_total_mm", "rain_total", "Rain total", "mm", "precipitation", "total_increasing"},
        {"pressure_rel_hPa", "pressure_rel", "Relative pressure", "hPa", "atmospheric_pressure",
         "measurement"},
        {"pressure_abs_hPa", "pressure_abs", "Absolute pressure", "hPa", "atmospheric_pressure",
         "measurement"},
        {"tendency", "tendency", "Pressure tendency", nullptr, nullptr, nullptr},
        {"forecast", "forecast", "Forecast", nullptr, nullptr, nullptr},
    };
    return sensors;
}

nlohmann::ordered_json discovery_config(const discovery_sensor &sensor, const mqtt_topics &topics,
                                        const std::string &station, int expire_after) {
    json config;
    config["name"] = sensor.name;
    // Device id "skytarn_Hill" and object "dewpoint" give "skytarn_Hill_dewpoint". Home Assistant
    // recognises a sensor by this id, so renaming an object makes a new sensor there.
    config["unique_id"] = topics.device_id + "_" + sensor.object;
    config["state_topic"] = topics.state;
    // For the key "dewpoint_C" this gives "{{ value_json.dewpoint_C }}".
    config["value_template"] = std::string("{{ value_json.") + sensor.key + " }}";
    // A JSON string cannot be made from a null pointer, so each null field leaves its key out.
    if (sensor.unit != nullptr) config["unit_of_measurement"] = sensor.unit;
    if (sensor.device_class != nullptr) config["device_class"] = sensor.device_class;
    if (sensor.state_class != nullptr) config["state_class"] = sensor.state_class;
    // Home Assistant reads 0 as "never expires"; leaving the key out says so.
    if (expire_after > 0) config["expire_after"] = expire_after;
    json device;
    // The same identifier in each config is what groups the sensors under one device.
    device["identifiers"] = json::array({topics.device_id});
    device["name"] = "skytarn " + station;
    device["model"] = "serial weather station";
    device["sw_version"] = SKYTARN_VERSION;
    config["device"] = device;
    return config;
}

std::vector<mqtt_message> discovery_messages(const mqtt_topics &topics, const std::string &station,
                                             int expire_after) {
    std::vector<mqtt_message> messages;
    // An empty prefix means discovery is off; going on would build topics that start with
    // "/sensor/".
    if (topics.discovery_prefix.empty()) return messages;
    for (const discovery_sensor &sensor : discovery_sensors()) {
        mqtt_message message;
        message.topic = topics.discovery_prefix + "/sensor/" + topics.device_id + "/" +
                        sensor.object + "/config";
        // A station name that is not UTF-8 must not end the run: its bad bytes
        // show as U+FFFD in the device name.
        message.payload = discovery_config(sensor, topics, station, expire_after)
                              .dump(-1, ' ', false, json::error_handler_t::replace);
        messages.push_back(message);
    }
    return messages;
}
