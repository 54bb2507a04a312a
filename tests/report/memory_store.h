// A weather log held in memory: the reading_store interface over a sorted
// list, for the tests of what reads the log. It also counts the rows it
// hands out, so a test sees how much of the log a reader asked for.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "store/reading_store.h"

class memory_store : public reading_store {
  public:
    store_result store(const std::string &station,
                       const std::vector<station_reading> &readings) override {
        std::vector<station_reading> &rows = rows_[station];
        for (const station_reading &reading : readings) {
            const auto at = std::lower_bound(rows.begin(), rows.end(), reading.time, earlier);
            if (at == rows.end() || at->time != reading.time) rows.insert(at, reading);
        }
        return store_result::success();
    }

    store_result for_each(const std::string &station, std::time_t since, std::time_t until,
                          const std::function<bool(const station_reading &)> &visit) override {
        ++queries;
        if (fail) return store_result::failure("the test's log is down");
        const std::vector<station_reading> &rows = rows_[station];
        for (auto at = std::lower_bound(rows.begin(), rows.end(), since, earlier);
             at != rows.end() && at->time < until; ++at) {
            ++visited;
            if (!visit(*at)) break;
        }
        return store_result::success();
    }

    long long visited = 0;
    int queries = 0;
    bool fail = false;

  private:
    static bool earlier(const station_reading &reading, std::time_t time) {
        return reading.time < time;
    }
    std::map<std::string, std::vector<station_reading>> rows_;
};
