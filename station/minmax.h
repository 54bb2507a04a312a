// The station's min/max records with their times, the rain maxima and the
// wind directions. Each operation is one safe read (the pressure readers
// two); a read that fails 50 times ends the process through read_error_exit.
// Every output is written; only wind_minmax accepts null outputs. The others
// write through every pointer unchecked: a null output there is the
// caller's fault.
#pragma once

#include <vector>

#include "platform/serial_line.h"
#include "station/config.h"
#include "station/planned_read.h"
#include "station/timestamp.h"

// A record's lowest and highest value and their times.
struct minmax_pair {
    double minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
    bool present = true; // false: a read of it was not confirmed (read_ranges)
};

struct humidity_record_values {
    int current = 0, minimum = 0, maximum = 0;
    timestamp_record time_min{}, time_max{};
    bool present = true;
};

struct rain_record_values {
    double current = 0, maximum = 0;
    timestamp_record time_max{};
    bool present = true;
};

void temperature_indoor_minmax(station_handle handle, int temperature_unit, double *minimum,
                               double *maximum, timestamp_record *time_min,
                               timestamp_record *time_max);
void temperature_outdoor_minmax(station_handle handle, int temperature_unit, double *minimum,
                                double *maximum, timestamp_record *time_min,
                                timestamp_record *time_max);
void dewpoint_minmax(station_handle handle, int temperature_unit, double *minimum, double *maximum,
                     timestamp_record *time_min, timestamp_record *time_max);
void windchill_minmax(station_handle handle, int temperature_unit, double *minimum, double *maximum,
                      timestamp_record *time_min, timestamp_record *time_max);

// Return the current humidity, in percent.
int humidity_indoor_all(station_handle handle, int *minimum, int *maximum,
                        timestamp_record *time_min, timestamp_record *time_max);
int humidity_outdoor_all(station_handle handle, int *minimum, int *maximum,
                         timestamp_record *time_min, timestamp_record *time_max);

// Return the current amount; rain in mm divided by `rain_factor`.
double rain_1h_all(station_handle handle, double rain_factor, double *maximum,
                   timestamp_record *time_max);
double rain_24h_all(station_handle handle, double rain_factor, double *maximum,
                    timestamp_record *time_max);
// Returns the rain total; `start` receives the time it counts from.
double rain_total_all(station_handle handle, double rain_factor, timestamp_record *start);

// Speeds in m/s times `wind_speed_factor`. Any output may be null. Returns
// the maximum speed.
double wind_minmax(station_handle handle, double wind_speed_factor, double *minimum,
                   double *maximum, timestamp_record *time_min, timestamp_record *time_max);

// The current speed (0.0 when the station reports none, or a count above
// 509), the current direction nibble and six directions in degrees: the
// current one and the five before it.
double wind_all(station_handle handle, double wind_speed_factor, int *direction_nibble,
                double *directions);

// hPa divided by `pressure_factor`. Both share one pair of times.
void abs_pressure_minmax(station_handle handle, double pressure_factor, double *minimum,
                         double *maximum, timestamp_record *time_min, timestamp_record *time_max);
void rel_pressure_minmax(station_handle handle, double pressure_factor, double *minimum,
                         double *maximum, timestamp_record *time_min, timestamp_record *time_max);

// ---- Every record in the fewest reads --------------------------------------

// What the readers above give, in the units of the configuration.
struct minmax_values {
    minmax_pair indoor_temperature, outdoor_temperature, dewpoint, windchill;
    humidity_record_values indoor_humidity, outdoor_humidity;
    minmax_pair wind_speed;
    minmax_pair pressure_abs, pressure_rel;
    rain_record_values rain_1h, rain_24h;
    double rain_total = 0;
    timestamp_record rain_total_start{};
    bool rain_total_present = true;
};

// The nibbles of every field the readers above decode.
std::vector<nibble_range> minmax_ranges();

// Every record, in the reads that read_ranges plans for minmax_ranges(),
// each decoded as its reader above decodes it.
minmax_values read_minmax_values(station_handle handle, const config_record &config,
                                 const read_options &options = {});
