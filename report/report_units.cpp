/*
 * Copies the unit settings of a configuration record into a report_units and turns metric values
 * into those units. units_of takes the factors over and picks the name to print for each quantity;
 * the conversion functions then read nothing but that report_units, so a figure and its unit name
 * come from the same settings. Wind speed is multiplied by its factor, while rain and pressure are
 * divided by theirs.
 */
#include "report/report_units.h"

#include <cmath>
#include <cstdio>

#include "station/value_codes.h"

namespace {

struct named_factor {
    double factor;
    const char *name;
};

// The factors of the configuration's unit words.
const named_factor wind_speed_names[] = {{1.0, "m/s"}, {3.6, "km/h"}, {2.23693629, "mph"}};
const named_factor rain_names[] = {{1.0, "mm"}, {25.4, "in"}};
const named_factor pressure_names[] = {{1.0, "hPa"}, {33.8638864, "inHg"}};

template <std::size_t count>
std::string name_of(const named_factor (&names)[count], double factor, const char *base,
                    const char *operation) {
    // The tolerance is relative to the table's factor, 2.54e-8 for 25.4, so a factor that differs
    // only by rounding still gets its unit word.
    for (const named_factor &named : names)
        if (std::fabs(named.factor - factor) <= 1e-9 * named.factor) return named.name;
    char text[64];
    // With no unit word the name spells out the calculation: base mm and factor 2 give "mm ÷ 2".
    std::snprintf(text, sizeof text, "%s %s %g", base, operation, factor);
    return text;
}

} // namespace

report_units units_of(const config_record &config) {
    report_units units;
    units.temperature_unit = config.temperature_unit;
    units.wind_speed_factor = config.wind_speed_factor;
    units.rain_factor = config.rain_factor;
    units.pressure_factor = config.pressure_factor;
    units.temperature_name = config.temperature_unit == 0 ? "\u00b0C" : "\u00b0F";
    units.wind_speed_name = name_of(wind_speed_names, config.wind_speed_factor, "m/s", "\u00d7");
    units.rain_name = name_of(rain_names, config.rain_factor, "mm", "\u00f7");
    units.pressure_name = name_of(pressure_names, config.pressure_factor, "hPa", "\u00f7");
    return units;
}

double temperature_in(const report_units &units, double celsius) {
    return temperature_in_unit(celsius, units.temperature_unit);
}

double wind_speed_in(const report_units &units, double metres_per_second) {
    return metres_per_second * units.wind_speed_factor;
}

double rain_in(const report_units &units, double millimetres) {
    return millimetres / units.rain_factor;
}

double pressure_in(const report_units &units, double hectopascals) {
    return hectopascals / units.pressure_factor;
}
