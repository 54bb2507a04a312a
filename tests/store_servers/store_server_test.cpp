// The weather log's PostgreSQL and MariaDB backends against real servers
// that each test starts in a temporary folder on loopback: the rows and
// their values, one row per (station, time), NULL for a missing value, one
// transaction per batch, refused logins and stopped servers, the schema
// version, and the table name PostgreSQL takes from the configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/open_line.h"
#include "e2e/tarnsim_process.h"
#include "reading/acquire.h"
#include "store/mysql_store.h"
#include "store/postgresql_store.h"
#include "support/full_reading.h"
#include "support/mariadb_server.h"
#include "support/postgres_server.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a test does with a server, whichever it is.
class server_backend {
  public:
    // server_store deletes its backend through a pointer to this base, which needs a virtual
    // destructor.
    virtual ~server_backend() = default;
    // The store as the configured user; with `password` instead of the
    // right one when given.
    virtual std::unique_ptr<reading_store> open(std::string &error,
                                                const std::string *password = nullptr) = 0;
    // Asks the server directly, past the store under test, so that a mistake made alike in writing
    // and reading a value still shows.
    virtual std::string query(const std::string &sql) = 0;
    // The names of the table's columns in order, comma-separated.
    virtual std::string column_names() = 0;
    // Makes a stored value of outdoor_temperature above 50 fail its insert.
    virtual void refuse_hot_outdoor_temperature() = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual const std::string &password() const = 0;
};

class postgres_backend : public server_backend {
  public:
    std::unique_ptr<reading_store> open(std::string &error, const std::string *password) override {
        // Starts as true so that the check below proves the call cleared it. That covers failed
        // opens too: a refused login or a stopped server must not be reported as a configuration
        // error.
        bool config_error = true;
        auto store = open_postgresql_store(password ? server_.uri(*password) : server_.uri(),
                                           "readings", error, config_error);
        EXPECT_FALSE(config_error) << error;
        return store;
    }
    std::string query(const std::string &sql) override { return server_.query(sql); }
    std::string column_names() override {
        return query("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) "
                     "FROM information_schema.columns WHERE table_name = 'readings'");
    }
    // The table has to exist already, so a test stores a reading first. PostgreSQL also checks the
    // rows already there when the constraint is added, so none of them may be above 50.
    void refuse_hot_outdoor_temperature() override {
        query("ALTER TABLE readings ADD CHECK (outdoor_temperature <= 50)");
    }
    void stop() override { server_.stop(); }
    void start() override { server_.start(); }
    const std::string &password() const override { return server_.password(); }
    postgres_server &server() { return server_; }

  private:
    postgres_server server_;
};

class mariadb_backend : public server_backend {
  public:
    std::unique_ptr<reading_store> open(std::string &error, const std::string *password) override {
        // A copy of the login, so a wrong password given here does not carry over to later opens.
        mysql_login login = server_.login();
        if (password) login.password = *password;
        return open_mysql_store(login, error);
    }
    std::string query(const std::string &sql) override { return server_.query(sql); }
    std::string column_names() override {
        // information_schema lists the tables of all databases the user can see, hence the
        // condition on table_schema.
        return query("SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) "
                     "FROM information_schema.columns "
                     "WHERE table_schema = 'weather' AND table_name = 'readings'");
    }
    void refuse_hot_outdoor_temperature() override {
        // INSERT IGNORE would pass over a CHECK constraint with a warning; a
        // trigger's SIGNAL is an error it does not soften.
        query("CREATE TRIGGER refuse_hot BEFORE INSERT ON readings FOR EACH ROW "
              "IF NEW.outdoor_temperature > 50 THEN "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'too hot'; END IF");
    }
    void stop() override { server_.stop(); }
    void start() override { server_.start(); }
    const std::string &password() const override { return server_.password(); }

  private:
    mariadb_server server_;
};

// Everything stored for `station` in [since, until), in the order visited.
std::vector<station_reading> stored(reading_store &store, const std::string &station,
                                    std::time_t since = 0, std::time_t until = 4102444800) {
    // The default range takes in the times these tests store, such as 1766390100. A failed read is
    // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and
    // the readings visited so far are returned.
    std::vector<station_reading> readings;
    const store_result result =
        store.for_each(station, since, until, [&](const station_reading &r) {
            readings.push_back(r);
            // true asks for the next row; false would end the visit.
            return true;
        });
    EXPECT_TRUE(result.ok) << result.message;
    return readings;
}

// Runs each test once per server kind. GoogleTest builds a new fixture for every test, so each
// begins with a server of its own and no readings table.
class server_store : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        const bool postgres = std::string(GetParam()) == "postgresql";
        const std::string why =
            postgres ? postgres_server::unavailable() : mariadb_server::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        if (postgres)
            backend_ = std::make_unique<postgres_backend>();
        else
            backend_ = std::make_unique<mariadb_backend>();
        store_ = open();
        // A fatal failure in SetUp keeps the test body from running, so the tests use store_
        // without checking it again.
        ASSERT_TRUE(store_);
    }

    std::unique_ptr<reading_store> open() {
        std::string error;
        // The default for the password comes from the declaration in server_backend. The overrides
        // declare none, so leaving it out works only through the base type, as here.
        auto store = backend_->open(error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // ASSERT returns from this helper only: after a failed store the calling test goes on, already
    // marked as failed.
    void store_ok(const std::string &station, const std::vector<station_reading> &readings) {
        const store_result result = store_->store(station, readings);
        ASSERT_TRUE(result.ok) << result.message;
    }

    std::string count(const std::string &where = "TRUE") {
        return backend_->query("SELECT count(*) FROM readings WHERE " + where);
    }

    // Declared before store_ and so destroyed after it: the store closes its connection while its
    // server still exists.
    std::unique_ptr<server_backend> backend_;
    std::unique_ptr<reading_store> store_;
};

TEST_P(server_store, stores_every_value_of_a_reading_in_the_tables_columns) {
    const station_reading reading = full_reading(1766390100);
    store_ok("home", {reading});

    EXPECT_EQ(backend_->column_names(),
              "station,time,indoor_temperature,outdoor_temperature,dewpoint,windchill,"
              "indoor_humidity,outdoor_humidity,wind_speed,wind_direction,rain_1h,rain_24h,"
              "rain_total,relative_pressure,absolute_pressure,tendency,forecast");
    // The server does the comparing, so the check does not depend on how either one prints a
    // number. A count of 1 means one row matched on all the conditions.
    EXPECT_EQ(count("station = 'home' AND time = 1766390100 AND outdoor_temperature = -3.5 "
                    "AND outdoor_humidity = 81 AND rain_total = 412.37 AND forecast = 'Sunny'"),
              "1");
    EXPECT_EQ(stored(*store_, "home"), std::vector<station_reading>{reading});
    // A store opened afresh reads the same.
    EXPECT_EQ(stored(*open(), "home"), std::vector<station_reading>{reading});
}

TEST_P(server_store, stores_the_reading_of_the_simulated_station) {
    tarnsim_process sim(read_text_file(SKYTARN_SOURCE_DIR "/sim/images/demo.img"));
    station_reading reading;
    {
        // The inner block closes the line to the simulated station as soon as the reading is
        // taken, before anything is stored.
        open_line line(sim.device());
        reading = read_station_reading(line.get());
    }
    store_ok("home", {reading});
    EXPECT_EQ(count("outdoor_temperature = -3.5 AND wind_direction = 292.5 AND "
                    "absolute_pressure = 1009.2 AND tendency = 'Rising'"),
              "1");
    // The image's figures, whatever noise their decoding left (its dew
    // point decodes a hair below -6.3).
    EXPECT_EQ(stored(*store_, "home"), std::vector<station_reading>{full_reading(reading.time)});
}

// The two readings differ in outdoor temperature, -3.5 against 5.0, so the value read back tells
// which one was kept. A repeat is passed over without an error, since store_ok demands success
// each time.
TEST_P(server_store, the_same_station_and_time_twice_leaves_the_first_row) {
    station_reading first = full_reading(1000);
    station_reading second = first;
    second.outdoor_temperature = 5.0;
    store_ok("home", {first});
    store_ok("home", {second});
    store_ok("home", {first, second}); // within one batch as well
    EXPECT_EQ(count(), "1");
    EXPECT_EQ(stored(*store_, "home"), std::vector<station_reading>{first});

    // Another station at the same time is a row of its own; names differing
    // in case are two stations.
    store_ok("Home", {second});
    store_ok("garden", {second});
    // One row each for home, Home and garden, all at time 1000.
    EXPECT_EQ(count(), "3");
    EXPECT_EQ(stored(*store_, "Home"), std::vector<station_reading>{second});
}

TEST_P(server_store, a_missing_value_is_stored_as_null) {
    station_reading reading = full_reading(2000);
    reading.outdoor_temperature.reset();
    reading.outdoor_humidity.reset();
    reading.wind_speed.reset();
    reading.wind_direction.reset();
    // The tendency is text and has no unset state, so an empty string stands for a missing value
    // and must become NULL, not ''.
    reading.tendency.clear();
    store_ok("home", {reading});
    EXPECT_EQ(count("outdoor_temperature IS NULL AND outdoor_humidity IS NULL AND "
                    "wind_speed IS NULL AND wind_direction IS NULL AND tendency IS NULL AND "
                    "indoor_temperature = 21.4 AND forecast = 'Sunny'"),
              "1");
    // Reading turns NULL back into an unset value, or into an empty string for the tendency, so
    // the reading survives the round trip unchanged.
    EXPECT_EQ(stored(*store_, "home"), std::vector<station_reading>{reading});

    // A value that is no number is no reading either.
    station_reading not_a_number = full_reading(2001);
    not_a_number.absolute_pressure = std::nan("");
    store_ok("home", {not_a_number});
    // Asked of the server directly, because a NaN equals nothing, not even itself, and the reading
    // could not be compared with what was stored. NULL here is the text query() gives for a null
    // value.
    EXPECT_EQ(backend_->query("SELECT absolute_pressure FROM readings WHERE time = 2001"), "NULL");
}

TEST_P(server_store, keeps_the_stations_figures_not_the_noise_of_their_decoding) {
    // Values as the station's digits decode (digit sums, less the offset of
    // a temperature): most miss their decimal figure by a bit of binary
    // noise, which the row must not keep, as the SQLite log does not.
    station_reading noisy = full_reading(3000);
    noisy.indoor_temperature = 51.0 + 0 / 10.0 + 1 / 100.0 - 30.0;  // 21.01
    noisy.outdoor_temperature = 41.0 + 0 / 10.0 + 5 / 100.0 - 30.0; // 11.05
    noisy.dewpoint = 41.0 + 0 / 10.0 + 2 / 100.0 - 30.0;            // 11.02
    noisy.windchill = 41.0 + 0 / 10.0 + 8 / 100.0 - 30.0;           // 11.08
    noisy.wind_speed = 0.1 + 0.2;                                   // 0.3
    noisy.rain_24h = 400.0 + 1 / 10.0 + 4 / 100.0;                  // 400.14
    noisy.rain_total = 400.0 + 2 / 10.0 + 3 / 100.0;                // 400.23
    noisy.relative_pressure = 1020.0 + 0.1 + 0.2;                   // 1020.3
    // If the sum happened to give exactly 11.05, the comparisons below would pass without any
    // rounding by the store.
    ASSERT_NE(*noisy.outdoor_temperature, 11.05) << "the case needs its noise";
    store_ok("home", {noisy});

    // Starts from the noisy reading, so the fields not set below are expected back just as they
    // went in.
    station_reading figures = noisy;
    figures.indoor_temperature = 21.01;
    figures.outdoor_temperature = 11.05;
    figures.dewpoint = 11.02;
    figures.windchill = 11.08;
    figures.wind_speed = 0.3;
    figures.rain_24h = 400.14;
    figures.rain_total = 400.23;
    figures.relative_pressure = 1020.3;
    EXPECT_EQ(stored(*store_, "home"), std::vector<station_reading>{figures});
    // The server's own text for the columns shows what the row holds, so noise removed only on
    // reading would still be caught.
    EXPECT_EQ(backend_->query("SELECT concat(indoor_temperature, ' ', outdoor_temperature, ' ', "
                              "dewpoint, ' ', windchill, ' ', wind_speed, ' ', rain_24h, ' ', "
                              "rain_total, ' ', relative_pressure) FROM readings"),
              "21.01 11.05 11.02 11.08 0.3 400.14 400.23 1020.3");
}

TEST_P(server_store, visits_the_stations_rows_in_time_order_within_the_range) {
    std::string error;
    // stored() also expects the read to succeed: a log that has never been written to reads as
    // empty, not as an error.
    EXPECT_TRUE(stored(*store_, "home").empty()); // no table yet

    std::vector<station_reading> batch;
    // Out of order on purpose, so that rows coming back in insertion order would fail.
    for (const std::time_t time : {300, 100, 400, 200})
        batch.push_back(full_reading(time));
    store_ok("home", batch);
    store_ok("other", {full_reading(250)});

    std::vector<std::time_t> times;
    // The range includes its start and excludes its end: 100 is visited and 400 is not. The 250
    // lies inside it but belongs to the other station.
    for (const station_reading &reading : stored(*store_, "home", 100, 400))
        times.push_back(reading.time);
    EXPECT_EQ(times, (std::vector<std::time_t>{100, 200, 300}));

    // Stopping early, then reading again on the same connection.
    int visited = 0;
    const store_result stopped = store_->for_each("home", 0, 1000, [&](const station_reading &) {
        ++visited;
        return false;
    });
    // A visit ended by the callback counts as a success; only a failure to read would not.
    EXPECT_TRUE(stopped.ok) << stopped.message;
    EXPECT_EQ(visited, 1);
    // Three rows of the stopped visit were never handed over. They must not block the next
    // statements on this connection, neither this read nor the store after it.
    EXPECT_EQ(stored(*store_, "home").size(), 4u);
    store_ok("home", {full_reading(500)});
    // Five rows for home, at 100, 200, 300, 400 and 500, and one for other.
    EXPECT_EQ(count(), "6");
}

TEST_P(server_store, a_batch_is_stored_whole_or_not_at_all) {
    // This first store creates the table, which the rule added next needs.
    store_ok("home", {full_reading(1)});
    backend_->refuse_hot_outdoor_temperature();
    station_reading hot = full_reading(3);
    hot.outdoor_temperature = 60.0;
    // The acceptable reading comes before the hot one, so by the time the insert fails there is a
    // row to roll back. Without one transaction around the batch, time 2 would stay and the count
    // would be 2.
    const store_result result = store_->store("home", {full_reading(2), hot});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(count(), "1");
    // The connection is good for the next batch.
    store_ok("home", {full_reading(2)});
    EXPECT_EQ(count(), "2");
}

TEST_P(server_store, a_wrong_password_is_refused_without_being_shown) {
    // The random part keeps the searches below from matching ordinary words of an error message.
    const std::string wrong = "wrong-" + random_word();
    std::string error;
    EXPECT_FALSE(backend_->open(error, &wrong));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, Not(HasSubstr(wrong)));
    // The refused password and the right one are both looked for: neither may reach the message.
    EXPECT_THAT(error, Not(HasSubstr(backend_->password())));
}

TEST_P(server_store, a_stopped_server_fails_within_a_bounded_time_and_keeps_its_rows) {
    store_ok("home", {full_reading(1)});
    backend_->stop();

    // The open store's connection is gone: storing fails, it does not hang.
    const store_result lost = store_->store("home", {full_reading(2)});
    // Reading 2 is not in the log now, which is why it is stored again once the server is back.
    EXPECT_FALSE(lost.ok);
    EXPECT_THAT(lost.message, Not(HasSubstr(backend_->password())));

    // The steady clock is not moved by changes to the system time, so the measured wait is the
    // real one.
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_FALSE(backend_->open(error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, Not(HasSubstr(backend_->password())));

    backend_->start();
    // The new store replaces the one whose connection was lost when the server stopped.
    store_ = open();
    ASSERT_TRUE(store_);
    store_ok("home", {full_reading(2)});
    // Reading 1, stored before the stop, has to survive the restart beside the new reading 2.
    EXPECT_EQ(stored(*store_, "home").size(), 2u);
}

TEST_P(server_store, a_newer_schema_is_refused_with_a_clear_message) {
    // Stores a reading first, so that the log's tables are in place before the version is changed.
    store_ok("home", {full_reading(1)});
    // One above the version this build knows is the smallest that counts as newer.
    backend_->query("UPDATE skytarn_schema SET version = " +
                    std::to_string(store_schema_version + 1));
    std::string error;
    EXPECT_FALSE(backend_->open(error));
    EXPECT_THAT(error, HasSubstr("newer"));
    EXPECT_THAT(error, HasSubstr("version " + std::to_string(store_schema_version + 1)));
}

// The names also choose the server: SetUp takes postgresql as PostgreSQL and anything else as
// MariaDB. They become the test name suffixes too, where GoogleTest allows only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(backends, server_store, ::testing::Values("postgresql", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });

// Provides a server but no open store, since these tests open their own with different table names
// and connection strings.
class postgres_store : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = postgres_server::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        server_ = std::make_unique<postgres_server>();
    }
    std::unique_ptr<postgres_server> server_;
};

// PostgreSQL cuts an identifier to 63 bytes, so 64 letters would silently name another table and
// are refused, while 63 are accepted below. config_error starts at the opposite of the expected
// value in both loops, so a call that left it alone would fail.
TEST_F(postgres_store, a_table_name_that_is_not_a_plain_identifier_is_a_configuration_error) {
    for (const std::string &table : std::vector<std::string>{
             "readings; DROP TABLE skytarn_schema", "readings\"", "weather-log", "2024", "my table",
             "", "r\xc3\xa9sum\xc3\xa9", std::string(64, 'r')}) {
        std::string error;
        bool config_error = false;
        EXPECT_FALSE(open_postgresql_store(server_->uri(), table, error, config_error)) << table;
        EXPECT_TRUE(config_error) << table;
        EXPECT_THAT(error, HasSubstr("PGSQL_TABLE")) << table;
    }
    // A plain name is the table, created on the first store.
    for (const std::string &table :
         std::vector<std::string>{"Weather_2024", "_log", std::string(63, 'r')}) {
        std::string error;
        bool config_error = true;
        const auto store = open_postgresql_store(server_->uri(), table, error, config_error);
        ASSERT_TRUE(store) << error;
        EXPECT_FALSE(config_error);
        const store_result result = store->store("home", {full_reading(1)});
        ASSERT_TRUE(result.ok) << result.message;
        // The quotes matter: unquoted, PostgreSQL would fold Weather_2024 to lower case and look
        // for another table. Finding the row this way shows that the name kept its case.
        EXPECT_EQ(server_->query("SELECT count(*) FROM \"" + table + "\""), "1") << table;
    }
}

TEST_F(postgres_store, a_connection_string_that_does_not_parse_hides_its_password) {
    const std::string password = "s3cret-" + random_word();
    // %zz is not a valid percent escape, so the string fails to parse before any connection is
    // tried.
    const std::string connect = "postgresql://skytarn:" + password +
                                "%zz@127.0.0.1:" + std::to_string(server_->port()) + "/postgres";
    // libpq itself echoes the bad token, password and all.
    char *raw = nullptr;
    // On failure libpq returns null and leaves a message in raw, which the caller must release
    // with PQfreemem.
    PQconninfoOption *parsed = PQconninfoParse(connect.c_str(), &raw);
    ASSERT_FALSE(parsed);
    ASSERT_TRUE(raw);
    // Shows that the danger is real: passing libpq's message on unchanged would reveal the
    // password, so the last check of this test has something to catch.
    EXPECT_THAT(raw, HasSubstr(password));
    PQfreemem(raw);

    std::string error;
    bool config_error = false;
    EXPECT_FALSE(open_postgresql_store(connect, "readings", error, config_error));
    EXPECT_TRUE(config_error);
    EXPECT_THAT(error, HasSubstr("PGSQL_CONNECT"));
    EXPECT_THAT(error, Not(HasSubstr(password)));
}

// Like postgres_store, a server without an open store; the test opens one with the login as it is.
class mariadb_store : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = mariadb_server::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        server_ = std::make_unique<mariadb_server>();
    }
    std::unique_ptr<mariadb_server> server_;
};

TEST_F(mariadb_store, a_text_longer_than_its_column_is_refused_not_cut) {
    std::string error;
    const auto store = open_mysql_store(server_->login(), error);
    ASSERT_TRUE(store) << error;
    // 64 characters fit, in any script; 65 do not.
    std::string wide;
    // Each character takes two bytes in UTF-8, so the name is 64 characters but 128 bytes. A limit
    // counted in bytes would refuse it.
    for (int i = 0; i < 64; ++i)
        wide += "\xc3\xa9";
    const store_result fits = store->store(wide, {full_reading(1)});
    ASSERT_TRUE(fits.ok) << fits.message;
    EXPECT_EQ(stored(*store, wide).size(), 1u);

    const store_result station = store->store(std::string(65, 's'), {full_reading(1)});
    EXPECT_FALSE(station.ok);
    EXPECT_THAT(station.message, HasSubstr("longer than 64"));
    station_reading long_forecast = full_reading(2);
    long_forecast.forecast = std::string(33, 'f');
    // Reading 3 is fine by itself but shares a batch with the long forecast, so it must not be
    // stored either.
    EXPECT_FALSE(store->store("home", {full_reading(3), long_forecast}).ok);
    // Only the row under the 64-character name is left; neither refused call added anything.
    EXPECT_EQ(server_->query("SELECT count(*) FROM readings"), "1");
}

} // namespace

// A listener on loopback that takes connections and never says a word, as
// a server that hangs does.
class silent_server {
  public:
    silent_server() {
        // The port in address is zero, so bind lets the system pick a free one, and getsockname
        // then reads it back. Nothing ever calls accept: the kernel completes connections into the
        // listen queue by itself, so a client connects and then waits for a reply that does not
        // come.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~silent_server() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    silent_server(const silent_server &) = delete;
    silent_server &operator=(const silent_server &) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(silent_server_store, opening_gives_up_within_a_bounded_time) {
    silent_server silent;
    const std::string password = "s3cret-" + random_word();
    // Runs one attempt to open a store and returns how long it took. It also checks that the
    // attempt failed with a message and that the password is not in it.
    const auto given_up_within = [&](const std::function<bool(std::string &)> &open) {
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(open(error));
        EXPECT_FALSE(error.empty());
        EXPECT_THAT(error, Not(HasSubstr(password)));
        return std::chrono::steady_clock::now() - started;
    };
    EXPECT_LT(given_up_within([&](std::string &error) {
                  // Needed for the call only; this test does not look at whether the failure is
                  // blamed on the configuration.
                  bool config_error = false;
                  return open_postgresql_store("postgresql://skytarn:" + password + "@127.0.0.1:" +
                                                   std::to_string(silent.port()) + "/postgres",
                                               "readings", error, config_error) != nullptr;
              }),
              std::chrono::seconds(15));
    // The limit is wider than for PostgreSQL: 40 seconds against 15. Both only have to show that
    // the wait ends.
    EXPECT_LT(given_up_within([&](std::string &error) {
                  mysql_login login{"127.0.0.1", silent.port(), "skytarn", password, "weather"};
                  return open_mysql_store(login, error) != nullptr;
              }),
              std::chrono::seconds(40));
}
