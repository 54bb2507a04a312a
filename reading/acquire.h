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
// the fewest bytes the protocol allows (read_ranges); with
// options.confirm, a value whose read found no second read to agree with on
// a noisy line is left empty and named on standard error. An invalid wind
// reading leaves speed and direction empty. Limits are not applied: the
// reading is what the station said. A read that fails 50 times ends the
// process with fatal_exit_status, as every station read does.
station_reading read_station_reading(station_handle handle,
                                     const read_options &options = confirmed_reads);

// The nibbles of every value the reading decodes.
std::vector<nibble_range> reading_ranges();
