// The station's records as plain values in metric units (degrees Celsius,
// percent, m/s, mm, hPa), read for the commands' JSON output.
#pragma once

#include <vector>

#include "cli/format.h"
#include "platform/serial_line.h"
#include "station/timestamp.h"

struct minmax_pair {
    double minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
};

struct humidity_minmax {
    int current = 0, minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
};

struct rain_maximum {
    double current = 0, maximum = 0;
    timestamp_record time_max{};
};

struct minmax_values {
    minmax_pair indoor_temperature, outdoor_temperature, dewpoint, windchill;
    humidity_minmax indoor_humidity, outdoor_humidity;
    minmax_pair wind_speed, pressure_abs, pressure_rel;
    rain_maximum rain_1h, rain_24h;
    double rain_total = 0;
    timestamp_record rain_total_start{};
};

struct wind_values {
    double speed = 0;          // 0 when the station holds no valid speed
    double directions[6] = {}; // the current direction, then the five before it
};

struct history_info {
    int interval = 0, countdown = 0;
    timestamp_record time{};
    int first_byte = 0, second_byte = 0;
};

struct history_entry {
    int index;
    history_values values;
};

// Each reads what the command of the same name prints, with the same
// station operations, in metric units.
minmax_values read_minmax_values(station_handle handle);
wind_values read_wind_values(station_handle handle);
history_info read_history_info_values(station_handle handle);
// `count` records from `first`, walking the ring.
std::vector<history_entry> read_history_entries(station_handle handle, int first, int count);
double read_pressure_correction_hpa(station_handle handle);
