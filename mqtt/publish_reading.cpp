/*
 * Joins settings, topics and the MQTT client into one publication of a reading. publish_reading
 * has broker_of pick out the connection settings and reading_messages build the batch, then hands
 * both to publish_messages and returns its result.
 */
#include "mqtt/publish_reading.h"

#include "mqtt/discovery.h"
#include "mqtt/topics.h"
#include "reading/reading_json.h"

mqtt_broker broker_of(const skytarn_settings &settings) {
    mqtt_broker broker;
    broker.host = settings.mqtt_host;
    broker.port = settings.mqtt_port;
    broker.username = settings.mqtt_username;
    broker.password = settings.mqtt_password;
    broker.ca_file = settings.mqtt_ca_file;
    return broker;
}

std::vector<mqtt_message> reading_messages(const skytarn_settings &settings,
                                           const std::string &station,
                                           const station_reading &reading) {
    // The configs and the state message use the same topics, so the state_topic announced is the
    // one published to.
    const mqtt_topics topics = make_topics(settings, station);
    // The configs go first, so that Home Assistant knows the sensors when
    // their state arrives.
    std::vector<mqtt_message> messages =
        discovery_messages(topics, station, settings.mqtt_expire_after);
    // retain is left at its default of true, so later subscribers get the last reading at once.
    mqtt_message state;
    state.topic = topics.state;
    state.payload = reading_to_json(reading).dump();
    messages.push_back(state);
    return messages;
}

mqtt_result publish_reading(const skytarn_settings &settings, const station_reading &reading) {
    return publish_messages(broker_of(settings),
                            reading_messages(settings, station_name(settings), reading),
                            mqtt_time_limit);
}
