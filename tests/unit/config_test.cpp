/*
 * Checks how the text of a configuration file ends up in a config_record, and which file is read
 * when several could be. The tests run in a scratch folder, call get_configuration there and look
 * at the record it filled. For whole-record checks, fields_of flattens the record into a map of
 * texts, which is compared with the defaults plus the changes a case names, so a stray change to
 * another field also fails. A table of small files covers the syntax, units, length limits and
 * server slots, and the last test covers the report on refused values.
 */
#include "station/config.h"

#include "unit/scratch_folder.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace std::string_literals;
using field_map = std::map<std::string, std::string>;

// Ten significant digits without trailing zeros give each factor the spelling used in the tables:
// 1.0 becomes "1", 3.6 stays "3.6" and 33.8638864 keeps all nine of its digits.
std::string number_text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Every field of the record as text, so that a test can tell which fields a
// file changed and that no other field moved.
field_map fields_of(const config_record &config) {
    // The two counts, num_aprs_servers and num_refused, also steer the loops below. The first is
    // kept as a field of its own, so a wrong count shows even when the slots look right.
    field_map fields = {
        {"serial_device", config.serial_device},
        {"citizen_weather_id", config.citizen_weather_id},
        {"citizen_weather_latitude", config.citizen_weather_latitude},
        {"citizen_weather_longitude", config.citizen_weather_longitude},
        {"num_aprs_servers", std::to_string(config.num_aprs_servers)},
        {"weather_underground_id", config.weather_underground_id},
        {"weather_underground_password", config.weather_underground_password},
        {"timezone", config.timezone},
        {"wind_speed_factor", number_text(config.wind_speed_factor)},
        {"temperature_unit", std::to_string(config.temperature_unit)},
        {"rain_factor", number_text(config.rain_factor)},
        {"pressure_factor", number_text(config.pressure_factor)},
        {"mysql_host", config.mysql_host},
        {"mysql_username", config.mysql_username},
        {"mysql_password", config.mysql_password},
        {"mysql_database", config.mysql_database},
        {"mysql_port", std::to_string(config.mysql_port)},
        {"pgsql_connect", config.pgsql_connect},
        {"pgsql_table", config.pgsql_table},
        {"pgsql_station", config.pgsql_station},
    };
    // Present only when a value was refused: "KEY/longest KEY/longest".
    for (int i = 0; i < config.num_refused && i < max_refused_values; ++i) {
        // Indexing the map creates the entry on the first pass. A record without refusals
        // therefore gets no "refused" key and can still equal the defaults.
        std::string &refused = fields["refused"];
        // Refusals are joined in the order they were recorded with one blank between them, for
        // example "SERIAL_DEVICE/99 TIMEZONE/11".
        refused += (refused.empty() ? "" : " ") + std::string(config.refused[i].key) + "/" +
                   std::to_string(config.refused[i].max_length);
    }
    // The second bound keeps the loop inside the array should the count itself be wrong; the test
    // then fails on the comparison instead of reading past the end.
    for (int slot = 0; slot < config.num_aprs_servers && slot < max_aprs_servers; ++slot) {
        fields["aprs_server" + std::to_string(slot)] =
            std::string(config.aprs_server[slot].host) + ":" +
            std::to_string(config.aprs_server[slot].port);
    }
    return fields;
}

// Spelled out by hand so that a changed default makes the tests fail. Two servers are already
// present, which is why the first APRS_SERVER line of a file lands in slot 2 and raises the count
// to 3.
const field_map default_fields = {
    {"serial_device", "COM1"},
    {"citizen_weather_id", "CW0000"},
    {"citizen_weather_latitude", "5540.12N"},
    {"citizen_weather_longitude", "01224.60E"},
    {"aprs_server0", "rotate.aprs.net:23"},
    {"aprs_server1", "cwop.aprs.net:23"},
    {"num_aprs_servers", "2"},
    {"weather_underground_id", "WUID"},
    {"weather_underground_password", ""},
    {"timezone", "1"},
    {"wind_speed_factor", "1"},
    {"temperature_unit", "0"},
    {"rain_factor", "1"},
    {"pressure_factor", "1"},
    {"mysql_host", "localhost"},
    {"mysql_username", "skytarn"},
    {"mysql_password", ""},
    {"mysql_database", "skytarn"},
    {"mysql_port", "0"},
    {"pgsql_connect", "hostaddr='127.0.0.1'dbname='skytarn'user='postgres'"},
    {"pgsql_table", "weather"},
    {"pgsql_station", "skytarn"},
};

// Names found in the defaults are replaced and new ones are added. The second case matters for
// "refused" and for "aprs_server2" and later slots, which the defaults do not contain.
field_map defaults_with(const field_map &changes) {
    field_map fields = default_fields;
    for (const auto &[name, value] : changes)
        fields[name] = value;
    return fields;
}

class configuration : public scratch_folder {
  protected:
    void SetUp() override {
        // This override replaces the base class's setup, so that has to be called explicitly, and
        // first, before anything relies on the scratch folder.
        scratch_folder::SetUp();
        // These files lie outside the scratch folder and cannot be cleared away by a test. If one
        // exists, the tests that expect no file to be found could not hold, so the test is skipped
        // rather than failed.
        for (const char *system_file : {"/usr/local/etc/skytarn.conf", "/etc/skytarn.conf"}) {
            if (std::FILE *file = std::fopen(system_file, "r")) {
                std::fclose(file);
                GTEST_SKIP() << system_file << " exists on this machine";
            }
        }
    }

    // Reads `content` as "skytarn.conf" and returns the record's fields.
    static field_map read_as_file(const std::string &content) {
        write_file("skytarn.conf", content);
        // The record is deliberately left uninitialised: get_configuration has to set each field
        // that fields_of reads, with no help from the caller.
        config_record config;
        // A fatal assertion can be used only in functions returning void, so this one records the
        // failure and carries on.
        EXPECT_EQ(get_configuration(&config, nullptr), 0);
        return fields_of(config);
    }
};

TEST_F(configuration, without_any_file_the_defaults_stand_and_the_result_is_minus_one) {
    config_record config;
    // Fills the record with a non-zero pattern. A field that the call forgets to set then differs
    // from its default, where a record of zeros could hide it.
    std::memset(&config, 0x5A, sizeof config);
    EXPECT_EQ(get_configuration(&config, nullptr), -1);
    EXPECT_EQ(fields_of(config), default_fields);
    // A path that cannot be opened gives the same result as no path at all once the search finds
    // nothing either: -1, with the defaults in place.
    EXPECT_EQ(get_configuration(&config, "no such file.conf"), -1);
    EXPECT_EQ(fields_of(config), default_fields);
}

// The result is 0 as soon as some file was read, even if it was not the one asked for. Here
// "missing.conf" is passed over and skytarn.conf is used, so a caller cannot tell from the result
// that the given path failed.
TEST_F(configuration, given_path_comes_first_and_an_unopenable_one_falls_through) {
    write_file("skytarn.conf", "SERIAL_DEVICE from_search_list\n");
    write_file("given.conf", "SERIAL_DEVICE from_given_path\n");
    config_record config;
    EXPECT_EQ(get_configuration(&config, "given.conf"), 0);
    EXPECT_STREQ(config.serial_device, "from_given_path");
    EXPECT_EQ(get_configuration(&config, "missing.conf"), 0);
    EXPECT_STREQ(config.serial_device, "from_search_list");
    EXPECT_EQ(get_configuration(&config, nullptr), 0);
    EXPECT_STREQ(config.serial_device, "from_search_list");
}

TEST_F(configuration, a_second_call_starts_again_from_the_defaults) {
    write_file("a.conf", "TEMPERATURE F\nAPRS_SERVER extra.example 14580\n");
    config_record config;
    ASSERT_EQ(get_configuration(&config, "a.conf"), 0);
    // Shows that the first call really changed the record; without that, the return to the
    // defaults below would prove nothing.
    ASSERT_EQ(config.num_aprs_servers, 3);
    // The folder holds only a.conf, which is not a name the search looks for, so this call finds
    // no file and has to undo the earlier changes by itself.
    EXPECT_EQ(get_configuration(&config, nullptr), -1);
    EXPECT_EQ(fields_of(config), default_fields);
}

struct file_case {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores only.
    const char *name;
    std::string content;
    field_map changes; // the fields that differ from the defaults afterwards
};

// Far longer than the limits it is tried against, 99 and 11 characters. It has to be defined
// before the table, since objects in one source file are initialised in order and the table copies
// from it.
const std::string long_value(500, 'v');

// The last accepted line for a key wins, and a refused or unknown value usually leaves the earlier
// one: a 100-character SERIAL_DEVICE after COM2 keeps COM2 and records a limit of 99. MYSQL_PORT
// differs, as a word in place of the number sets it to 0. An indented line is ignored only when it
// is the first in the file. Servers fill slots 2 to 5, so a fifth APRS_SERVER line is dropped.
// Empty changes mean that the record ends up equal to the defaults. The s suffix keeps the text
// after an embedded null byte.
const file_case file_cases[] = {
    {"equals", "SERIAL_DEVICE=COM2\n", {{"serial_device", "COM2"}}},
    {"blanks_around_equals", "SERIAL_DEVICE = COM2\n", {{"serial_device", "COM2"}}},
    {"tab", "SERIAL_DEVICE\tCOM2\n", {{"serial_device", "COM2"}}},
    {"crlf_line_ends",
     "SERIAL_DEVICE COM2\r\nTIMEZONE -5\r\n",
     {{"serial_device", "COM2"}, {"timezone", "-5"}}},
    {"no_final_line_end", "SERIAL_DEVICE COM2", {{"serial_device", "COM2"}}},
    {"first_word_only",
     "SERIAL_DEVICE /dev/ttyS0 # the station\n",
     {{"serial_device", "/dev/ttyS0"}}},
    {"value_with_equals_and_quotes",
     "PGSQL_CONNECT host='db'user='me'\n",
     {{"pgsql_connect", "host='db'user='me'"}}},
    {"comment_line", "#SERIAL_DEVICE COM9\n# SERIAL_DEVICE COM9\n", {}},
    {"value_starting_with_hash", "SERIAL_DEVICE #COM9\n", {{"serial_device", "#COM9"}}},
    {"key_without_value", "SERIAL_DEVICE\nSERIAL_DEVICE =\n", {}},
    {"keys_are_case_sensitive", "serial_device COM9\nSerial_Device COM9\n", {}},
    {"whole_key_must_match", "SERIAL_DEVICES COM9\nSERIAL COM9\n", {}},
    {"unknown_key", "COLOUR blue\n", {}},
    {"later_line_replaces",
     "SERIAL_DEVICE COM2\nSERIAL_DEVICE COM3\n",
     {{"serial_device", "COM3"}}},
    {"indented_first_line_is_ignored", " SERIAL_DEVICE COM9\n", {}},
    {"indented_later_line_is_applied",
     "TIMEZONE 2\n\t SERIAL_DEVICE COM9\n",
     {{"timezone", "2"}, {"serial_device", "COM9"}}},
    {"blank_lines_and_leading_line_end",
     "\n\n  SERIAL_DEVICE COM9\n\n\nTIMEZONE 2\n",
     {{"serial_device", "COM9"}, {"timezone", "2"}}},
    {"every_text_key",
     "CITIZEN_WEATHER_ID CW1234\nCITIZEN_WEATHER_LATITUDE 4807.38N\n"
     "CITIZEN_WEATHER_LONGITUDE 01131.00E\nWEATHER_UNDERGROUND_ID IMUNICH1\n"
     "WEATHER_UNDERGROUND_PASSWORD s3cret\nMYSQL_HOST db.local\nMYSQL_USERNAME weather\n"
     "MYSQL_PASSWORD pw\nMYSQL_DATABASE wx\nPGSQL_TABLE readings\nPGSQL_STATION garden\n",
     {{"citizen_weather_id", "CW1234"},
      {"citizen_weather_latitude", "4807.38N"},
      {"citizen_weather_longitude", "01131.00E"},
      {"weather_underground_id", "IMUNICH1"},
      {"weather_underground_password", "s3cret"},
      {"mysql_host", "db.local"},
      {"mysql_username", "weather"},
      {"mysql_password", "pw"},
      {"mysql_database", "wx"},
      {"pgsql_table", "readings"},
      {"pgsql_station", "garden"}}},
    {"long_values_are_refused_not_cut",
     "SERIAL_DEVICE " + long_value + "\nTIMEZONE " + long_value,
     {{"refused", "SERIAL_DEVICE/99 TIMEZONE/11"}}},
    {"serial_device_of_99_characters_fits",
     "SERIAL_DEVICE " + std::string(99, 'd'),
     {{"serial_device", std::string(99, 'd')}}},
    {"serial_device_of_100_characters_is_refused",
     "SERIAL_DEVICE COM2\nSERIAL_DEVICE " + std::string(100, 'd'),
     {{"serial_device", "COM2"}, {"refused", "SERIAL_DEVICE/99"}}},
    {"serial_by_id_name_fits",
     "SERIAL_DEVICE /dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-"
     "if00-port0\n",
     {{"serial_device", "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-"
                        "if00-port0"}}},
    {"value_as_long_as_its_field_fits_one_more_is_refused",
     "TIMEZONE " + std::string(11, 't') + "\nMYSQL_USERNAME " + std::string(25, 'u') + "\n",
     {{"timezone", std::string(11, 't')}, {"refused", "MYSQL_USERNAME/24"}}},
    {"line_of_a_megabyte_is_passed_over",
     "TIMEZONE " + std::string(1 << 20, 'z') + " SERIAL_DEVICE COM9\nSERIAL_DEVICE COM4\n",
     {{"refused", "TIMEZONE/11"}, {"serial_device", "COM4"}}},
    {"nul_byte_ends_a_line",
     "SERIAL_DEVICE CO\0M9\nTIMEZONE 3\n"s,
     {{"serial_device", "CO"}, {"timezone", "3"}}},
    {"wind_km_h", "WIND_SPEED km/h\n", {{"wind_speed_factor", "3.6"}}},
    {"wind_mph", "WIND_SPEED MPH\n", {{"wind_speed_factor", "2.23693629"}}},
    {"wind_back_to_m_s", "WIND_SPEED MPH\nWIND_SPEED m/s\n", {}},
    {"wind_word_is_case_sensitive", "WIND_SPEED mph\nWIND_SPEED KM/H\n", {}},
    {"wind_unknown_word_keeps_the_earlier_one",
     "WIND_SPEED km/h\nWIND_SPEED knots\n",
     {{"wind_speed_factor", "3.6"}}},
    {"temperature_f", "TEMPERATURE F\n", {{"temperature_unit", "1"}}},
    {"temperature_back_to_c", "TEMPERATURE F\nTEMPERATURE C\n", {}},
    {"temperature_lower_case_ignored", "TEMPERATURE f\n", {}},
    {"rain_in", "RAIN IN\n", {{"rain_factor", "25.4"}}},
    {"rain_back_to_mm", "RAIN IN\nRAIN mm\n", {}},
    {"rain_lower_case_ignored", "RAIN in\n", {}},
    {"pressure_inhg", "PRESSURE INHG\n", {{"pressure_factor", "33.8638864"}}},
    {"pressure_mb_and_hpa_give_one",
     "PRESSURE INHG\nPRESSURE mb\nPRESSURE INHG\nPRESSURE hPa\n",
     {}},
    {"pressure_lower_case_leaves_the_factor",
     "PRESSURE INHG\nPRESSURE inhg\n",
     {{"pressure_factor", "33.8638864"}}},
    {"mysql_port", "MYSQL_PORT 3306\n", {{"mysql_port", "3306"}}},
    {"mysql_port_not_a_number", "MYSQL_PORT 3306\nMYSQL_PORT default\n", {}},
    {"mysql_port_out_of_range",
     "MYSQL_PORT -2147483649\n",
     {{"mysql_port", std::to_string(INT_MIN)}}},
    {"aprs_host_and_port",
     "APRS_SERVER first.aprs.example 14580\n",
     {{"aprs_server2", "first.aprs.example:14580"}, {"num_aprs_servers", "3"}}},
    {"aprs_comma_after_host_stays",
     "APRS_SERVER first.aprs.example, 14580\n",
     {{"aprs_server2", "first.aprs.example,:14580"}, {"num_aprs_servers", "3"}}},
    {"aprs_blank_before_comma_separates",
     "APRS_SERVER first.aprs.example , 14580\n",
     {{"aprs_server2", "first.aprs.example:14580"}, {"num_aprs_servers", "3"}}},
    {"aprs_without_port_ignored", "APRS_SERVER first.aprs.example\nAPRS_SERVER x.example,23\n", {}},
    {"aprs_port_not_a_number",
     "APRS_SERVER first.aprs.example port\n",
     {{"aprs_server2", "first.aprs.example:0"}, {"num_aprs_servers", "3"}}},
    {"aprs_long_host_is_skipped",
     "APRS_SERVER " + std::string(50, 'h') + " 14580\nAPRS_SERVER " + std::string(49, 'h') +
         " 23\n",
     {{"refused", "APRS_SERVER/49"},
      {"aprs_server2", std::string(49, 'h') + ":23"},
      {"num_aprs_servers", "3"}}},
    {"aprs_five_lines_fill_four_slots",
     "APRS_SERVER a 1\nAPRS_SERVER b 2\nAPRS_SERVER c 3\nAPRS_SERVER d 4\nAPRS_SERVER e 5\n",
     {{"aprs_server2", "a:1"},
      {"aprs_server3", "b:2"},
      {"aprs_server4", "c:3"},
      {"aprs_server5", "d:4"},
      {"num_aprs_servers", "6"}}},
};

// Joins the fixture with the table row, so each row gets its own setup, including the skip when a
// system-wide file exists.
class configuration_file : public configuration, public ::testing::WithParamInterface<file_case> {};

TEST_P(configuration_file, changes_exactly_these_fields) {
    // The maps must match as a whole: a missing change, an extra one and an unexpected refusal all
    // fail.
    EXPECT_EQ(read_as_file(GetParam().content), defaults_with(GetParam().changes));
}

// Names each case after its row, which makes a single one easy to run or to find in the output, as
// in config/configuration_file.changes_exactly_these_fields/equals.
INSTANTIATE_TEST_SUITE_P(config, configuration_file, ::testing::ValuesIn(file_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(configuration, refused_values_are_named_by_their_key_and_never_shown) {
    // Both values are over their limits, 60 characters against 49 and 500 against 99. The password
    // is among them because its text must not leak into a message.
    write_file("a.conf", "WEATHER_UNDERGROUND_PASSWORD " + std::string(60, 's') +
                             "\nSERIAL_DEVICE " + long_value + "\n");
    config_record config;
    ASSERT_EQ(get_configuration(&config, "a.conf"), 0);
    EXPECT_TRUE(value_refused(config, "SERIAL_DEVICE"));
    // TIMEZONE does not occur in the file, so this shows that the lookup goes by key and is not
    // true merely because something was refused.
    EXPECT_FALSE(value_refused(config, "TIMEZONE"));
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // The program name is passed in and opens each line.
    report_refused_values(config, "fetchtarn", out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    // Comparing the whole text, not parts of it, also proves that neither value is printed and
    // that the lines follow the order of the file.
    EXPECT_EQ(text,
              "fetchtarn: WEATHER_UNDERGROUND_PASSWORD is longer than 49 characters; not used\n"
              "fetchtarn: SERIAL_DEVICE is longer than 99 characters; not used\n");
}

} // namespace
