// One reading of the station, as the sinks take it.
#pragma once

#include "platform/serial_line.h"
#include "reading/reading.h"

// Reads every current value once: indoor and outdoor temperature, dew
// point, wind chill, both humidities, wind, rain over one hour, 24 hours and
// in total, relative and absolute pressure, tendency and forecast, in metric
// units, and stamps the reading with the host's clock. An invalid wind
// reading leaves speed and direction empty. Limits are not applied: the
// reading is what the station said. A read that fails 50 times ends the
// process with fatal_exit_status, as every station read does.
station_reading read_station_reading(station_handle handle);
