// The configuration: what skytarn.conf holds, with its defaults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int max_aprs_servers = 6;

struct aprs_server_entry {
    char host[50];
    int port;
};

// A key whose value did not fit: longer than `max_length` characters, the
// most its field (or the line reader) keeps.
struct refused_value {
    const char *key; // one of the key names of the configuration file
    int max_length;
};

constexpr int max_refused_values = 8;

struct config_record {
    // Room for as long a value as the line reader keeps (max_field_length
    // of station/key_value.h), so that every /dev/serial/by-id name fits.
    char serial_device[100];
    char citizen_weather_id[30];
    char citizen_weather_latitude[20];
    char citizen_weather_longitude[20];
    aprs_server_entry aprs_server[max_aprs_servers];
    int num_aprs_servers;
    char weather_underground_id[30];
    char weather_underground_password[50];
    char timezone[12];
    double wind_speed_factor; // multiplies m/s
    int temperature_unit;     // 0 Celsius, anything else Fahrenheit
    double rain_factor;       // divides mm
    double pressure_factor;   // divides hPa
    char mysql_host[50];
    char mysql_username[25];
    char mysql_password[25];
    char mysql_database[32];
    int mysql_port;
    char pgsql_connect[128];
    char pgsql_table[25];
    char pgsql_station[50];
    // The values that did not fit, in file order (the first
    // max_refused_values of them). Such a value is never stored cut: its
    // field keeps what it had, and an APRS_SERVER line adds no server.
    refused_value refused[max_refused_values];
    int num_refused;
};

// Fills `config` with the defaults, then applies the keys of the first file
// that opens among `path` (when not null), "skytarn.conf",
// "/usr/local/etc/skytarn.conf" and "/etc/skytarn.conf". Returns 0 when a
// file was read, -1 when none opened (the defaults stand). Never prints.
int get_configuration(config_record *config, const char *path);

// The path of the first file that opens among the same list, for readers of
// keys beyond the record's; empty when none opens.
std::string configuration_file_path(const char *path);

// True when the value of `key` was refused for not fitting.
bool value_refused(const config_record &config, const char *key);

// Names each refused key on `out` (standard error, for the tools), one line
// each, "<program>: SERIAL_DEVICE is longer than 99 characters; not used".
void report_refused_values(const config_record &config, const char *program, std::FILE *out);
