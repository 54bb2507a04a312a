// The day's rain end to end: skytarn log stores readings of a station whose
// rain total grows, earlier readings (before local midnight) are put into
// the same SQLite file through the store, and the uploads' dry runs show
// the rain since midnight: Weather Underground's dailyrainin, CWOP's P.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include "e2e/program_run.h"
#include "e2e/reading_image.h"
#include "store/sqlite_store.h"
#include "tests/store/time_zone.h"
#include "tests/upload/query_text.h"
#include "tests/upload/upload_fixture.h"
#include "upload/daily_rain.h"

namespace {

// The station's image with `total` mm on the rain counter.
std::string image_with_rain(const char *total) {
    return std::string(reading_image) + "rain total " + total + "\n";
}

station_reading earlier(std::time_t time, double rain_total) {
    station_reading reading;
    reading.time = time;
    reading.rain_total = rain_total;
    reading.outdoor_temperature = 4.5;
    return reading;
}

struct upload_view {
    std::string dailyrainin; // "" when the request has none
    std::string cwop_p;
};

class daily_rain_e2e : public ::testing::Test {
  protected:
    // The station and, for the dry runs only, the two services: skytarn log
    // runs no upload (it would reach out to the real services).
    std::string config(const tarnsim_process &sim, bool uploads) {
        return work_.write("station.conf", "SERIAL_DEVICE " + sim.device() +
                                               "\nSTATION_NAME garden\n" +
                                               (uploads ? "WEATHER_UNDERGROUND_ID KXXTEST1\n"
                                                          "WEATHER_UNDERGROUND_PASSWORD pw\n"
                                                          "CITIZEN_WEATHER_ID CW0001\n"
                                                          "CITIZEN_WEATHER_LATITUDE 5540.12N\n"
                                                          "CITIZEN_WEATHER_LONGITUDE 01224.60E\n"
                                                        : ""));
    }

    void log_with_rain(const char *total) {
        tarnsim_process sim(image_with_rain(total));
        const program_result result =
            run_program(work_.path(), {SKYTARN_PATH, "-c", config(sim, false), "log"});
        ASSERT_EQ(result.status, 0) << result.err;
    }

    // Readings put in the log directly, as earlier runs of log left them.
    void store_earlier(const std::vector<station_reading> &readings) {
        std::string error;
        auto store = open_sqlite_store((work_.path() / "skytarn.db").string(), error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->store("garden", readings).ok);
    }

    upload_view dry_runs_with_rain(const char *total) {
        tarnsim_process sim(image_with_rain(total));
        const std::string conf = config(sim, true);
        upload_view view;
        const program_result wu =
            run_program(work_.path(), {SKYTARN_PATH, "-c", conf, "upload", "wu", "--dry-run"});
        EXPECT_EQ(wu.status, 0) << wu.err;
        for (const auto &parameter : query_parameters(wu.out.substr(0, wu.out.find('\n'))))
            if (parameter.first == "dailyrainin") view.dailyrainin = parameter.second;
        const program_result cwop =
            run_program(work_.path(), {SKYTARN_PATH, "-c", conf, "upload", "cwop", "--dry-run"});
        EXPECT_EQ(cwop.status, 0) << cwop.err;
        if (!cwop.out.empty())
            view.cwop_p = cwop_fields(cwop.out.substr(0, cwop.out.size() - 1))["P"];
        return view;
    }

    in_time_zone zone_{"XST-2"};
    temp_folder work_;
    const std::time_t midnight_ = local_midnight(std::time(nullptr));
};

TEST_F(daily_rain_e2e, the_base_is_the_last_reading_within_an_hour_before_midnight) {
    store_earlier({earlier(midnight_ - 7200, 300.00), earlier(midnight_ - 1800, 400.00)});
    log_with_rain("405.08");
    // 412.70 - 400.00 = 12.70 mm = 0.50 in.
    const upload_view view = dry_runs_with_rain("412.70");
    EXPECT_EQ(view.dailyrainin, "0.50");
    EXPECT_EQ(view.cwop_p, "050");
}

TEST_F(daily_rain_e2e, else_the_first_logged_reading_of_the_day) {
    // Older than an hour before midnight: no base.
    store_earlier({earlier(midnight_ - 7200, 300.00)});
    log_with_rain("405.08");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log_with_rain("409.00");
    // 412.70 - 405.08 = 7.62 mm = 0.30 in.
    const upload_view view = dry_runs_with_rain("412.70");
    EXPECT_EQ(view.dailyrainin, "0.30");
    EXPECT_EQ(view.cwop_p, "030");
}

TEST_F(daily_rain_e2e, without_a_base_in_the_log_the_value_is_left_out) {
    store_earlier({earlier(midnight_ - 7200, 300.00)});
    const upload_view view = dry_runs_with_rain("412.70");
    EXPECT_EQ(view.dailyrainin, "");
    EXPECT_EQ(view.cwop_p, "...");
}

} // namespace
