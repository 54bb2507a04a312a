// skytarn export, the built executable, on an SQLite weather log made by
// the backend: the CSV and JSON lines, the station's rows only, and the
// edges of --since and --until in local time and UTC.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/program_run.h"
#include "e2e/tarnsim_process.h"
#include "reading/reading_json.h"
#include "store/sqlite_store.h"
#include "support/full_reading.h"
#include "tests/store/time_zone.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

// Expected rows are written in terms of this instant: the home station has readings 0, 300 and 600
// seconds after it, which print as 00:00, 00:05 and 00:10 UTC.
constexpr std::time_t new_year = 1767225600; // 2026-01-01T00:00:00Z

// The full reading with a fraction below a tenth, a whole number and a
// small rain amount, as CSV must print them.
station_reading reading_at(std::time_t time) {
    station_reading r = full_reading(time);
    // These three values come back in csv_row as -0.05, -10.00 and 0.05, and the rest of that row
    // is what full_reading sets, so a change here or there needs the same change in the expected
    // text.
    r.outdoor_temperature = -0.05;
    r.windchill = -10.0;
    r.rain_1h = 0.05;
    return r;
}

const char header[] = "station,time,indoor_temperature,outdoor_temperature,dewpoint,windchill,"
                      "indoor_humidity,outdoor_humidity,wind_speed,wind_direction,rain_1h,"
                      "rain_24h,rain_total,relative_pressure,absolute_pressure,tendency,"
                      "forecast\n";

std::string csv_row(const std::string &time) {
    return "home," + time +
           ",21.40,-0.05,-6.30,-10.00,38,81,4.2,292.5,0.05,1.20,412.37,1021.3,1009.2,Rising,"
           "Sunny\n";
}

// The log is written by the backend inside the test and read by the program as a separate process,
// so the two share nothing but the files in work_.
class skytarn_export : public ::testing::Test {
  protected:
    // The readings go in out of order, 300 before 0, so that sorted output must come from the
    // export. The row of "shed" at 100 seconds falls between the rows of "home" and would show up
    // if the station were not filtered. The store closes when SetUp returns, before the program
    // opens the file.
    void SetUp() override {
        std::string error;
        auto store = open_sqlite_store((work_.path() / "log.db").string(), error);
        ASSERT_TRUE(store) << error;
        station_reading sparse;
        sparse.time = new_year + 600;
        ASSERT_TRUE(
            store->store("home", {reading_at(new_year + 300), reading_at(new_year), sparse}).ok);
        ASSERT_TRUE(store->store("shed", {reading_at(new_year + 100)}).ok);
        config_path_ = work_.write("station.conf", "SQLITE_FILE log.db\nSTATION_NAME home\n");
    }

    program_result run_export(const std::vector<std::string> &options) {
        // The options follow the word "export", because they belong to that command and not to the
        // program as a whole.
        std::vector<std::string> arguments = {SKYTARN_PATH, "-c", config_path_, "export"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_program(work_.path(), arguments);
    }

    // POSIX counts the offset westward, so XST-2 is two hours ahead of UTC: a time without Z such
    // as 02:00 means 00:00Z. The cases with local times depend on this.
    in_time_zone zone_{"XST-2"};
    temp_folder work_;
    std::string config_path_;
};

// A reading with nothing but a time keeps its place in the log: the 15 value columns stay empty,
// and their commas are still printed so that the columns line up with the header.
const std::string sparse_row = "home,2026-01-01T00:10:00Z,,,,,,,,,,,,,,,\n";

TEST_F(skytarn_export, prints_the_stations_rows_as_csv_in_time_order) {
    const program_result result = run_export({});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, header + csv_row("2026-01-01T00:00:00Z") +
                              csv_row("2026-01-01T00:05:00Z") + sparse_row);
}

TEST_F(skytarn_export, since_includes_its_time_and_until_excludes_its) {
    // Each case cuts the rows at 00:00, 00:05 and 00:10 UTC. Local 02:00 to 02:05:01 is 00:00:00Z
    // to 00:05:01Z, one second past the second row, so it takes two rows. Equal bounds take none,
    // even with a row standing at exactly that time.
    const struct {
        std::vector<std::string> options;
        std::string rows;
    } cases[] = {
        {{"--since", "2026-01-01T00:05Z"}, csv_row("2026-01-01T00:05:00Z") + sparse_row},
        {{"--since", "2026-01-01T00:05:01Z"}, sparse_row},
        {{"--until", "2026-01-01T00:05:00Z"}, csv_row("2026-01-01T00:00:00Z")},
        {{"--since", "2026-01-01T02:00", "--until", "2026-01-01T02:05:01"},
         csv_row("2026-01-01T00:00:00Z") + csv_row("2026-01-01T00:05:00Z")},
        {{"--since", "2026-01-01T02:00:01", "--until", "2026-01-01T02:10"},
         csv_row("2026-01-01T00:05:00Z")},
        {{"--until", "2026-01-01"}, ""}, // local midnight: 22:00 UTC before
        {{"--since", "2026-01-01", "--until", "2026-01-02"},
         csv_row("2026-01-01T00:00:00Z") + csv_row("2026-01-01T00:05:00Z") + sparse_row},
        {{"--since", "2026-01-01T00:10Z", "--until", "2026-01-01T00:10Z"}, ""},
    };
    for (const auto &c : cases) {
        const program_result result = run_export(c.options);
        // A range without rows is still a success that prints the header.
        ASSERT_EQ(result.status, 0) << result.err;
        // The failure message reads options[1], so a case added to the table needs at least two
        // options.
        EXPECT_EQ(result.out, header + c.rows) << c.options[0] << " " << c.options[1];
    }
}

TEST_F(skytarn_export, json_prints_one_reading_object_a_line) {
    const program_result result = run_export({"--format", "json", "--since", "2026-01-01T00:05Z"});
    ASSERT_EQ(result.status, 0) << result.err;
    station_reading sparse;
    sparse.time = new_year + 600;
    EXPECT_EQ(result.out, reading_to_json(reading_at(new_year + 300)).dump() + "\n" +
                              reading_to_json(sparse).dump() + "\n");
    // The comparison above builds its lines with reading_to_json, the same function as the test's
    // own, so it could not notice a change in how numbers are written. This check pins the text
    // itself.
    EXPECT_NE(result.out.find("\"outdoor_temperature_C\":-0.05,"), std::string::npos);
}

TEST_F(skytarn_export, a_command_line_it_cannot_use_exits_2) {
    // In order: an unknown format, a time that does not parse, a day February lacks, an option
    // without its value and an unknown option. Standard output must stay empty, so that a reader
    // of the CSV is not handed a header before the error.
    for (const std::vector<std::string> &options : {std::vector<std::string>{"--format", "xml"},
                                                    {"--since", "yesterday"},
                                                    {"--until", "2026-02-30"},
                                                    {"--since"},
                                                    {"--verbose"}}) {
        const program_result result = run_export(options);
        EXPECT_EQ(result.status, 2) << options[0];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage"), std::string::npos) << result.err;
    }
}

TEST_F(skytarn_export, a_missing_log_is_an_empty_one_and_no_file_is_made) {
    // An ordinary SQLite open creates a file that is missing, so the last check below shows that
    // exporting leaves the folder as it was. The notice goes to standard error, and CSV output
    // still has its header.
    const std::string config = work_.write("other.conf", "SQLITE_FILE never.db\n");
    for (const char *format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        const program_result result =
            run_program(work_.path(), {SKYTARN_PATH, "-c", config, "export", "--format", format});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string(format) == "csv" ? header : "");
        EXPECT_EQ(result.err, "skytarn: no weather log at never.db: nothing is stored yet\n");
        EXPECT_FALSE(std::filesystem::exists(work_.path() / "never.db"));
    }
}

} // namespace
