// The station's min/max records with their times, the rain maxima and the
// wind directions. Each operation is one safe read (the pressure readers
// two); a read that fails 50 times ends the process through read_error_exit.
// Every output is written; only wind_minmax accepts null outputs. The others
// write through every pointer unchecked: a null output there is the
// caller's fault.
#pragma once

#include "platform/serial_line.h"
#include "station/timestamp.h"

void temperature_indoor_minmax(station_handle handle, int temperature_unit, double *minimum,
                               double *maximum, timestamp_record *time_min,
                               timestamp_record *time_max);
void temperature_outdoor_minmax(station_handle handle, int temperature_unit, double *minimum,
                                double *maximum, timestamp_record *time_min,
                                timestamp_record *time_max);
void dewpoint_minmax(station_handle handle, int temperature_unit, double *minimum,
                     double *maximum, timestamp_record *time_min, timestamp_record *time_max);
void windchill_minmax(station_handle handle, int temperature_unit, double *minimum,
                      double *maximum, timestamp_record *time_min, timestamp_record *time_max);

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
                         double *maximum, timestamp_record *time_min,
                         timestamp_record *time_max);
void rel_pressure_minmax(station_handle handle, double pressure_factor, double *minimum,
                         double *maximum, timestamp_record *time_min,
                         timestamp_record *time_max);
