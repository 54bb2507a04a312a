// A weather log held in memory: the reading_store interface over a sorted
// list per station, for tests of what reads the log. It can be told to fail.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "store/reading_store.h"

// Keeps each station's readings in a vector sorted by time, which store fills and for_each walks
// from oldest to newest. The binary search in store relies on that order, so rows must be added
// only at the place it finds. After fail, both methods return a failure and leave the rows and the
// visitor alone.
class memory_store : public reading_store {
  public:
    store_result store(const std::string &station,
                       const std::vector<station_reading> &readings) override {
        if (failing_) return store_result::failure("the test's log is down");
        std::vector<station_reading> &rows = rows_[station];
        for (const station_reading &reading : readings) {
            const auto at = std::lower_bound(
                rows.begin(), rows.end(), reading.time,
                [](const station_reading &row, std::time_t time) { return row.time < time; });
            // A reading whose time is already held is dropped without an error, so the first one
            // stored for a time stays.
            if (at == rows.end() || at->time != reading.time) rows.insert(at, reading);
        }
        return store_result::success();
    }

    store_result for_each(const std::string &station, std::time_t since, std::time_t until,
                          const std::function<bool(const station_reading &)> &visit) override {
        if (failing_) return store_result::failure("the test's log is down");
        const auto found = rows_.find(station);
        if (found == rows_.end()) return store_result::success();
        // The range includes since but not until. A visitor that returns false ends the walk,
        // which still counts as success.
        for (const station_reading &row : found->second)
            if (row.time >= since && row.time < until && !visit(row)) break;
        return store_result::success();
    }

    void fail() { failing_ = true; }

  private:
    std::map<std::string, std::vector<station_reading>> rows_;
    bool failing_ = false;
};
