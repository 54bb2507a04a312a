// Sets the C library's time zone for a test and puts the old one back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class local_zone {
  public:
    explicit local_zone(const char *zone) {
        if (const char *old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~local_zone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    local_zone(const local_zone &) = delete;
    local_zone &operator=(const local_zone &) = delete;

  private:
    std::optional<std::string> old_;
};

// Central European time, with its summer time.
constexpr const char *central_europe = "CET-1CEST,M3.5.0,M10.5.0/3";
