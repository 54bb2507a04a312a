// Derived weather values worked out on the host from measured ones, for
// records that hold no wind chill or dew point of their own (the history
// log). Pure functions; inputs in degrees Celsius, metres per second and
// percent, results in degrees Celsius.
#pragma once

// Wind speeds of 4.8 km/h or less leave the wind chill at the air temperature.
constexpr double windchill_calm_kmh = 4.8;

// The 2001 wind chill index in its metric form, from the air temperature and
// the wind speed in m/s: with V = 3.6 * speed (km/h) above
// windchill_calm_kmh, 13.12 + 0.6215 T - 11.37 V^0.16 + 0.3965 T V^0.16;
// otherwise the air temperature itself.
double windchill_index(double temperature_celsius, double wind_speed_ms);

// The dew point by the Magnus formula (a = 17.2694; b = 237.3 above 0
// degrees, 265.5 at 0 and below) from the air temperature and the relative
// humidity in percent. A humidity of 0 or less has no dew point: NaN.
// Humidities above 100 (a station code can hold up to 165) are worked out
// as given.
double dewpoint_magnus(double temperature_celsius, int humidity_percent);
