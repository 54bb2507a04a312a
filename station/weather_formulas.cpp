#include "station/weather_formulas.h"

#include <cmath>
#include <limits>

double windchill_index(double temperature_celsius, double wind_speed_ms) {
    const double v = 3.6 * wind_speed_ms;
    if (!(v > windchill_calm_kmh)) return temperature_celsius;
    const double v016 = std::pow(v, 0.16);
    return 13.12 + 0.6215 * temperature_celsius - 11.37 * v016 +
           0.3965 * temperature_celsius * v016;
}

double dewpoint_magnus(double temperature_celsius, int humidity_percent) {
    // At 0 % the formula would reach NaN only through log(0) = -inf and
    // -inf / inf; the undefined dew point is stated here, not left to that.
    if (humidity_percent <= 0) return std::numeric_limits<double>::quiet_NaN();
    const double a = 17.2694;
    const double b = temperature_celsius > 0.0 ? 237.3 : 265.5;
    const double g =
        a * temperature_celsius / (b + temperature_celsius) + std::log(humidity_percent / 100.0);
    return b * g / (a - g);
}
