/*
 * Fills a config_record from built-in defaults and then from the first configuration file that
 * opens. get_configuration passes each line to apply_line, which offers it to the text fields,
 * then to the unit settings, then to the server and port keys; unknown keys are ignored. A value
 * that is too long is kept out of its field and noted in the record's refused list, which
 * value_refused and report_refused_values read afterwards. All results live in the caller's
 * record.
 */
#include "station/config.h"

#include "station/key_value.h"

#include <cstring>

// The extra byte is for the terminating zero. Changing either size alone stops the build here.
static_assert(sizeof config_record::serial_device == max_field_length + 1,
              "SERIAL_DEVICE holds every value the line reader keeps");

namespace {

// Two public APRS-IS rotations that take CWOP weather reports.
constexpr const char *default_aprs_hosts[] = {"rotate.aprs.net", "cwop.aprs.net"};
// Used for the default hosts only; an APRS_SERVER line has to bring its own port.
constexpr int default_aprs_port = 23;

// The reset has to come first: servers are appended at num_aprs_servers, and a record filled
// before would otherwise keep its old servers and refusals.
void set_defaults(config_record *config) {
    *config = config_record{};
    copy_text(config->serial_device, "COM1");
    copy_text(config->citizen_weather_id, "CW0000");
    copy_text(config->citizen_weather_latitude, "5540.12N");
    copy_text(config->citizen_weather_longitude, "01224.60E");
    // The defaults take the first slots, and servers from the file are appended behind them.
    for (const char *host : default_aprs_hosts) {
        aprs_server_entry &slot = config->aprs_server[config->num_aprs_servers++];
        copy_text(slot.host, host);
        slot.port = default_aprs_port;
    }
    copy_text(config->weather_underground_id, "WUID");
    copy_text(config->timezone, "1");
    // The factors of 1.0 and unit 0 stand for m/s, mm, hPa and Celsius, as in the unit handling
    // below.
    config->wind_speed_factor = 1.0;
    config->temperature_unit = 0;
    config->rain_factor = 1.0;
    config->pressure_factor = 1.0;
    copy_text(config->mysql_host, "localhost");
    copy_text(config->mysql_username, "skytarn");
    copy_text(config->mysql_database, "skytarn");
    copy_text(config->pgsql_connect, "hostaddr='127.0.0.1'dbname='skytarn'user='postgres'");
    copy_text(config->pgsql_table, "weather");
    copy_text(config->pgsql_station, "skytarn");
}

// Ties a key in the file to the array that receives its value. The pointer leads into one
// particular record, so an entry must not outlive it.
struct text_field {
    const char *key;
    char *text;
    std::size_t size;
};

// The size is deduced from the array itself, so the table cannot disagree with the record's
// declaration.
template <std::size_t size> text_field field(const char *key, char (&text)[size]) {
    return {key, text, size};
}

void refuse(config_record *config, const char *key, std::size_t field_size) {
    // When the list is full, a further refusal is not recorded, but its value still stays unused.
    if (config->num_refused >= max_refused_values) return;
    // The longest value that would have been accepted: the field's room without its terminator, or
    // the reader's limit if that is smaller. For SERIAL_DEVICE both are max_field_length.
    const std::size_t kept = field_size - 1 < max_field_length ? field_size - 1 : max_field_length;
    // The list keeps the pointer, not a copy, so callers pass string literals and not the key in
    // the line buffer, which changes with every line.
    config->refused[config->num_refused++] = {key, static_cast<int>(kept)};
}

// True when the value of `fields` does not fit a field of `size` bytes, or
// the line reader kept only its first characters. (The reader's mark does
// not say which word it cut; a word after the value that is too long makes
// a value of exactly max_field_length characters count as cut too.)
bool does_not_fit(const key_value_fields &fields, std::size_t size) {
    const std::size_t length = std::strlen(fields.value);
    // A length equal to size is already too long, since the terminator needs a byte. The second
    // test matters for a field as large as the reader's limit, where a shortened value would fit
    // and look complete.
    return length >= size || (fields.cut && length == max_field_length);
}

// Copies the value into the text field that `key` names, or refuses it when
// it does not fit; false when no text field has that key.
bool set_text(config_record *config, const key_value_fields &line) {
    const char *const key = line.key;
    // Built on each call because the entries point into the record passed in. A new text setting
    // needs a row here.
    const text_field fields[] = {
        field("SERIAL_DEVICE", config->serial_device),
        field("CITIZEN_WEATHER_ID", config->citizen_weather_id),
        field("CITIZEN_WEATHER_LATITUDE", config->citizen_weather_latitude),
        field("CITIZEN_WEATHER_LONGITUDE", config->citizen_weather_longitude),
        field("WEATHER_UNDERGROUND_ID", config->weather_underground_id),
        field("WEATHER_UNDERGROUND_PASSWORD", config->weather_underground_password),
        field("TIMEZONE", config->timezone),
        field("MYSQL_HOST", config->mysql_host),
        field("MYSQL_USERNAME", config->mysql_username),
        field("MYSQL_PASSWORD", config->mysql_password),
        field("MYSQL_DATABASE", config->mysql_database),
        field("PGSQL_CONNECT", config->pgsql_connect),
        field("PGSQL_TABLE", config->pgsql_table),
        field("PGSQL_STATION", config->pgsql_station),
    };
    for (const text_field &entry : fields) {
        if (std::strcmp(key, entry.key) == 0) {
            if (does_not_fit(line, entry.size))
                refuse(config, entry.key, entry.size);
            else
                copy_text(entry.text, entry.size, line.value);
            // A refused value counts as handled too, so the line goes no further and the field
            // keeps its default or the value of an earlier line.
            return true;
        }
    }
    return false;
}

// The pointer to member lets one table serve all three factors.
struct unit_word {
    const char *key;
    const char *word;
    double config_record::*factor;
    double value;
};

// The wind factors give the named unit per m/s (1 m/s is 3.6 km/h), but the rain and pressure
// factors go the other way: 25.4 mm in one inch, 33.8638864 hPa in one inch of mercury. A new row
// must keep the direction of its key.
const unit_word unit_words[] = {
    {"WIND_SPEED", "m/s", &config_record::wind_speed_factor, 1.0},
    {"WIND_SPEED", "km/h", &config_record::wind_speed_factor, 3.6},
    {"WIND_SPEED", "MPH", &config_record::wind_speed_factor, 2.23693629},
    {"RAIN", "mm", &config_record::rain_factor, 1.0},
    {"RAIN", "IN", &config_record::rain_factor, 25.4},
    {"PRESSURE", "hPa", &config_record::pressure_factor, 1.0},
    {"PRESSURE", "mb", &config_record::pressure_factor, 1.0},
    {"PRESSURE", "INHG", &config_record::pressure_factor, 33.8638864},
};

// Applies a unit word; false when `key` is no unit key. A word the key does
// not know leaves the setting alone.
bool set_unit(config_record *config, const char *key, const char *word) {
    // Kept out of the table because this setting is a choice of 0 or 1, not a factor.
    if (std::strcmp(key, "TEMPERATURE") == 0) {
        if (std::strcmp(word, "C") == 0)
            config->temperature_unit = 0;
        else if (std::strcmp(word, "F") == 0)
            config->temperature_unit = 1;
        return true;
    }
    bool unit_key = false;
    for (const unit_word &entry : unit_words) {
        // The loop does not stop at the first row with the key, since each key has several words.
        // Matching is case-sensitive: "mph" is not "MPH", so it leaves the factor as it was yet
        // still returns true.
        if (std::strcmp(key, entry.key) != 0) continue;
        unit_key = true;
        if (std::strcmp(word, entry.word) == 0) config->*entry.factor = entry.value;
    }
    return unit_key;
}

void add_aprs_server(config_record *config, const key_value_fields &fields) {
    // A line without a port, or one that comes when the list is full, is passed over without a
    // refusal.
    if (fields.second_value[0] == '\0' || config->num_aprs_servers >= max_aprs_servers) return;
    // Only looked at here; the slot is claimed by the increment below, after the checks, so a
    // refused line leaves no half-filled server.
    aprs_server_entry &slot = config->aprs_server[config->num_aprs_servers];
    if (does_not_fit(fields, sizeof slot.host) ||
        (fields.cut && std::strlen(fields.second_value) == max_field_length)) {
        // Reached for a host that does not fit or a port that was cut, as a shortened port would
        // be a different number.
        refuse(config, "APRS_SERVER", sizeof slot.host);
        return;
    }
    ++config->num_aprs_servers;
    copy_text(slot.host, fields.value);
    slot.port = decimal_integer(fields.second_value);
}

void apply_line(config_record *config, const key_value_fields &fields) {
    // A key without a value is skipped, so it cannot blank out a default.
    if (fields.key[0] == '#' || fields.value[0] == '\0') return;
    // The || stops at the first function that knows the key.
    if (set_text(config, fields) || set_unit(config, fields.key, fields.value)) return;
    if (std::strcmp(fields.key, "APRS_SERVER") == 0)
        add_aprs_server(config, fields);
    else if (std::strcmp(fields.key, "MYSQL_PORT") == 0)
        config->mysql_port = decimal_integer(fields.value);
}

} // namespace

namespace {

// Tried in this order, so a file in the working directory wins over the system-wide ones.
const char *const default_configuration_files[] = {"skytarn.conf", "/usr/local/etc/skytarn.conf",
                                                   "/etc/skytarn.conf"};

// A path that cannot be opened is no error in itself: the search goes on with the default names.
// opened may be null, and is left alone when nothing opens.
file_handle open_configuration_file(const char *path, std::string *opened) {
    if (path != nullptr) {
        if (file_handle file = open_for_reading(path)) {
            if (opened != nullptr) *opened = path;
            return file;
        }
    }
    for (const char *candidate : default_configuration_files) {
        if (file_handle file = open_for_reading(candidate)) {
            if (opened != nullptr) *opened = candidate;
            return file;
        }
    }
    return nullptr;
}

} // namespace

// Runs the same search as get_configuration, so it names the file that one would read while the
// files stay unchanged. Empty when none can be opened.
std::string configuration_file_path(const char *path) {
    std::string opened;
    open_configuration_file(path, &opened);
    return opened;
}

int get_configuration(config_record *config, const char *path) {
    // Done before the file is opened, so the record holds the defaults even when -1 is returned.
    set_defaults(config);
    const file_handle file = open_configuration_file(path, nullptr);
    if (!file) return -1;
    line_reader reader(file.get());
    key_value_fields fields;
    // Lines are applied in file order, so for a text or unit key the last accepted value wins.
    // fields is reused for each line, so whatever is kept must be copied out.
    while (reader.next(&fields))
        apply_line(config, fields);
    return 0;
}

// An entry is never taken out of the list, so a key stays refused here even if a later line sets
// it properly.
bool value_refused(const config_record &config, const char *key) {
    for (int i = 0; i < config.num_refused; ++i) {
        if (std::strcmp(config.refused[i].key, key) == 0) return true;
    }
    return false;
}

void report_refused_values(const config_record &config, const char *program, std::FILE *out) {
    // Prints one line per refusal, so a key refused twice appears twice.
    for (int i = 0; i < config.num_refused; ++i) {
        const refused_value &refused = config.refused[i];
        std::fprintf(out, "%s: %s is longer than %d characters; not used\n", program, refused.key,
                     refused.max_length);
    }
}
