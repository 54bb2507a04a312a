// The station name that `skytarn log` stores its rows under and that
// `skytarn export` reads back.
#pragma once

#include <string>

struct skytarn_settings;

// PGSQL_STATION when the weather log is PostgreSQL's and that key is set;
// otherwise station_name(settings) (STATION_NAME, else the host name).
std::string log_station_name(const skytarn_settings &settings);
