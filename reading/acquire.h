// One reading of the station, as the sinks take it.
#pragma once

#include "platform/serial_line.h"
#include "reading/reading.h"
#include "station/planned_read.h"

// The reading confirms its reads on a noisy line unless told otherwise.
constexpr read_options confirmed_reads{true};

// Reads every current value once: indoor and outdoor temperature, dew
// point, wind chill, both humidities, wind, rain over one hour, 24 hours and
// in total, relative and absolute pressure, tendency and forecast, in metric
// units, and stamps the reading with the host's clock. All of them come in
// the fewest bytes the protocol allows (read_ranges). With options.confirm
// (the default), once the line has needed a retry every read is confirmed
// by a second read that agrees with it, and a value that finds none is left
// empty and named on standard error; a read that fails 50 tries is read in
// halves. An invalid wind reading leaves speed and direction empty. Limits
// are not applied: the reading is what the station said. A read that
// cannot be made at all (without confirmation: 50 failed tries; with it: a
// single byte that fails 50 tries) ends the process with fatal_exit_status,
// as every station read does.
station_reading read_station_reading(station_handle handle,
                                     const read_options &options = confirmed_reads);

// The nibbles of every value the reading decodes.
std::vector<nibble_range> reading_ranges();
