// The configured units of the weather page: the configuration record's unit
// settings applied to the reading's metric values, with the units' names.
#pragma once

#include <string>

#include "station/config.h"

struct report_units {
    int temperature_unit = 0;     // 0 Celsius, anything else Fahrenheit
    double wind_speed_factor = 1; // multiplies m/s
    double rain_factor = 1;       // divides mm
    double pressure_factor = 1;   // divides hPa
    std::string temperature_name; // "°C", "°F"
    std::string wind_speed_name;  // "m/s", "km/h", "mph", or "m/s × factor"
    std::string rain_name;        // "mm", "in", or "mm ÷ factor"
    std::string pressure_name;    // "hPa", "inHg", or "hPa ÷ factor"
};

// The units that `config` sets. A factor that no unit word of the
// configuration gives is named by the factor itself.
report_units units_of(const config_record &config);

double temperature_in(const report_units &units, double celsius);
double wind_speed_in(const report_units &units, double metres_per_second);
double rain_in(const report_units &units, double millimetres);
double pressure_in(const report_units &units, double hectopascals);
