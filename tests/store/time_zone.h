// The process's time zone set to TZ `zone` for the life of the object
// (the children it starts inherit it), and put back after.
#pragma once

#include <cstdlib>
#include <ctime>

#include <string>

class in_time_zone {
  public:
    explicit in_time_zone(const char *zone) {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~in_time_zone() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};
