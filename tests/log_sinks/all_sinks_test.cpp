// skytarn log with every sink configured at once, against tarnsim: the row
// in the SQLite log, the same reading at Weather Underground (a local HTTPS
// server), on the MQTT broker and on the weather page; a failed sink that
// does not stop the others; CWOP in a private network namespace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/program_run.h"
#include "reading/reading_json.h"
#include "tests/mqtt/mosquitto_broker.h"
#include "tests/mqtt/mqtt_subscriber.h"
#include "tests/store/sqlite_rows.h"
#include "tests/upload/aprs_server.h"
#include "tests/upload/private_network.h"
#include "tests/upload/query_text.h"
#include "tests/upload/upload_fixture.h"

namespace {

using json = nlohmann::json;

// Runs the built program's log command against a simulated station and then looks at what arrived
// at each sink. The fixture's log() writes a configuration naming the simulator, the HTTPS server,
// the broker and the page folder, and runs the program in a temporary folder, where rows() and
// page() later find the results. The two failure tests break one sink and expect status 3 with the
// other sinks served. The CWOP test does without the fixture, because its server and the program
// have to share a private network.
const std::string demo_image = read_text_file(SKYTARN_SOURCE_DIR "/sim/images/demo.img");

// What the demo reading sends when the log holds it: its own row is the
// day's first, so the rain since midnight is 0.
query_list logged_wu_values() {
    query_list values = demo_wu_values();
    for (auto at = values.begin(); at != values.end(); ++at)
        if (at->first == "rainin") {
            // The position matters, since the tests compare the whole list in order. Inserting can
            // invalidate the iterator, so the loop has to end right here.
            values.insert(at + 1, {"dailyrainin", "0.00"});
            break;
        }
    return values;
}

// Owns the simulator, the working folder and the broker for one test. The HTTPS server is not part
// of it, because each test chooses its own answer and passes only the port to log().
class log_all_sinks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!broker_available())
            GTEST_SKIP() << "mosquitto, mosquitto_passwd or openssl is not installed";
        // Made only after the check above: the broker's constructor throws when mosquitto cannot
        // start, which would fail the test instead of skipping it.
        broker_ = std::make_unique<mosquitto_broker>();
    }

    // Runs the program once and returns its status and output. The server's own certificate is
    // handed over as the CA file, so that the upload can verify the local HTTPS server. REPORT_DIR
    // is relative and the run starts in the working folder, which is why page() looks there.
    program_result log(int wu_port) {
        const std::string ca = work_.write("ca.pem", certificates().trusted.certificate_pem);
        const std::string config = work_.write(
            "station.conf",
            "SERIAL_DEVICE " + sim_.device() + "\nSTATION_NAME garden\n" +
                "WEATHER_UNDERGROUND_ID KXXTEST1\nWEATHER_UNDERGROUND_PASSWORD pw-4711\n" +
                "WEATHER_UNDERGROUND_URL https://127.0.0.1:" + std::to_string(wu_port) +
                "/update\nWEATHER_UNDERGROUND_CA_FILE " + ca + "\n" +
                "MQTT_HOST 127.0.0.1\nMQTT_PORT " + std::to_string(broker_->port()) + "\n" +
                "REPORT_DIR www\n");
        return run_program(work_.path(), {SKYTARN_PATH, "-c", config, "log"});
    }

    // The stored rows' station and time.
    std::vector<std::string> rows() {
        sqlite_file file((work_.path() / "skytarn.db").string());
        return file.rows("SELECT station, time, outdoor_temperature FROM readings ORDER BY time");
    }

    std::string page() const { return read_text_file((work_.path() / "www/index.html").string()); }

    tarnsim_process sim_{demo_image};
    temp_folder work_;
    std::unique_ptr<mosquitto_broker> broker_;
};

TEST_F(log_all_sinks, every_sink_gets_the_stored_reading) {
    // The server has to exist before the run, because its port goes into the configuration.
    https_server wu(certificates().trusted, https_server::reply, http_answer(200, "success\n"));
    const program_result result = log(wu.port());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    const std::vector<std::string> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // The time is not known in advance, so it is cut out of the row: "garden|" takes 7 characters
    // and the last bar ends the time. "garden|1700000000|-3.5" has that bar at 17, which leaves
    // the 10 characters "1700000000".
    const std::string time = stored[0].substr(7, stored[0].rfind('|') - 7);
    EXPECT_EQ(stored[0], "garden|" + time + "|-3.5");

    const auto sent = query_parameters(request_target(wu.finish()));
    // Three parameters precede the measured values. The third is the time, which changes with
    // every run, so only its name is checked.
    ASSERT_EQ(sent.size(), 3 + logged_wu_values().size());
    EXPECT_EQ(sent[2].first, "dateutc");
    EXPECT_EQ(query_list(sent.begin() + 3, sent.end()), logged_wu_values());

    // The subscriber connects after the program has ended, so it can receive the state only
    // because the broker retained it.
    mqtt_subscriber subscriber(broker_->port());
    const auto &messages = subscriber.collect(1);
    const auto state = messages.find("skytarn/garden/state");
    ASSERT_NE(state, messages.end());
    EXPECT_TRUE(state->second.retained);
    const json reading = json::parse(state->second.payload);
    EXPECT_EQ(reading.at("outdoor_temperature_C"), -3.5);
    // The message carries the time as text and the row as a number of seconds; both must give the
    // same moment, which ties the message to the stored row.
    EXPECT_EQ(parse_utc_time_text(reading.at("time").get<std::string>()),
              std::optional<std::time_t>(std::stoll(time)));

    const std::string written = page();
    EXPECT_NE(written.find("\"station\":\"garden\""), std::string::npos);
    // An empty log puts this phrase on the page, so its absence shows that the row was stored
    // before the page was drawn.
    EXPECT_EQ(written.find("holds no readings"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(work_.path() / "www/chart.min.js"));
}

TEST_F(log_all_sinks, a_stopped_broker_fails_its_sink_only_and_the_status_is_3) {
    // stop() leaves port() unchanged, so the configuration still names the old port, where
    // connections are now refused.
    broker_->stop();
    https_server wu(certificates().trusted, https_server::reply, http_answer(200, "success\n"));
    const program_result result = log(wu.port());
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("127.0.0.1:" + std::to_string(broker_->port())), std::string::npos)
        << result.err;
    // Stored before, uploaded and drawn after the failed publication.
    EXPECT_EQ(rows().size(), 1u);
    // The failed publication must not leave the reading in the spool, as the store itself
    // succeeded.
    EXPECT_EQ(read_text_file((work_.path() / "skytarn-spool.jsonl").string()), "");
    EXPECT_EQ(query_parameters(request_target(wu.finish())).size(), 3 + logged_wu_values().size());
    EXPECT_NE(page().find("\"station\":\"garden\""), std::string::npos);
}

TEST_F(log_all_sinks, a_refused_upload_fails_its_sink_only) {
    https_server wu(certificates().trusted, https_server::reply,
                    http_answer(401, "unauthorized\n"));
    const program_result result = log(wu.port());
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("HTTP 401: unauthorized"), std::string::npos) << result.err;
    // The password from the configuration must not appear in the error text.
    EXPECT_EQ(result.err.find("pw-4711"), std::string::npos) << result.err;
    EXPECT_EQ(rows().size(), 1u);
    mqtt_subscriber subscriber(broker_->port());
    EXPECT_EQ(subscriber.collect(1).count("skytarn/garden/state"), 1u);
    EXPECT_NE(page().find("\"station\":\"garden\""), std::string::npos);
}

// CWOP through skytarn log: in a private network, where the two default
// servers listed first do not resolve and the test's server comes third.
TEST(log_cwop, sends_the_stored_reading_with_the_days_rain_from_the_log) {
    // The program reaches the simulator through a device path, not over the network, so it can be
    // started outside the private network.
    tarnsim_process sim(demo_image);
    temp_folder work;
    const std::filesystem::path folder = work.path();
    const int status = run_in_private_network(
        [&] {
            aprs_server server;
            const std::string config = work.write(
                "station.conf", "SERIAL_DEVICE " + sim.device() +
                                    "\nSTATION_NAME garden\nCITIZEN_WEATHER_ID CW0001\n"
                                    "CITIZEN_WEATHER_LATITUDE 5540.12N\n"
                                    "CITIZEN_WEATHER_LONGITUDE 01224.60E\nAPRS_SERVER 127.0.0.1 " +
                                    std::to_string(server.port) + "\n");
            const program_result result = run_program(folder, {SKYTARN_PATH, "-c", config, "log"});
            ::shutdown(server.listener, SHUT_RDWR);
            server.finish();
            // Only the status comes back from the call, so the error text and the received bytes
            // leave through files in the working folder.
            work.write("err", result.err);
            work.write("received", server.received);
            return result.status;
        },
        std::chrono::seconds(90));
    // Has to come before the other checks: without a private network there are no results to read.
    if (status == no_private_network)
        GTEST_SKIP() << "this system gives no private network namespace";
    EXPECT_EQ(status, 0) << read_text_file((folder / "err").string());
    const std::string received = read_text_file((folder / "received").string());
    // The packet is the second line received. Without any newline find() gives npos, and adding 1
    // wraps it to 0, which the assertion below catches.
    const std::size_t packet_start = received.find('\n') + 1;
    ASSERT_GT(packet_start, 0u) << received;
    const auto fields = cwop_fields(
        received.substr(packet_start, received.find('\n', packet_start) - packet_start));
    // The demo reading's -3.5 °C is 25.7 °F, sent as whole degrees in three digits.
    EXPECT_EQ(fields.at("temp"), "026");
    EXPECT_EQ(fields.at("P"), "000"); // its own row is the day's first
    // Tenths of a hectopascal: 1021.3 hPa.
    EXPECT_EQ(fields.at("b"), "10213");
    sqlite_file file((folder / "skytarn.db").string());
    EXPECT_EQ(file.rows("SELECT count(*) FROM readings WHERE station = 'garden'"),
              std::vector<std::string>{"1"});
    EXPECT_TRUE(std::filesystem::exists(folder / "skytarn-cwop.state"));
}

} // namespace
