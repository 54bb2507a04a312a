// skytarn log, the built executable, against tarnsim on a pty, with the
// weather log in an SQLite file of the working folder: the rows it stores,
// the limits, and the spool when the file is locked, newer or cut.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/file_lock.h"

#include "e2e/program_run.h"
#include "e2e/reading_image.h"
#include "e2e/tarnsim_process.h"
#include "reading/reading_json.h"
#include "store/reading_spool.h"
#include "tests/store/sqlite_rows.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

// The row of reading_image, after its station and time.
const char image_values[] = "21.4|-3.5|-6.3|-8.8|38|81|4.2|292.5|0.25|1.2|412.37|1021.3|1009.2|"
                            "Rising|Sunny";

// The search goes on one character after the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa". With "\n" as the part, it counts whole lines.
int count_of(const std::string &text, const std::string &part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each run is a process of its own, so whatever passes from one run to the next does so through
// the database and spool files in work_. The tests look at those files directly between runs.
class skytarn_log : public ::testing::Test {
  protected:
    void SetUp() override { config(""); }

    // SetUp has already written this file with no extra settings; a test that needs some calls
    // this again before its run. No SQLITE_FILE is given, so the program falls back on skytarn.db
    // in its working folder, the file db_path names.
    void config(const std::string &settings) {
        config_path_ = work_.write("station.conf", "SERIAL_DEVICE " + sim_.device() +
                                                       "\nSTATION_NAME home\n" + settings);
    }

    program_result log() {
        return run_program(work_.path(), {SKYTARN_PATH, "-c", config_path_, "log"});
    }

    std::vector<std::string> rows() {
        // The connection lasts only for this call, so it holds no lock on the file when the next
        // run starts.
        sqlite_file file(db_path());
        return file.rows(all_rows_sql);
    }

    // The times of the stored rows, in order.
    std::vector<long long> times() {
        sqlite_file file(db_path());
        std::vector<long long> result;
        for (const std::string &row : file.rows("SELECT time FROM readings ORDER BY time"))
            result.push_back(std::stoll(row));
        return result;
    }

    std::string db_path() const { return (work_.path() / "skytarn.db").string(); }
    std::string spool() const { return read_text_file((work_.path() / spool_file_name).string()); }

    tarnsim_process sim_{reading_image};
    temp_folder work_;
    std::string config_path_;
};

TEST_F(skytarn_log, stores_a_row_per_run_and_one_for_two_runs_in_the_same_second) {
    // The clock is read on both sides of the run, as the row's time is known only to lie between
    // the two.
    const long long before = std::time(nullptr);
    const program_result first = log();
    const long long after = std::time(nullptr);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    std::vector<std::string> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // The first five characters are "home|", and stoll stops at the next '|', which leaves the
    // time alone.
    const long long time = std::stoll(stored[0].substr(5));
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    EXPECT_EQ(stored[0], "home|" + std::to_string(time) + "|" + image_values);

    // Two runs that start and end within one second leave one row. time()
    // follows a coarse clock that may lag a tick behind: start well past the
    // turn of the second.
    bool same_second = false;
    // An attempt that crosses into the next second may rightly leave two rows, so it proves
    // nothing and is tried again. From 10.30 s the wait ends at 11.05 s, which leaves about 0.95 s
    // for both runs.
    for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
        const auto now = std::chrono::system_clock::now();
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) +
                                      std::chrono::milliseconds(50));
        // Counted afresh on each attempt, because the attempts that did not fit have left rows of
        // their own.
        const std::size_t rows_before = times().size();
        const long long start = std::time(nullptr);
        EXPECT_EQ(log().status, 0);
        EXPECT_EQ(log().status, 0);
        same_second = std::time(nullptr) == start;
        if (same_second) {
            EXPECT_EQ(times().size(), rows_before + 1);
        }
    }
    ASSERT_TRUE(same_second) << "no two runs fitted in one second";
    // The second reading of a second is simply not stored. It is not taken for a failure, so it
    // must not end up in the spool.
    EXPECT_EQ(spool(), "");
}

TEST_F(skytarn_log, a_value_outside_its_limit_is_stored_as_null_and_named_once) {
    // The image has -3.5 outdoors, above the upper limit of -10, and 38 indoors, below the lower
    // limit of 40, so both ends of a limit are tried.
    config("LIMIT_OUTDOOR_TEMPERATURE -60 -10\nLIMIT_INDOOR_HUMIDITY 40 100\n");
    const program_result result = log();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(count_of(result.err, "outdoor_temperature -3.5 is outside its limit -60 to -10"), 1)
        << result.err;
    EXPECT_EQ(count_of(result.err, "indoor_humidity 38 is outside its limit 40 to 100"), 1)
        << result.err;
    // Two lines in all: nothing else is reported, and a value out of its limits does not make the
    // run fail.
    EXPECT_EQ(count_of(result.err, "\n"), 2) << result.err;
    const std::vector<std::string> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // Only the two values out of their limits turn to NULL, while their neighbours in the row
    // stay.
    EXPECT_NE(stored[0].find("|21.4|NULL|-6.3|-8.8|NULL|81|4.2|"), std::string::npos) << stored[0];
}

TEST_F(skytarn_log, a_locked_file_spools_the_reading_and_the_next_run_drains_it) {
    // This run makes the table and the first row, so that the lock taken next is the only thing in
    // the way of the second run.
    ASSERT_EQ(log().status, 0);
    // The spooled reading must not share the first one's second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    sqlite_file holder(db_path());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a change having to be made.
    // Reading still works in WAL mode, which is why times() can count the rows below while the
    // lock is held.
    holder.run("BEGIN IMMEDIATE");
    const program_result locked = log();
    EXPECT_EQ(locked.status, 3);
    EXPECT_NE(locked.err.find("database is locked"), std::string::npos) << locked.err;
    EXPECT_NE(locked.err.find("skytarn-spool.jsonl"), std::string::npos) << locked.err;
    const std::string spooled = spool();
    ASSERT_EQ(count_of(spooled, "\n"), 1) << spooled;
    // The line has to parse without its newline, since the next run recovers the reading from this
    // text alone.
    const std::optional<station_reading> reading =
        reading_from_json(spooled.substr(0, spooled.size() - 1));
    ASSERT_TRUE(reading) << spooled;
    EXPECT_EQ(times().size(), 1u);
    holder.run("ROLLBACK");

    const program_result drained = log();
    ASSERT_EQ(drained.status, 0) << drained.err;
    const std::vector<long long> all = times();
    // Three rows: the first run's, the spooled one and the draining run's own. The spooled reading
    // is in the middle because it keeps the time it was taken at, not the time it was drained.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], static_cast<long long>(reading->time));
    EXPECT_EQ(rows()[1], "home|" + std::to_string(all[1]) + "|" + image_values);
    EXPECT_EQ(spool(), "");
}

TEST_F(skytarn_log, a_newer_schema_is_refused_and_the_reading_spooled) {
    {
        // The block closes this connection before the program opens the file.
        sqlite_file file(db_path());
        file.run("CREATE TABLE skytarn_schema (version INTEGER NOT NULL);"
                 "INSERT INTO skytarn_schema VALUES (7)");
    }
    const program_result result = log();
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("schema version 7, newer than version 1"), std::string::npos)
        << result.err;
    EXPECT_EQ(count_of(spool(), "\n"), 1);
    sqlite_file file(db_path());
    // A refused file must be left unchanged, so not even the table of readings may have been added
    // to it.
    EXPECT_TRUE(file.rows("SELECT name FROM sqlite_master WHERE name = 'readings'").empty());
}

TEST_F(skytarn_log, a_spool_with_a_cut_last_line_is_drained_past_it) {
    station_reading old;
    old.time = 1767225600;
    old.outdoor_temperature = 1.5;
    const std::string whole = reading_to_json(old).dump() + "\n";
    // The spool ends in the first 30 characters of a line with no newline, as a write broken off
    // halfway leaves it.
    work_.write(spool_file_name, whole + whole.substr(0, 30));
    const program_result result = log();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("passed over 1 line"), std::string::npos) << result.err;
    const std::vector<std::string> stored = rows();
    // One row from the whole line and one from this run. The older time sorts first, so stored[0]
    // is the drained reading, with NULL for each value it never had.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "home|1767225600|NULL|1.5|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                         "NULL|NULL|NULL|NULL");
    // The cut line goes as well; if it stayed, each later run would report it again.
    EXPECT_EQ(spool(), "");
}

TEST_F(skytarn_log, a_database_that_is_no_backend_is_a_configuration_error) {
    config("DATABASE oracle\n");
    const program_result result = log();
    // A wrong setting exits with 2, unlike the 3 of a database that fails, but the reading already
    // taken is kept in the spool either way.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("DATABASE must be sqlite, postgresql or mysql, not 'oracle'"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(count_of(spool(), "\n"), 1);
}

// A line of the spool for `time` with `outdoor` degrees outside.
std::string spool_line(std::time_t time, double outdoor) {
    station_reading reading;
    reading.time = time;
    reading.outdoor_temperature = outdoor;
    return reading_to_json(reading).dump() + "\n";
}

TEST_F(skytarn_log, a_spooled_reading_the_database_refuses_is_set_aside_and_the_rest_stored) {
    // The trigger below needs the table, which this first run creates.
    ASSERT_EQ(log().status, 0);
    {
        sqlite_file file(db_path());
        file.run("CREATE TRIGGER refuse_hot BEFORE INSERT ON readings "
                 "WHEN NEW.outdoor_temperature > 50 BEGIN SELECT RAISE(ABORT, 'too hot'); END");
    }
    // This run's reading must fall in another second than the first one's, or it would count as
    // the same row and the total below would be 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string hot = spool_line(1767225600, 99.5);
    // The refused line comes first, so the good one five minutes later is stored only if draining
    // goes on after a refusal.
    work_.write(spool_file_name, hot + spool_line(1767225900, 1.5));
    const program_result first = log();
    EXPECT_EQ(first.status, 3);
    EXPECT_NE(first.err.find("too hot"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("1 spooled reading(s) the database refused are kept in "
                             "skytarn-spool-refused.jsonl"),
              std::string::npos)
        << first.err;
    // Three rows: the drained reading of 1.5 degrees, the first run's and this run's. The one of
    // 99.5 degrees is in the refused file alone, byte for byte as it was spooled.
    const std::vector<long long> stored = times();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], 1767225900);
    EXPECT_EQ(spool(), "");
    EXPECT_EQ(read_text_file((work_.path() / refused_file_name).string()), hot);

    // The next runs are as if nothing had happened.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Exit 0 and no message show that the refused file is not tried again; otherwise the trigger
    // would fail each run from here on.
    const program_result second = log();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(times().size(), 4u);
}

// A run that finds another holding the spool waits for it, so that a line
// appended by the other is neither dropped nor raced.
TEST_F(skytarn_log, waits_for_the_spool_lock_before_draining) {
    const std::string first = spool_line(1767225600, 1.5);
    work_.write(spool_file_name, first);
    std::string error;
    // The test holds the lock itself, in the part of another run that is busy with the spool.
    file_lock held = lock_file(spool_lock_path((work_.path() / spool_file_name).string()),
                               std::chrono::seconds(1), error);
    ASSERT_TRUE(held.held()) << error;
    program_result result{};
    // log() returns only when the program has ended, and the program waits for the lock held here,
    // so the call needs a thread of its own. The result is read only after join().
    std::thread run([&] { result = log(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Still waiting: nothing stored (the file may be open, with no table
    // yet), the spool as it was.
    {
        sqlite_file file(db_path());
        // Until join() the checks are EXPECT and not ASSERT: an early return would destroy a
        // thread that can still be joined, which ends the whole test program.
        EXPECT_EQ(file.rows("SELECT name FROM sqlite_master WHERE name = 'readings'"),
                  std::vector<std::string>{});
    }
    EXPECT_EQ(spool(), first);
    // What another run appends while it holds the lock.
    work_.write(spool_file_name, first + spool_line(1767225900, 2.5));
    // The second line was written after the program started. It can be stored only if the program
    // reads the spool once it has the lock, and not before waiting.
    held.release();
    run.join();
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<long long> stored = times();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], 1767225600);
    EXPECT_EQ(stored[1], 1767225900);
    EXPECT_EQ(spool(), "");
}

} // namespace
