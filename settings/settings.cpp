/*
 * Reads the sinks' keys from the configuration file into a skytarn_settings. read_settings resets
 * the settings to their defaults and hands each usable line to apply_line, which tries the text
 * keys, then the number keys, then the LIMIT_ keys; the first line that fails ends the reading.
 * Lines take effect in the order they are read, so a later value for a key replaces an earlier
 * one. A further text or number key needs only a field in the struct and a row in its table.
 */
#include "settings/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_name.h"
#include "station/config.h"
#include "station/key_value.h"

namespace {

// The pointer to member lets one loop in apply_line assign whichever string field the matching row
// names.
struct text_key {
    const char *key;
    std::string skytarn_settings::*field;
};

const text_key text_keys[] = {
    {"DATABASE", &skytarn_settings::database},
    {"SQLITE_FILE", &skytarn_settings::sqlite_file},
    {"STATION_NAME", &skytarn_settings::station_name},
    {"PGSQL_TABLE", &skytarn_settings::pgsql_table},
    {"PGSQL_STATION", &skytarn_settings::pgsql_station},
    {"WEATHER_UNDERGROUND_URL", &skytarn_settings::weather_underground_url},
    {"WEATHER_UNDERGROUND_CA_FILE", &skytarn_settings::weather_underground_ca_file},
    {"MQTT_HOST", &skytarn_settings::mqtt_host},
    {"MQTT_USERNAME", &skytarn_settings::mqtt_username},
    {"MQTT_PASSWORD", &skytarn_settings::mqtt_password},
    {"MQTT_CA_FILE", &skytarn_settings::mqtt_ca_file},
    {"MQTT_TOPIC", &skytarn_settings::mqtt_topic},
    {"MQTT_DISCOVERY_PREFIX", &skytarn_settings::mqtt_discovery_prefix},
    {"REPORT_DIR", &skytarn_settings::report_dir},
};

// Both low and high are themselves accepted, and the error message quotes them from here.
struct number_key {
    const char *key;
    int skytarn_settings::*field;
    int low;
    int high;
};

const number_key number_keys[] = {
    {"MQTT_PORT", &skytarn_settings::mqtt_port, 1, 65535},
    {"MQTT_EXPIRE_AFTER", &skytarn_settings::mqtt_expire_after, 0, 86400 * 365},
};

// The whole of `text` as a decimal number; false for anything else.
bool read_number(const char *text, double &value) {
    // Without this test an empty text would pass as 0, since strtod then leaves `end` at the
    // terminator.
    if (*text == '\0') return false;
    char *end = nullptr;
    // strtod sets errno on a range error such as 1e999 but does not clear it on success, so an old
    // value would make a good number fail.
    errno = 0;
    value = std::strtod(text, &end);
    return *end == '\0' && errno == 0;
}

bool read_whole_number(const char *text, int low, int high, int &value) {
    double number = 0;
    // Judged by value, not spelling: "1e3" is taken as 1000, while 1883.5 differs from its
    // truncation 1883 and is refused. `value` is written only on success.
    if (!read_number(text, number) || number != static_cast<long long>(number) || number < low ||
        number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

// Applies one line. Returns false with `error` for a value that cannot be
// used; a key that is not a sink's is passed over.
bool apply_line(skytarn_settings &settings, const key_value_fields &fields, std::string &error) {
    const std::string key = fields.key;
    for (const text_key &entry : text_keys) {
        if (key != entry.key) continue;
        // Tested only once the key has matched, so an overlong value of an unknown key does not
        // stop the reading.
        if (fields.cut) {
            error = key + " is longer than " + std::to_string(max_field_length) + " characters";
            return false;
        }
        settings.*entry.field = fields.value;
        return true;
    }
    for (const number_key &entry : number_keys) {
        if (key != entry.key) continue;
        if (fields.cut ||
            !read_whole_number(fields.value, entry.low, entry.high, settings.*entry.field)) {
            error = key + " must be a whole number from " + std::to_string(entry.low) + " to " +
                    std::to_string(entry.high);
            return false;
        }
        return true;
    }
    const std::string prefix = "LIMIT_";
    if (key.compare(0, prefix.size(), prefix) == 0) {
        // LIMIT_X looks up "X". The pointer leads into settings.limits, so the assignment below
        // changes the settings themselves.
        value_limit *limit = find_limit(settings.limits, key.substr(prefix.size()));
        if (limit == nullptr) {
            error = key + " names no value with a limit";
            return false;
        }
        double low = 0, high = 0;
        // Both numbers are read into locals first, so a refused line leaves the limit as it was.
        // MIN equal to MAX is accepted.
        if (fields.cut || !read_number(fields.value, low) ||
            !read_number(fields.second_value, high) || low > high) {
            error = key + " takes two numbers, MIN MAX, with MIN not above MAX";
            return false;
        }
        *limit = {low, high};
    }
    return true;
}

} // namespace

bool read_settings(const char *path, skytarn_settings &settings, std::string &error) {
    settings = skytarn_settings{};
    const std::string file_path = configuration_file_path(path);
    // No path, or a file that does not open, counts as success: the defaults stand.
    if (file_path.empty()) return true;
    const file_handle file = open_for_reading(file_path.c_str());
    if (!file) return true;
    line_reader reader(file.get());
    key_value_fields fields;
    while (reader.next(&fields)) {
        // A key without a value is skipped, so it keeps what it had: an empty PGSQL_TABLE line
        // leaves "readings" in place.
        if (fields.key[0] == '#' || fields.value[0] == '\0') continue;
        if (!apply_line(settings, fields, error)) {
            error = file_path + ": " + error;
            return false;
        }
    }
    return true;
}

std::string station_name(const skytarn_settings &settings) {
    if (!settings.station_name.empty()) return settings.station_name;
    const std::string host = host_name();
    return host.empty() ? "skytarn" : host;
}
