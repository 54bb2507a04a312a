// The topics, ids and Home Assistant config messages, without a broker.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "mqtt/discovery.h"
#include "mqtt/publish_reading.h"
#include "mqtt/topics.h"
#include "reading/reading_json.h"

namespace {

using json = nlohmann::json;

// A byte outside the permitted set becomes one underscore, so the length stays the same: the five
// bytes of a+b#c give a_b_c. This matters because / separates topic levels and + and # are
// wildcards in MQTT. Different names can end up equal, as roof/top and roof_top would.
TEST(mqtt_topics, station_names_keep_letters_digits_underscore_and_dash_only) {
    const struct {
        const char *name;
        const char *sanitized;
    } cases[] = {
        {"garden", "garden"},
        {"Garden_2-North", "Garden_2-North"},
        {"roof/top", "roof_top"},
        {"a+b#c", "a_b_c"},
        {"my.station", "my_station"},
        {"caf\xC3\xA9", "caf__"}, // each byte of a UTF-8 character
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitized_name(c.name), c.sanitized) << c.name;
}

// One settings object is changed step by step, so each block builds on the one before. The
// explicit topic moves the state topic only; the device id still comes from the station name,
// which keeps the ids in Home Assistant the same when the topic changes.
TEST(mqtt_topics, default_topic_explicit_topic_and_discovery_off) {
    skytarn_settings settings;
    mqtt_topics topics = make_topics(settings, "roof/top");
    EXPECT_EQ(topics.state, "skytarn/roof_top/state");
    EXPECT_EQ(topics.discovery_prefix, "homeassistant");
    EXPECT_EQ(topics.device_id, "skytarn_roof_top");

    settings.mqtt_topic = "home/weather";
    settings.mqtt_discovery_prefix = "ha";
    topics = make_topics(settings, "roof/top");
    EXPECT_EQ(topics.state, "home/weather/state");
    EXPECT_EQ(topics.discovery_prefix, "ha");
    EXPECT_EQ(topics.device_id, "skytarn_roof_top");

    // The word none becomes an empty prefix, and discovery_messages takes an empty prefix to mean
    // that nothing is announced.
    settings.mqtt_discovery_prefix = "none";
    topics = make_topics(settings, "roof/top");
    EXPECT_TRUE(topics.discovery_prefix.empty());
    EXPECT_TRUE(discovery_messages(topics, "roof/top", 900).empty());
}

// Every value of the reading has a sensor, and every sensor a value: a key
// added to the reading without a sensor would never reach Home Assistant.
TEST(mqtt_discovery, one_sensor_for_each_value_of_the_reading) {
    std::vector<std::string> reading_keys;
    const auto reading = reading_to_json(station_reading{});
    // The time is the one key without a sensor of its own, so it is left out before the
    // comparison.
    for (const auto &item : reading.items())
        if (item.key() != "time") reading_keys.push_back(item.key());
    std::vector<std::string> sensor_keys;
    std::set<std::string> objects;
    for (const discovery_sensor &sensor : discovery_sensors()) {
        sensor_keys.push_back(sensor.key);
        objects.insert(sensor.object);
        // rfind with position 0 can match only at the start, so this asks whether the key begins
        // with the object name: outdoor_temperature_C begins with outdoor_temperature. For a value
        // without a unit, such as outdoor_humidity, the two are equal.
        EXPECT_EQ(std::string(sensor.key).rfind(sensor.object, 0), 0u)
            << sensor.object << " is " << sensor.key << " without its unit";
    }
    // Comparing vectors checks the order as well, so a new sensor has to go at the same place in
    // its list as its key has in the reading.
    EXPECT_EQ(sensor_keys, reading_keys);
    // The set drops duplicates, so a repeated object name makes it smaller than the list. The name
    // is part of the config topic, where two sensors sharing it would overwrite each other's
    // retained message.
    EXPECT_EQ(objects.size(), sensor_keys.size()) << "each object names one sensor";
}

TEST(mqtt_discovery, config_messages_hold_what_home_assistant_reads) {
    skytarn_settings settings;
    settings.mqtt_expire_after = 600;
    const mqtt_topics topics = make_topics(settings, "roof/top");
    const auto messages = discovery_messages(topics, "roof/top", settings.mqtt_expire_after);
    ASSERT_EQ(messages.size(), discovery_sensors().size());
    json first_device;
    // Messages and sensors are paired by index, so discovery_messages has to keep the order of
    // discovery_sensors(). The size check above keeps the index within both.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const discovery_sensor &sensor = discovery_sensors()[i];
        const std::string object = sensor.object;
        EXPECT_EQ(messages[i].topic, "homeassistant/sensor/skytarn_roof_top/" + object + "/config");
        EXPECT_TRUE(messages[i].retain);
        const json config = json::parse(messages[i].payload);
        EXPECT_EQ(config.at("unique_id"), "skytarn_roof_top_" + object);
        EXPECT_EQ(config.at("state_topic"), "skytarn/roof_top/state");
        EXPECT_EQ(config.at("value_template"), "{{ value_json." + std::string(sensor.key) + " }}");
        EXPECT_EQ(config.at("expire_after"), 600);
        EXPECT_FALSE(config.at("name").get<std::string>().empty());
        // The first message's device block is the reference for the rest. Home Assistant groups
        // entities by the device identifiers, so a block that differed could split the station up.
        if (i == 0) first_device = config.at("device");
        EXPECT_EQ(config.at("device"), first_device) << "one device for every sensor";
    }
    EXPECT_EQ(first_device.at("identifiers"), json::array({"skytarn_roof_top"}));
    // The shown name keeps the slash of the station name; only ids and topics use the sanitized
    // form.
    EXPECT_EQ(first_device.at("name"), "skytarn roof/top");
    EXPECT_EQ(first_device.at("sw_version"), SKYTARN_VERSION);
    EXPECT_TRUE(first_device.contains("model"));
}

TEST(mqtt_discovery, units_device_classes_and_state_classes) {
    const mqtt_topics topics = make_topics(skytarn_settings{}, "s");
    // The degree sign stands in a literal of its own because a hex escape takes in the hex digits
    // that follow it, and the C of the unit is one.
    const struct {
        const char *object;
        const char *unit; // null: none
        const char *device_class;
        const char *state_class;
    } cases[] = {
        {"outdoor_temperature",
         "\xC2\xB0"
         "C",
         "temperature", "measurement"},
        {"dewpoint",
         "\xC2\xB0"
         "C",
         "temperature", "measurement"},
        {"outdoor_humidity", "%", "humidity", "measurement"},
        {"wind_speed", "m/s", "wind_speed", "measurement"},
        {"wind_dir", "\xC2\xB0", nullptr, "measurement"},
        {"rain_24h", "mm", "precipitation", "measurement"},
        {"rain_total", "mm", "precipitation", "total_increasing"},
        {"pressure_rel", "hPa", "atmospheric_pressure", "measurement"},
        {"forecast", nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const discovery_sensor *sensor = nullptr;
        for (const discovery_sensor &candidate : discovery_sensors())
            if (std::string(candidate.object) == c.object) sensor = &candidate;
        ASSERT_NE(sensor, nullptr) << c.object;
        const json config = discovery_config(*sensor, topics, "s", 900);
        // A null in the table means that the key has to be absent, not empty or null. For the
        // others, value() falls back to an empty string, so a missing key shows up as a failed
        // comparison instead of an exception.
        auto expect = [&](const char *key, const char *value) {
            if (value == nullptr)
                EXPECT_FALSE(config.contains(key)) << c.object << " " << key;
            else
                EXPECT_EQ(config.value(key, ""), value) << c.object << " " << key;
        };
        expect("unit_of_measurement", c.unit);
        expect("device_class", c.device_class);
        expect("state_class", c.state_class);
    }
}

// Zero switches the expiry off by omitting the key; a config that held expire_after with the value
// 0 would fail here.
TEST(mqtt_discovery, an_expiry_of_zero_leaves_the_key_out) {
    const mqtt_topics topics = make_topics(skytarn_settings{}, "s");
    EXPECT_FALSE(discovery_config(discovery_sensors()[0], topics, "s", 0).contains("expire_after"));
}

// A lone E9 byte is not valid UTF-8, and by default the JSON library throws when it dumps such a
// string. The name is expected with U+FFFD, the bytes EF BF BD, in place of that byte.
TEST(mqtt_discovery, a_station_name_that_is_not_utf8_still_makes_messages) {
    const mqtt_topics topics = make_topics(skytarn_settings{}, "caf\xE9");
    const auto messages = discovery_messages(topics, "caf\xE9", 900);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(json::parse(messages[0].payload).at("device").at("name"), "skytarn caf\xEF\xBF\xBD");
}

TEST(mqtt_messages, the_state_comes_last_and_is_the_reading_object) {
    skytarn_settings settings;
    station_reading reading;
    reading.time = 1790000000;
    reading.outdoor_temperature = -3.5;
    const auto messages = reading_messages(settings, "garden", reading);
    ASSERT_EQ(messages.size(), discovery_sensors().size() + 1);
    // The state is looked up with back() because its place after the config messages is part of
    // what is checked: Home Assistant learns of the sensors before their values arrive.
    EXPECT_EQ(messages.back().topic, "skytarn/garden/state");
    EXPECT_TRUE(messages.back().retain);
    EXPECT_EQ(json::parse(messages.back().payload), json::parse(reading_to_json(reading).dump()));

    // With discovery off the config messages disappear and the state is the only message left.
    settings.mqtt_discovery_prefix = "none";
    EXPECT_EQ(reading_messages(settings, "garden", reading).size(), 1u);
}

} // namespace
