// skytarn publish, the built executable, against tarnsim on a pty and a
// mosquitto broker on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/reading_image.h"
#include "mosquitto_broker.h"
#include "mqtt/discovery.h"
#include "mqtt_subscriber.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class skytarn_publish : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!broker_available())
            GTEST_SKIP() << "mosquitto, mosquitto_passwd or openssl is not installed";
    }

    // Runs `skytarn publish` with the station on tarnsim and `settings`.
    program_result publish(const std::string &settings) {
        // The simulator starts first because the configuration needs the name of its device. It is
        // kept in a member so that it outlives this call. The text in settings is appended as it
        // is, so each of its lines has to bring its own newline.
        sim_ = std::make_unique<tarnsim_process>(reading_image);
        const std::string config = work_.write(
            "station.conf", "SERIAL_DEVICE " + sim_->device() + "\nSTATION_NAME garden\n" +
                                "MQTT_HOST 127.0.0.1\n" + settings);
        // The clock starts once the simulator is up and the file is written, so took_ covers the
        // run of the program alone. The tests with time bounds read it after publish() returns.
        const auto start = std::chrono::steady_clock::now();
        // The 30 s are well above the 10 s the program gives itself, so a test of that limit
        // measures the program and not this one.
        program_result result =
            run_program(work_.path(), {SKYTARN_PATH, "-c", config, "publish"}, 30s);
        took_ = std::chrono::steady_clock::now() - start;
        return result;
    }

    static std::string port_line(int port) { return "MQTT_PORT " + std::to_string(port) + "\n"; }

    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
    std::chrono::steady_clock::duration took_{};
};

TEST_F(skytarn_publish, publishes_the_reading_with_limits_applied_and_announces_it) {
    mosquitto_broker broker;
    // The reading holds -3.5 degrees outdoors, which a range of 0 to 50 rejects. That must not
    // stop the publication: the run still exits with 0, names the value on stderr and sends it as
    // null, while the other values go out unchanged.
    const program_result result =
        publish(port_line(broker.port()) + "LIMIT_OUTDOOR_TEMPERATURE 0 50\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Published skytarn/garden/state\n");
    // The broken value is named once.
    const std::string named = "outdoor_temperature -3.5 is outside its limit 0 to 50";
    // This has to be an ASSERT: if nothing were found, the next line would add 1 to npos, wrap
    // round to 0 and search from the start again.
    ASSERT_NE(result.err.find(named), std::string::npos) << result.err;
    // The second search begins one character after the first match, so it finds only a repetition
    // of the message.
    EXPECT_EQ(result.err.find(named, result.err.find(named) + 1), std::string::npos) << result.err;

    mqtt_subscriber subscriber(broker.port());
    const auto &messages = subscriber.collect(discovery_sensors().size() + 1);
    EXPECT_EQ(messages.size(), discovery_sensors().size() + 1);
    const auto state = messages.find("skytarn/garden/state");
    ASSERT_NE(state, messages.end());
    EXPECT_TRUE(state->second.retained);
    const json object = json::parse(state->second.payload);
    EXPECT_TRUE(object.at("outdoor_temperature_C").is_null());
    EXPECT_EQ(object.at("indoor_temperature_C"), 21.4);
    EXPECT_EQ(object.at("rain_total_mm"), 412.37);
    EXPECT_EQ(object.at("pressure_abs_hPa"), 1009.2);
    EXPECT_EQ(object.at("forecast"), "Sunny");
    const auto config =
        messages.find("homeassistant/sensor/skytarn_garden/outdoor_temperature/config");
    ASSERT_NE(config, messages.end());
    EXPECT_EQ(json::parse(config->second.payload).at("unique_id"),
              "skytarn_garden_outdoor_temperature");
}

TEST_F(skytarn_publish, a_refused_login_exits_3_and_never_shows_the_password) {
    mosquitto_broker broker(mosquitto_broker::login::password);
    const program_result result = publish(port_line(broker.port()) + "MQTT_USERNAME weather\n" +
                                          "MQTT_PASSWORD Wrong-Pass-4711\n");
    EXPECT_EQ(result.status, 3) << result.out << result.err;
    EXPECT_NE(result.err.find("refused"), std::string::npos) << result.err;
    // Both streams are searched together, since the password must not show up in normal output
    // either.
    EXPECT_EQ((result.out + result.err).find("Wrong-Pass-4711"), std::string::npos);
}

TEST_F(skytarn_publish, over_tls_with_a_login) {
    mosquitto_broker broker(mosquitto_broker::login::password, true);
    const program_result result =
        publish(port_line(broker.port()) + "MQTT_USERNAME " + broker.user() + "\n" +
                "MQTT_PASSWORD " + broker.password() + "\nMQTT_CA_FILE " + broker.ca_file() +
                "\nMQTT_DISCOVERY_PREFIX none\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ((result.out + result.err).find(broker.password()), std::string::npos);
    // The broker demands a login and TLS from its clients, so the subscriber needs the same
    // credentials and CA file as the program.
    mqtt_subscriber subscriber(broker.port(), broker.user(), broker.password(), broker.ca_file());
    const auto &messages = subscriber.collect(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(json::parse(messages.at("skytarn/garden/state").payload).at("outdoor_humidity"), 81);
}

TEST_F(skytarn_publish, a_stopped_broker_exits_3_at_once) {
    int port = 0;
    {
        // The broker lives only in this block. It supplies a port that was in use a moment ago and
        // has no listener once the destructor has run.
        mosquitto_broker broker;
        port = broker.port();
    }
    const program_result result = publish(port_line(port));
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.err.find("127.0.0.1:" + std::to_string(port)), std::string::npos)
        << result.err;
    // Staying under the program's own 10 s limit shows that the refused connection was reported
    // directly. The time includes starting the program and reading the station.
    EXPECT_LT(took_, 10s);
}

// The whole run, connection and acknowledgements, ends within 10 s.
TEST_F(skytarn_publish, a_broker_that_never_acknowledges_exits_3_after_10_seconds) {
    silent_listener silent;
    const program_result result = publish(port_line(silent.port()));
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.err.find("in time"), std::string::npos) << result.err;
    EXPECT_GE(took_, 10s);
    // The 3 s above the limit leave room for starting the program and reading the station over the
    // pty.
    EXPECT_LT(took_, 13s);
}

TEST_F(skytarn_publish, without_mqtt_host_is_a_configuration_error) {
    // publish() is not used here because it writes an MQTT_HOST line. The exit status has to be 2,
    // for a configuration error, and not the 3 of a failed publication.
    sim_ = std::make_unique<tarnsim_process>(reading_image);
    const std::string config =
        work_.write("station.conf", "SERIAL_DEVICE " + sim_->device() + "\n");
    const program_result result =
        run_program(work_.path(), {SKYTARN_PATH, "-c", config, "publish"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("MQTT_HOST"), std::string::npos) << result.err;
}

} // namespace
