// The SQLite backend on a file in a temporary folder: the table it makes,
// what it stores and leaves, what it reads back and in what order, and the
// schema versions it refuses.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "e2e/tarnsim_process.h"
#include "store/reading_columns.h"
#include "store/sqlite_store.h"
#include "support/full_reading.h"
#include "tests/store/sqlite_rows.h"

namespace {

class sqlite_store_test : public ::testing::Test {
  protected:
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is reported
    // here and gives back null. Each test asserts the pointer itself before using it.
    std::unique_ptr<reading_store> open() {
        std::string error;
        auto store = open_sqlite_store(path_, error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // Collects the readings from `since` up to but not including `until`. The callback's true asks
    // for the next one.
    std::vector<station_reading> visit(reading_store &store, const std::string &station,
                                       std::time_t since, std::time_t until) {
        std::vector<station_reading> seen;
        const store_result result =
            store.for_each(station, since, until, [&](const station_reading &r) {
                seen.push_back(r);
                return true;
            });
        EXPECT_TRUE(result.ok) << result.message;
        return seen;
    }

    temp_folder folder_;
    // Built from folder_, so it has to be declared after it.
    std::string path_ = (folder_.path() / "log.db").string();
};

TEST_F(sqlite_store_test, creates_the_table_with_its_columns_key_and_version_in_wal_mode) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->store("home", {full_reading(1000)}).ok);
    sqlite_file file(path_);
    std::vector<std::string> columns;
    // SQLite's pk column gives a column's place in the primary key, counted from 1, and 0 for a
    // column outside it. Station is first and time second, so the expected list starts with 1, 2
    // and then only zeros.
    for (const std::string &row : file.rows("SELECT name, pk FROM pragma_table_info('readings') "
                                            "ORDER BY cid"))
        columns.push_back(row);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < reading_column_count; ++i)
        expected.push_back(std::string(reading_column_names[i]) + "|" +
                           (i == 0   ? "1"
                            : i == 1 ? "2"
                                     : "0"));
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(file.rows("SELECT version FROM skytarn_schema"), std::vector<std::string>{"1"});
    // WAL mode is recorded in the database file itself, so this second connection sees it without
    // having set it.
    EXPECT_EQ(file.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // The text shows the column types as well: rain_1h is a real number and reads 0.0, while the
    // humidities are integers and read 38 and 81.
    EXPECT_EQ(file.rows(all_rows_sql),
              std::vector<std::string>{"home|1000|21.4|-3.5|-6.3|-8.8|38|81|4.2|292.5|0.0|1.2|"
                                       "412.37|1021.3|1009.2|Rising|Sunny"});
}

TEST_F(sqlite_store_test, keeps_the_first_row_of_a_station_and_time_and_missing_values_as_null) {
    auto store = open();
    ASSERT_TRUE(store);
    station_reading sparse;
    sparse.time = 2000;
    sparse.indoor_temperature = 20.004999; // stored at the station's resolution
    ASSERT_TRUE(store->store("home", {sparse}).ok);
    // The reading for 2000 meets the sparse row already there and is left out, yet the call
    // succeeds and the one for 1000 beside it is stored.
    ASSERT_TRUE(store->store("home", {full_reading(2000), full_reading(1000)}).ok);
    ASSERT_TRUE(store->store("shed", {full_reading(2000)}).ok);
    sqlite_file file(path_);
    const std::vector<std::string> rows = file.rows(all_rows_sql);
    // Home at 1000, home at 2000 and shed at 2000. The station is part of the key, so two stations
    // may share a time.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "home|2000|20.0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                       "NULL|NULL|NULL");
    EXPECT_EQ(rows[2].substr(0, 10), "shed|2000|");

    const std::vector<station_reading> home =
        visit(*store, "home", 0, std::numeric_limits<std::time_t>::max());
    ASSERT_EQ(home.size(), 2u);
    EXPECT_EQ(home[0], full_reading(1000));
    // The store gives back the rounded value, 20.0 for 20.004999, so the expected reading is
    // changed to match.
    sparse.indoor_temperature = 20.0;
    EXPECT_EQ(home[1], sparse);
}

TEST_F(sqlite_store_test, visits_since_inclusive_until_exclusive_in_time_order_and_stops_early) {
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_TRUE(visit(*store, "home", 0, 10000).empty()); // no table yet
    // Stored out of order, so that the order seen below comes from the query.
    ASSERT_TRUE(store
                    ->store("home", {full_reading(300), full_reading(100), full_reading(200),
                                     full_reading(400)})
                    .ok);
    std::vector<std::time_t> times;
    // The bounds fall exactly on two stored times: 200 is visited and 400 is not.
    for (const station_reading &r : visit(*store, "home", 200, 400))
        times.push_back(r.time);
    EXPECT_EQ(times, (std::vector<std::time_t>{200, 300}));
    EXPECT_TRUE(visit(*store, "elsewhere", 0, 10000).empty());

    // The second call gets false from 2 < 2 and ends the visit with two of the four rows unseen.
    // Stopping this way still counts as a success.
    int calls = 0;
    EXPECT_TRUE(
        store->for_each("home", 0, 10000, [&](const station_reading &) { return ++calls < 2; }).ok);
    EXPECT_EQ(calls, 2);
}

TEST_F(sqlite_store_test, refuses_a_newer_schema_and_leaves_it_alone) {
    {
        // The connection closes with the block, before the store tries the file.
        sqlite_file file(path_);
        file.run("CREATE TABLE skytarn_schema (version INTEGER NOT NULL);"
                 "INSERT INTO skytarn_schema VALUES (2)");
    }
    std::string error;
    EXPECT_FALSE(open_sqlite_store(path_, error));
    EXPECT_NE(error.find("schema version 2, newer than version 1"), std::string::npos) << error;
    sqlite_file file(path_);
    // The version must be checked before any table is made, or a refused file would already have
    // been altered.
    EXPECT_EQ(file.rows("SELECT name FROM sqlite_master WHERE name = 'readings'").size(), 0u);
}

TEST_F(sqlite_store_test, a_file_that_is_no_database_or_cannot_be_made_is_an_error) {
    std::string error;
    EXPECT_FALSE(open_sqlite_store(folder_.write("text.db", "not a database, only text\n"), error));
    EXPECT_NE(error.find("text.db"), std::string::npos) << error;
    // Emptied so that the last check cannot pass on the message of the first failure.
    error.clear();
    // SQLite creates a missing file but not a missing folder.
    EXPECT_FALSE(open_sqlite_store((folder_.path() / "missing" / "log.db").string(), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(sqlite_store_test, a_locked_file_fails_the_store_after_the_busy_time_out_and_stores_none) {
    auto store = open();
    ASSERT_TRUE(store);
    // The table and one row are made before the lock, so what follows tests only the write.
    ASSERT_TRUE(store->store("home", {full_reading(100)}).ok);
    sqlite_file holder(path_);
    holder.run("BEGIN IMMEDIATE");
    const auto start = std::chrono::steady_clock::now();
    const store_result result = store->store("home", {full_reading(200), full_reading(300)});
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("locked"), std::string::npos) << result.message;
    // The lower bound shows that the store waits for the lock instead of giving up at once. The
    // upper one leaves room for a slow machine, but not for the wait to be repeated again and
    // again.
    EXPECT_GE(waited, 5.0);
    EXPECT_LE(waited, 15.0);
    holder.run("ROLLBACK");
    // Still the one row from before the lock: neither of the two readings was stored.
    EXPECT_EQ(visit(*store, "home", 0, 10000).size(), 1u);
}

} // namespace
