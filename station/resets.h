// Operations that change what the station has stored. Every transfer is one
// safe read or write; 50 failed tries end the process through
// read_error_exit or write_error_exit, and writes done before stay done.
#pragma once

#include "platform/serial_line.h"

// Reset selector of the min/max resets: bit 0 restarts the minimum, bit 1
// the maximum; the other bits are ignored. Each reset copies the current
// value and the station clock into the record; both reads happen whatever
// the selector holds. All return 1.
constexpr int reset_minimum = 1;
constexpr int reset_maximum = 2;

int temperature_indoor_reset(station_handle handle, int selector);
int temperature_outdoor_reset(station_handle handle, int selector);
int dewpoint_reset(station_handle handle, int selector);
int windchill_reset(station_handle handle, int selector);
int humidity_indoor_reset(station_handle handle, int selector);
int humidity_outdoor_reset(station_handle handle, int selector);
// Waits for a valid wind reading first (status byte 0, and a speed count
// other than 255 or 511): up to 20 reads, each invalid one followed by a
// 10-second pause of the handle. After the 20th invalid reading and its
// pause, that reading is written as it is.
int wind_reset(station_handle handle, int selector);
// Restarts the absolute and the relative pressure record together.
int pressure_reset(station_handle handle, int selector);

// Rain counters and maxima. All return 1.
int rain_1h_reset(station_handle handle);
int rain_24h_reset(station_handle handle);
int rain_total_reset(station_handle handle);
int rain_1h_max_reset(station_handle handle);
int rain_24h_max_reset(station_handle handle);

// Sets the light bit for a non-zero `on`, clears it for 0.
void light(station_handle handle, int on);
