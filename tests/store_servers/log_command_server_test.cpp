// skytarn log, the built executable, against tarnsim with the weather log on
// a throwaway PostgreSQL or MariaDB server: a row per run with the image's
// values; the spool filled while the server is stopped (status 3) and
// drained, in time order, once it is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "e2e/program_run.h"
#include "e2e/reading_image.h"
#include "e2e/tarnsim_process.h"
#include "reading/reading_json.h"
#include "store/reading_spool.h"
#include "support/mariadb_server.h"
#include "support/postgres_server.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

// Runs the built program against a real PostgreSQL or MariaDB server, picked by the test
// parameter, and checks the database, the spool file and the report page it leaves. SetUp starts
// the server and writes the configuration into a temporary folder. log() then runs the program,
// while query(), spool() and page() look at the outcome without going through it. stop() and
// start() take the server away between runs, and next_second() has to come before each further run
// so that its reading gets a time of its own.
class log_on_server : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        postgres_ = std::string(GetParam()) == "postgresql";
        const std::string why =
            postgres_ ? postgres_server::unavailable() : mariadb_server::unavailable();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a body that does
        // run can count on its server.
        if (!why.empty()) GTEST_SKIP() << why;
        std::string settings;
        if (postgres_) {
            pg_ = std::make_unique<postgres_server>();
            // The rows go under PGSQL_STATION, and the page must find them there.
            settings = "DATABASE postgresql\nPGSQL_CONNECT " + pg_->uri() +
                       "\nPGSQL_STATION roof\nREPORT_DIR www\n";
            password_ = pg_->password();
        } else {
            maria_ = std::make_unique<mariadb_server>();
            const mysql_login login = maria_->login();
            settings = "DATABASE mysql\nMYSQL_HOST " + login.host + "\nMYSQL_PORT " +
                       std::to_string(login.port) + "\nMYSQL_USERNAME " + login.username +
                       "\nMYSQL_PASSWORD " + login.password + "\nMYSQL_DATABASE " + login.database +
                       "\nREPORT_DIR www\n";
            password_ = login.password;
        }
        config_ = work_.write("station.conf", "SERIAL_DEVICE " + sim_.device() +
                                                  "\nSTATION_NAME garden\n" + settings);
    }

    program_result log() {
        program_result result = run_program(work_.path(), {SKYTARN_PATH, "-c", config_, "log"});
        // Both output streams of each run are searched, so a password printed in a failure message
        // fails the test as well.
        EXPECT_EQ((result.out + result.err).find(password_), std::string::npos) << result.err;
        return result;
    }

    std::string query(const std::string &sql) {
        return postgres_ ? pg_->query(sql) : maria_->query(sql);
    }
    // STATION_NAME is garden in both configurations. With PostgreSQL the rows must carry
    // PGSQL_STATION instead, so expecting roof there shows that the override took effect.
    std::string station() const { return postgres_ ? "roof" : "garden"; }

    // The stored times, in time order, comma-separated.
    std::string times() {
        return query(postgres_ ? "SELECT string_agg(time::text, ',' ORDER BY time) FROM readings"
                               : "SELECT GROUP_CONCAT(time ORDER BY time) FROM readings");
    }

    // Only the pointer for the chosen server is set; the other stays null, so these must branch on
    // postgres_.
    void stop() { postgres_ ? pg_->stop() : maria_->stop(); }
    void start() { postgres_ ? pg_->start() : maria_->start(); }

    std::string spool() const { return read_text_file((work_.path() / spool_file_name).string()); }
    std::string page() const { return read_text_file((work_.path() / "www/index.html").string()); }

    // Reading times are whole seconds and a station has one row per time, so two runs within one
    // second would leave a single row. 1100 ms is sure to cross into the next second.
    static void next_second() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

    bool postgres_ = false;
    std::unique_ptr<postgres_server> pg_;
    std::unique_ptr<mariadb_server> maria_;
    std::string password_;
    tarnsim_process sim_{reading_image};
    temp_folder work_;
    std::string config_;
};

TEST_P(log_on_server, stores_a_row_per_run_and_spools_while_the_server_is_down) {
    const program_result first = log();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(query("SELECT count(*) FROM readings WHERE station = '" + station() + "'"), "1");
    EXPECT_EQ(query("SELECT outdoor_temperature FROM readings"), "-3.5");
    EXPECT_EQ(query("SELECT forecast FROM readings"), "Sunny");
    EXPECT_EQ(page().find("holds no readings"), std::string::npos);
    EXPECT_NE(page().find("\"station\":\"" + station() + "\""), std::string::npos);

    stop();
    for (int run = 1; run <= 2; ++run) {
        next_second();
        const program_result down = log();
        EXPECT_EQ(down.status, 3);
        EXPECT_NE(down.err.find("skytarn-spool.jsonl"), std::string::npos) << down.err;
        const std::string spooled_now = spool();
        EXPECT_EQ(std::count(spooled_now.begin(), spooled_now.end(), '\n'), run);
    }
    // Copied before the server returns, because the next successful run empties the spool.
    const std::string spooled = spool();

    start();
    next_second();
    const program_result back = log();
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(spool(), "");
    const std::string stored = times();
    // Four times have three commas between them: one from the first run, two from the spool and
    // one from the run that drained it.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), ',') + 1, 4) << stored;
    // The spooled readings' times are among the stored, in order.
    std::size_t line_start = 0;
    std::string spooled_times;
    for (std::size_t end; (end = spooled.find('\n', line_start)) != std::string::npos;
         line_start = end + 1) {
        const std::string line = spooled.substr(line_start, end - line_start);
        const auto reading = reading_from_json(line);
        ASSERT_TRUE(reading) << line;
        spooled_times += (spooled_times.empty() ? "" : ",") + std::to_string(reading->time);
    }
    // One unbroken match is required: with 102 and 104 spooled, 100,102,104,106 passes, but
    // 100,104,102,106 does not.
    EXPECT_NE(stored.find(spooled_times), std::string::npos) << stored << " / " << spooled_times;
}

INSTANTIATE_TEST_SUITE_P(backends, log_on_server, ::testing::Values("postgresql", "mysql"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
