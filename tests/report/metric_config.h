// The configuration record with its defaults' units (Celsius, m/s, mm,
// hPa), for the page's tests and benchmark.
#pragma once

#include <cstring>

#include "station/config.h"

inline config_record metric_config() {
    config_record config;
    std::memset(&config, 0, sizeof config);
    config.wind_speed_factor = 1;
    config.rain_factor = 1;
    config.pressure_factor = 1;
    return config;
}
