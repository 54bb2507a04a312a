// The configuration keys of skytarn's sinks (the weather log, the uploads,
// MQTT, the report), read from the same file as the station's configuration
// record. Each value is one word, as every configuration value is.
#pragma once

#include <string>

#include "reading/limits.h"

struct skytarn_settings {
    // The weather log.
    std::string database = "sqlite"; // DATABASE: sqlite, postgresql or mysql
    std::string sqlite_file = "skytarn.db";
    std::string station_name; // STATION_NAME; default: the host name
    reading_limits limits;    // LIMIT_<NAME> MIN MAX
    // PostgreSQL's table and the station name that stands in for
    // STATION_NAME there when set. The configuration record keeps its own
    // defaults of these keys for the library's callers; the weather log's are
    // these.
    std::string pgsql_table = "readings";
    std::string pgsql_station;

    // Weather Underground.
    std::string weather_underground_url =
        "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php";
    std::string weather_underground_ca_file;

    // MQTT.
    std::string mqtt_host; // empty: no broker
    int mqtt_port = 1883;
    std::string mqtt_username;
    std::string mqtt_password;
    std::string mqtt_ca_file;
    std::string mqtt_topic; // empty: "skytarn/STATION"
    std::string mqtt_discovery_prefix = "homeassistant";
    int mqtt_expire_after = 900;

    // The weather page; empty: `skytarn log` writes none.
    std::string report_dir;
};

// Fills `settings` with the defaults, then applies the keys of the
// configuration file that get_configuration reads for `path` (see
// configuration_file_path). Keys it does not know are passed over. Returns
// false, with `error` naming the key and the line, when a value is cut by the
// reader (too long to be kept whole), a number does not read, or a limit's
// low end is above its high end; the settings are then not to be used.
bool read_settings(const char *path, skytarn_settings &settings, std::string &error);

// The station name a sink records: STATION_NAME, else the host name, else
// "skytarn".
std::string station_name(const skytarn_settings &settings);
