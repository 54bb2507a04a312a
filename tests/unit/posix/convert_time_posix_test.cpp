// The save file's data time across a change of daylight-saving time, in a
// zone given by a POSIX TZ rule (no time zone database needed).
#include "fetch/save_file.h"

#include "unit/scratch_folder.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class central_european_time : public scratch_folder {
  protected:
    void SetUp() override {
        scratch_folder::SetUp();
        if (const char *zone = std::getenv("TZ"))
            old_zone_ = zone;
        else
            had_no_zone_ = true;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }

    void TearDown() override {
        if (had_no_zone_)
            ::unsetenv("TZ");
        else
            ::setenv("TZ", old_zone_.c_str(), 1);
        ::tzset();
        scratch_folder::TearDown();
    }

  private:
    std::string old_zone_;
    bool had_no_zone_ = false;
};

TEST_F(central_european_time, convert_time_takes_the_daylight_saving_of_the_date_itself) {
    EXPECT_EQ(convert_time("2024-Jan-15", "12:00:00"), 1705316400); // 11:00 UTC
    EXPECT_EQ(convert_time("2024-Jul-01", "12:00:00"), 1719828000); // 10:00 UTC
    EXPECT_EQ(convert_time("2024-Mar-05", "14:07:09"), 1709644029);
}

TEST_F(central_european_time, values_from_before_the_clocks_went_back_age_by_the_real_time) {
    // 01:59 summer time, read 91 minutes later at 02:30 winter time: stale
    // for an hour's limit, though the clock shows only 31 minutes.
    write_file(save_file_name, "Date 2024-Oct-27\nTime 01:59:00\nUpdateSeconds 3600\nTi 12.5\n");
    saved_record saved;
    read_saved_data_at(&saved, 1729992600); // 2024-10-27 01:30 UTC
    EXPECT_EQ(saved.data_time, 1729987140); // 2024-10-26 23:59 UTC
    EXPECT_FALSE(saved.fresh);
    EXPECT_FALSE(saved.ti_set);
}

} // namespace
