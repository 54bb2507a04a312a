// The station's current values. Each reading is one safe read of its own
// value, decoded and converted into the unit passed to it; a read that fails
// 50 times ends the process through read_error_exit.
#pragma once

#include "platform/serial_line.h"

// Degrees Celsius for temperature_unit 0, Fahrenheit for any other value.
double temperature_indoor(station_handle handle, int temperature_unit);
double temperature_outdoor(station_handle handle, int temperature_unit);
double dewpoint(station_handle handle, int temperature_unit);
double windchill(station_handle handle, int temperature_unit);

// Relative humidity in percent.
int humidity_indoor(station_handle handle);
int humidity_outdoor(station_handle handle);

// Wind speed in m/s times `wind_speed_factor`, direction in degrees.
// Returns 1 when the speed may be used. A non-zero wind status stores speed
// and direction 0 and returns 1. A speed count of 510 or more (51.0 m/s), or
// a speed byte of 0xFF, stores speed 0, keeps the decoded direction and
// returns 0.
int wind_current(station_handle handle, double wind_speed_factor, double *speed, double *direction);
// wind_current's rule applied to the three bytes of its read.
int wind_current_code(const unsigned char *data, double wind_speed_factor, double *speed,
                      double *direction);

// Rain in mm divided by `rain_factor`.
double rain_1h(station_handle handle, double rain_factor);
double rain_24h(station_handle handle, double rain_factor);
double rain_total(station_handle handle, double rain_factor);

// Air pressure in hPa divided by `pressure_factor`.
double rel_pressure(station_handle handle, double pressure_factor);
double abs_pressure(station_handle handle, double pressure_factor);

// Copies the tendency word ("Steady", "Rising", "Falling") and the forecast
// word ("Rainy", "Cloudy", "Sunny") into the buffers, each of at least
// tendency_text_size bytes. A nibble the station does not define gives
// "Unknown".
constexpr int tendency_text_size = 11;
void tendency_forecast(station_handle handle, char *tendency, char *forecast);
