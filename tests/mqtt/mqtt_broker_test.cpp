// The publication against a real mosquitto started here: anonymous, with a
// password file, with TLS; a stopped broker and one that never answers.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "cli/log_sinks.h"
#include "mosquitto_broker.h"
#include "mqtt/discovery.h"
#include "mqtt/publish_reading.h"
#include "mqtt_subscriber.h"
#include "reading/reading_json.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Only some of the fields are set; the others, the dewpoint among them, stay at their defaults.
// The test of the retained state relies on that when it expects dewpoint_C to be null, so filling
// it in here would break that test.
station_reading sample_reading() {
    station_reading reading;
    reading.time = 1790000000;
    reading.indoor_temperature = 21.4;
    reading.outdoor_temperature = -3.5;
    reading.outdoor_humidity = 81;
    reading.rain_total = 412.37;
    reading.relative_pressure = 1021.3;
    reading.forecast = "Sunny";
    return reading;
}

// The slash in the station name is deliberate: used raw, it would add a level to the topic. The
// tests expect skytarn/roof_top/state, which shows that the name was sanitized on its way into the
// topic. The discovery prefix stays at its default, so a test that wants the state alone has to
// set it to none.
skytarn_settings settings_for(int port) {
    skytarn_settings settings;
    settings.mqtt_host = "127.0.0.1";
    settings.mqtt_port = port;
    settings.station_name = "roof/top";
    return settings;
}

class mqtt_broker_test : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so the bodies start a broker without
    // checking for the programs themselves.
    void SetUp() override {
        if (!broker_available())
            GTEST_SKIP() << "mosquitto, mosquitto_passwd or openssl is not installed";
    }
};

TEST_F(mqtt_broker_test, the_state_and_every_discovery_message_arrive_retained) {
    mosquitto_broker broker;
    const skytarn_settings settings = settings_for(broker.port());
    const station_reading reading = sample_reading();
    const mqtt_result result = publish_reading(settings, reading);
    ASSERT_TRUE(result.ok) << result.error;

    // Subscribed after the publication: only retained messages can arrive.
    mqtt_subscriber subscriber(broker.port());
    // One config message per sensor, plus the state. The subscriber listens a little longer once
    // it has that many topics, so a surplus topic makes the size differ and fails the next check.
    const auto &messages = subscriber.collect(discovery_sensors().size() + 1);
    ASSERT_EQ(messages.size(), discovery_sensors().size() + 1);
    const auto state = messages.find("skytarn/roof_top/state");
    ASSERT_NE(state, messages.end());
    EXPECT_TRUE(state->second.retained);
    const json object = json::parse(state->second.payload);
    // The expected object is dumped and parsed as well, so both sides have been through the same
    // text form and neither number formatting nor key order can make them differ.
    EXPECT_EQ(object, json::parse(reading_to_json(reading).dump()));
    // A value the station did not give is sent as null, not left out. The check in the loop below,
    // that the state contains each sensor's key, depends on it.
    EXPECT_TRUE(object.at("dewpoint_C").is_null());
    for (const discovery_sensor &sensor : discovery_sensors()) {
        const auto found = messages.find("homeassistant/sensor/skytarn_roof_top/" +
                                         std::string(sensor.object) + "/config");
        ASSERT_NE(found, messages.end()) << sensor.object;
        EXPECT_TRUE(found->second.retained) << sensor.object;
        const json config = json::parse(found->second.payload);
        EXPECT_EQ(config.at("state_topic"), "skytarn/roof_top/state");
        EXPECT_EQ(config.at("value_template"), "{{ value_json." + std::string(sensor.key) + " }}");
        // The template's key is in the state that was sent.
        EXPECT_TRUE(object.contains(sensor.key)) << sensor.key;
    }
}

TEST_F(mqtt_broker_test, discovery_none_sends_the_state_alone_under_mqtt_topic) {
    mosquitto_broker broker;
    skytarn_settings settings = settings_for(broker.port());
    settings.mqtt_discovery_prefix = "none";
    // The explicit topic replaces the part made from the station name, but /state is still
    // appended to it.
    settings.mqtt_topic = "house/weather";
    const mqtt_result result = publish_reading(settings, sample_reading());
    ASSERT_TRUE(result.ok) << result.error;
    mqtt_subscriber subscriber(broker.port());
    // Two topics are asked for although one is expected, so the subscriber listens for the whole
    // second. Asking for one would leave a stray discovery message only the short settling time to
    // show up.
    const auto &messages = subscriber.collect(2, 1s);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.begin()->first, "house/weather/state");
    EXPECT_TRUE(messages.begin()->second.retained);
}

TEST_F(mqtt_broker_test, a_password_file_lets_the_right_login_in_and_refuses_the_others) {
    mosquitto_broker broker(mosquitto_broker::login::password);
    skytarn_settings settings = settings_for(broker.port());
    settings.mqtt_discovery_prefix = "none";

    settings.mqtt_username = broker.user();
    settings.mqtt_password = broker.password();
    const mqtt_result accepted = publish_reading(settings, sample_reading());
    ASSERT_TRUE(accepted.ok) << accepted.error;
    mqtt_subscriber subscriber(broker.port(), broker.user(), broker.password());
    EXPECT_EQ(subscriber.collect(1).count("skytarn/roof_top/state"), 1u);

    // A wrong password, an unknown user and an empty login. All three have to come back as refused
    // by the broker, not as a general failure.
    const struct {
        const char *user;
        const char *password;
    } refused[] = {{"weather", "wrong-pass-123"}, {"nobody", "s3cret-pass"}, {"", ""}};
    for (const auto &login : refused) {
        settings.mqtt_username = login.user;
        settings.mqtt_password = login.password;
        const auto start = std::chrono::steady_clock::now();
        const mqtt_result result = publish_reading(settings, sample_reading());
        EXPECT_FALSE(result.ok) << login.user;
        EXPECT_NE(result.error.find("refused"), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(broker.password()), std::string::npos) << result.error;
        // Searching for an empty string succeeds at position 0, so for the empty login this check
        // would fail whatever the error says.
        if (*login.password != '\0') {
            EXPECT_EQ(result.error.find(login.password), std::string::npos) << result.error;
        }
        // A refusal is the broker's answer and has to be reported when it arrives, not after a
        // time limit has run out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST_F(mqtt_broker_test, tls_verifies_the_broker_against_the_ca) {
    mosquitto_broker broker(mosquitto_broker::login::anonymous, true);
    skytarn_settings settings = settings_for(broker.port());
    settings.mqtt_discovery_prefix = "none";

    settings.mqtt_ca_file = broker.ca_file();
    const mqtt_result result = publish_reading(settings, sample_reading());
    ASSERT_TRUE(result.ok) << result.error;
    mqtt_subscriber subscriber(broker.port(), "", "", broker.ca_file());
    EXPECT_EQ(subscriber.collect(1).count("skytarn/roof_top/state"), 1u);

    // A broker whose certificate another CA signed is not the broker.
    settings.mqtt_ca_file = broker.other_ca_file();
    // The broker and the port are the same as in the accepted publication above. Only the CA file
    // differs, so the failure comes from verifying the certificate.
    const mqtt_result stranger = publish_reading(settings, sample_reading());
    EXPECT_FALSE(stranger.ok);
    EXPECT_NE(stranger.error.find("TLS"), std::string::npos) << stranger.error;

    // Plain MQTT to a TLS listener gets no acknowledgement.
    settings.mqtt_ca_file.clear();
    EXPECT_FALSE(publish_reading(settings, sample_reading()).ok);

    // The path does not exist, and the error has to name the setting, so that the user can tell a
    // wrong path from a broker that failed verification.
    settings.mqtt_ca_file = broker.ca_file() + ".missing";
    const mqtt_result missing = publish_reading(settings, sample_reading());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("MQTT_CA_FILE"), std::string::npos) << missing.error;
}

TEST_F(mqtt_broker_test, a_stopped_broker_fails_at_once) {
    mosquitto_broker broker;
    const skytarn_settings settings = settings_for(broker.port());
    // The broker is started first to obtain a port, then stopped so that nothing listens there.
    // Its port() is still used afterwards, for the address expected in the error.
    broker.stop();
    const auto start = std::chrono::steady_clock::now();
    const mqtt_result result = publish_reading(settings, sample_reading());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("127.0.0.1:" + std::to_string(broker.port())), std::string::npos)
        << result.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(mqtt_broker_test, a_broker_that_never_answers_fails_when_the_time_is_up) {
    silent_listener silent;
    mqtt_broker broker;
    broker.host = "127.0.0.1";
    broker.port = silent.port();
    const auto start = std::chrono::steady_clock::now();
    // This calls publish_messages directly because it takes the time limit as an argument: 800 ms
    // keeps the test short.
    const mqtt_result result = publish_messages(broker, {{"a/state", "{}", true}}, 800ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("in time"), std::string::npos) << result.error;
    // The lower bound shows that the call really waited and did not fail early for another reason;
    // it sits 50 ms under the limit as slack for timing.
    EXPECT_GE(took, 750ms);
    EXPECT_LT(took, 2s);
}

TEST_F(mqtt_broker_test, the_log_sink_publishes_when_mqtt_host_is_set) {
    mosquitto_broker broker;
    const config_record config{};
    const command_arguments args;
    skytarn_settings settings = settings_for(broker.port());
    settings.mqtt_discovery_prefix = "none";
    const command_context context{nullptr, config, settings, args, stdout};
    ASSERT_TRUE(mqtt_log_sink.configured(context));
    EXPECT_TRUE(mqtt_log_sink.run(context, sample_reading(), nullptr));
    mqtt_subscriber subscriber(broker.port());
    EXPECT_EQ(subscriber.collect(1).count("skytarn/roof_top/state"), 1u);

    broker.stop();
    // The same context is used again with the broker gone: the sink is still configured, but its
    // run has to report the failure through its return value.
    EXPECT_FALSE(mqtt_log_sink.run(context, sample_reading(), nullptr));

    // Default settings have no MQTT host, and that alone makes the sink count as not configured.
    skytarn_settings unset;
    const command_context without{nullptr, config, unset, args, stdout};
    EXPECT_FALSE(mqtt_log_sink.configured(without));
}

} // namespace
