// The value encoders and the station image format: what an image puts into
// the station's memory is what the station library decodes from it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/station_image.h"
#include "sim/station_model.h"
#include "sim/value_encoders.h"
#include "station/memory_map.h"
#include "station/value_codes.h"

namespace {

// The bytes that a read of `count` bytes at `address` would return.
std::vector<unsigned char> read_bytes(const station_model &station, int address, int count) {
    // The nibble at the lower address goes into the low half of each byte, and `count` bytes cover
    // 2 * `count` nibbles. Nibbles 5 4 1 5 from 0x346 on therefore come back as 0x45, 0x51.
    std::vector<unsigned char> data;
    for (int k = 0; k < count; ++k)
        data.push_back(static_cast<unsigned char>(station.nibble(address + 2 * k) |
                                                  station.nibble(address + 2 * k + 1) << 4));
    return data;
}

// Nibbles as a read would pack them, so value_codes can decode them.
std::vector<unsigned char> packed(const std::uint8_t *nibbles, int count) {
    // The size rounds up, so the five nibbles of a pressure code take three bytes and the top half
    // of the last one stays 0. The bytes must start at 0 because the loop ORs each nibble in.
    std::vector<unsigned char> data((count + 1) / 2, 0);
    for (int i = 0; i < count; ++i)
        data[i / 2] |= static_cast<unsigned char>(nibbles[i] << (i % 2 ? 4 : 0));
    return data;
}

// A fatal ASSERT needs a function that returns void, so a failed load is only recorded here and
// the caller's test goes on with the station as the load left it.
station_model loaded(const std::string &text) {
    station_model station;
    image_error error;
    EXPECT_TRUE(load_station_image(text, station, error)) << error.line << ": " << error.message;
    return station;
}

TEST(value_encoders, decode_back_to_the_value_they_encode) {
    // The first and last values are the ends of the range: the code stores the temperature plus 30
    // in four digits of hundredths, so -30.0 becomes 0000 and 69.99 becomes 9999.
    for (const double celsius : {-30.0, -3.5, 0.0, 21.45, 69.99}) {
        std::uint8_t code[temperature_code_nibbles];
        ASSERT_TRUE(encode_temperature(celsius, code)) << celsius;
        // The vector from `packed` is a temporary that lives until the end of this statement, so
        // decoding has to happen inside it. A pointer kept from `data()` would dangle on the next
        // line.
        EXPECT_NEAR(temperature_code(packed(code, 4).data(), 0), celsius, 1e-9);
    }
    // Five digits of tenths end at 9999.9, which is stored as 99999.
    for (const double hpa : {0.0, 1013.5, 9999.9}) {
        std::uint8_t code[pressure_code_nibbles];
        ASSERT_TRUE(encode_pressure(hpa, code)) << hpa;
        EXPECT_NEAR(pressure_code(packed(code, 5).data(), 0), hpa, 1e-9);
    }
    // Six digits of hundredths end at 9999.99, stored as 999999. A value such as 0.52 leaves the
    // upper four digits 0.
    for (const double mm : {0.0, 0.52, 12.34, 9999.99}) {
        std::uint8_t code[rain_code_nibbles];
        ASSERT_TRUE(encode_rain(mm, code)) << mm;
        EXPECT_NEAR(rain_code(packed(code, 6).data(), 0), mm, 1e-9);
    }
    for (const int percent : {0, 45, 99}) {
        std::uint8_t code[humidity_code_nibbles];
        ASSERT_TRUE(encode_humidity(percent, code));
        EXPECT_EQ(humidity_code(packed(code, 2).data(), 0), percent);
    }
    // Each field is at its largest value, so both the units and the tens digit of each one have to
    // survive the round trip. The year keeps two digits, which makes 2099 the last one that fits.
    const timestamp_record time{59, 23, 31, 12, 2099};
    std::uint8_t stamp[timestamp_code_nibbles];
    ASSERT_TRUE(encode_timestamp(time, stamp));
    // Starting from zeros makes a field that the decoder fails to fill show up, since none of the
    // expected values is 0.
    timestamp_record decoded{};
    timestamp_code(packed(stamp, 10).data(), 0, &decoded);
    EXPECT_EQ(decoded.minute, 59);
    EXPECT_EQ(decoded.hour, 23);
    EXPECT_EQ(decoded.day, 31);
    EXPECT_EQ(decoded.month, 12);
    EXPECT_EQ(decoded.year, 2099);
}

TEST(value_encoders, lay_out_the_digits_lowest_first) {
    std::uint8_t temperature[4];
    ASSERT_TRUE(encode_temperature(21.45, temperature)); // 51.45 stored
    EXPECT_EQ(std::vector<int>(temperature, temperature + 4), (std::vector<int>{5, 4, 1, 5}));
    std::uint8_t wind[6];
    // The speed is binary, not decimal: 510 is 0x1FE, laid out as E, F, 1 after two leading zeros,
    // with direction 15 in the last nibble.
    ASSERT_TRUE(encode_wind(0, 510, 15, wind)); // 0x1FE tenths
    EXPECT_EQ(std::vector<int>(wind, wind + 6), (std::vector<int>{0, 0, 0xE, 0xF, 0x1, 15}));
}

TEST(value_encoders, refuse_what_the_code_cannot_hold) {
    // The sevens are a marker. The refused calls below share this buffer, and the comparison after
    // them shows that a refusal leaves the output as it was.
    std::uint8_t code[6] = {7, 7, 7, 7, 7, 7};
    // -30.01 and 70.0 lie one hundredth outside the range on either side, while 21.456 is inside
    // it but needs a third decimal.
    EXPECT_FALSE(encode_temperature(-30.01, code));
    EXPECT_FALSE(encode_temperature(70.0, code));
    EXPECT_FALSE(encode_temperature(21.456, code));
    EXPECT_FALSE(encode_humidity(100, code));
    EXPECT_FALSE(encode_humidity(-1, code));
    EXPECT_FALSE(encode_pressure(1013.25, code));
    EXPECT_FALSE(encode_pressure(10000.0, code));
    EXPECT_FALSE(encode_rain(-0.01, code));
    // The speed has three hexadecimal digits, so 4095 (0xFFF) is the last count that fits. The
    // direction has one, which ends at 15.
    EXPECT_FALSE(encode_wind(0, 4096, 0, code));
    EXPECT_FALSE(encode_wind(16, 0, 0, code));
    EXPECT_EQ(std::vector<int>(code, code + 6), (std::vector<int>{7, 7, 7, 7, 7, 7}));

    // Directions go in steps of 22.5 degrees, so 337.5 gives 15. Starting at -1 proves that the
    // call wrote the result.
    int nibble = -1;
    EXPECT_TRUE(direction_nibble(337.5, &nibble));
    EXPECT_EQ(nibble, 15);
    // A full turn would be step 16 and is refused rather than wrapped round to 0.
    EXPECT_FALSE(direction_nibble(360.0, &nibble));
    EXPECT_FALSE(direction_nibble(10.0, &nibble));
    EXPECT_FALSE(direction_nibble(-22.5, &nibble));
    // Only the month is out of range, so nothing else can cause the refusal.
    timestamp_record bad_month{0, 0, 1, 13, 2024};
    std::uint8_t stamp[10];
    EXPECT_FALSE(encode_timestamp(bad_month, stamp));
}

TEST(station_image, named_values_land_at_their_addresses_in_their_codes) {
    // The adjacent literals join into one text, so each entry needs its own "\n". Falling has code
    // 2 and Cloudy code 1, which gives the 0x21 expected of their shared byte at the end.
    const station_model station = loaded("indoor temperature 21.4\n"
                                         "outdoor temperature -3.5   # comment after a value\n"
                                         "dewpoint -6.3\n"
                                         "windchill -8.8\n"
                                         "indoor humidity 45\n"
                                         "outdoor humidity 80\n"
                                         "rain 1h 0.52\n"
                                         "rain 24h 3.10\n"
                                         "rain total 123.45\n"
                                         "relative pressure 1013.5\n"
                                         "absolute pressure 1009.2\n"
                                         "tendency Falling\n"
                                         "forecast Cloudy\n");
    namespace map = station_map;
    // Two bytes hold exactly the four nibbles of a temperature code.
    auto temperature = [&](int address) {
        return temperature_code(read_bytes(station, address, 2).data(), 0);
    };
    EXPECT_NEAR(temperature(map::temperature_indoor), 21.4, 1e-9);
    EXPECT_NEAR(temperature(map::temperature_outdoor), -3.5, 1e-9);
    EXPECT_NEAR(temperature(map::dewpoint), -6.3, 1e-9);
    EXPECT_NEAR(temperature(map::windchill), -8.8, 1e-9);
    EXPECT_EQ(humidity_code(read_bytes(station, map::humidity_indoor, 1).data(), 0), 45);
    EXPECT_EQ(humidity_code(read_bytes(station, map::humidity_outdoor, 1).data(), 0), 80);
    EXPECT_NEAR(rain_code(read_bytes(station, map::rain_1h, 3).data(), 0), 0.52, 1e-9);
    EXPECT_NEAR(rain_code(read_bytes(station, map::rain_24h, 3).data(), 0), 3.10, 1e-9);
    EXPECT_NEAR(rain_code(read_bytes(station, map::rain_total, 3).data(), 0), 123.45, 1e-9);
    // Three bytes are six nibbles, one more than the five of a pressure code, so the last nibble
    // read lies beyond the value.
    EXPECT_NEAR(pressure_code(read_bytes(station, map::rel_pressure, 3).data(), 0), 1013.5, 1e-9);
    EXPECT_NEAR(pressure_code(read_bytes(station, map::abs_pressure, 3).data(), 0), 1009.2, 1e-9);
    // One byte: forecast in the low nibble, tendency in the high one.
    EXPECT_EQ(read_bytes(station, map::tendency_forecast, 1)[0], 0x21);
}

TEST(station_image, wind_forms) {
    // A decimal speed is stored as a count of tenths: 3.4 is 34, or 0x022, giving nibbles 2 2 0,
    // and 225 / 22.5 gives direction 10. Likewise 50.9 is 509, or 0x1FD. The speed-count form
    // takes the count directly and reaches the counts from 510 up that the decimal form refuses.
    struct {
        const char *line;
        std::vector<int> nibbles; // at 0x527: status, ignored, speed x3, direction
    } cases[] = {
        {"wind 3.4 225", {0, 0, 2, 2, 0, 10}},
        {"wind 0 0", {0, 0, 0, 0, 0, 0}},
        {"wind 50.9 337.5", {0, 0, 13, 15, 1, 15}},
        {"wind speed-count 510 direction 90", {0, 0, 14, 15, 1, 4}},
        {"wind speed-count 4095 direction 0", {0, 0, 15, 15, 15, 0}},
        // "invalid" marks the status and leaves speed and direction alone.
        {"wind 3.4 225\nwind invalid", {1, 0, 2, 2, 0, 10}},
    };
    for (const auto &c : cases) {
        // A new station for each case keeps one case's nibbles from passing for the next one's.
        const station_model station = loaded(c.line);
        std::vector<int> got;
        for (int i = 0; i < 6; ++i)
            got.push_back(station.nibble(station_map::wind + i));
        EXPECT_EQ(got, c.nibbles) << c.line;
    }
}

TEST(station_image, nibble_runs_and_later_lines_win) {
    // Humidity 12 puts 2 at 0x3FB and 1 at 0x3FC. The later run replaces just the 2 with 9, so the
    // tens digit checked below is still 1. The run at 0xFFFE fills the last two addresses and
    // mixes upper and lower case digits.
    const station_model station = loaded("nibbles 0x346 5 4 1 5\n"
                                         "nibbles 0xFFFE a F\n"
                                         "indoor humidity 12\n"
                                         "nibbles 0x3FB 9\n");
    EXPECT_EQ(read_bytes(station, 0x346, 2), (std::vector<unsigned char>{0x45, 0x51}));
    EXPECT_EQ(station.nibble(0xFFFE), 10);
    EXPECT_EQ(station.nibble(0xFFFF), 15);
    EXPECT_EQ(station.nibble(0x3FB), 9);
    EXPECT_EQ(station.nibble(0x3FC), 1);
    // The addresses on both sides of the four-nibble run at 0x346 are still 0, so it wrote nothing
    // outside its own range.
    EXPECT_EQ(station.nibble(0x345), 0);
    EXPECT_EQ(station.nibble(0x34A), 0);
}

TEST(station_image, errors_name_the_line_and_the_fault) {
    struct {
        const char *text;
        int line;
        const char *message; // a part of the message
    } cases[] = {
        {"outdoor temperatur -3.5", 1, "unknown entry 'outdoor'"},
        {"\n# comment\nsnow 3", 3, "unknown entry 'snow'"},
        {"indoor temperature", 1, "wants 1 argument, not 0"},
        {"indoor temperature 21.4 22", 1, "wants 1 argument, not 2"},
        {"indoor temperature warm", 1, "'warm' is not a decimal number"},
        {"indoor temperature 1e1", 1, "'1e1' is not a decimal number"},
        {"indoor temperature 70", 1, "'70' is not -30.00 to 69.99"},
        {"indoor temperature 21.456", 1, "at most two decimals"},
        {"indoor humidity 45.5", 1, "not a whole number from 0 to 99"},
        {"outdoor humidity 100", 1, "not a whole number from 0 to 99"},
        {"relative pressure 1013.25", 1, "at most one decimal"},
        {"rain 1h -1", 1, "'-1' is not 0.00 to 9999.99"},
        {"wind 3.4 200", 1, "direction '200' is not a multiple of 22.5"},
        {"wind 51.0 0", 1, "speed '51.0' is not 0.0 to 50.9"},
        {"wind speed-count 510", 1, "wants speed-count COUNT direction DEGREES"},
        {"wind speed-count 4096 direction 0", 1, "not a whole number from 0 to 4095"},
        {"tendency rising", 1, "'rising' is not one of Steady, Rising, Falling"},
        {"forecast Snowy", 1, "is not one of Rainy, Cloudy, Sunny"},
        {"nibbles 346 1", 1, "'346' is not a nibble address"},
        {"nibbles 0x10000 1", 1, "is not a nibble address"},
        {"nibbles 0x346", 1, "wants an address and at least one nibble"},
        {"nibbles 0x346 10", 1, "nibble '10' is not one hexadecimal digit"},
        {"nibbles 0xFFFF 1 2", 1, "run past 0xFFFF"},
    };
    for (const auto &c : cases) {
        station_model station;
        image_error error;
        EXPECT_FALSE(load_station_image(c.text, station, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        // Matching a part of the message leaves the wording around it free to change.
        EXPECT_NE(error.message.find(c.message), std::string::npos)
            << c.text << " gave: " << error.message;
    }
}

TEST(station_image, a_dump_loads_back_into_the_same_memory) {
    station_model original;
    // Steps of 7 leave gaps of six zeros between the written nibbles, and the values run through 0
    // to 15, so the dump has many separate short runs to get right.
    for (int address = 0; address < station_model::memory_size; address += 7)
        original.set_nibble(address, (address / 7) % 16);
    // The loop stops at 0xFFFE, so the last address is set by hand to cover the end of memory.
    original.set_nibble(0xFFFF, 0xC);
    std::ostringstream dump;
    write_station_image(dump, original);

    // The copy starts out all zero, so zeros that the dump leaves out still compare equal.
    station_model copy;
    image_error error;
    ASSERT_TRUE(load_station_image(dump.str(), copy, error)) << error.line << ": " << error.message;
    EXPECT_EQ(copy.memory(), original.memory());

    std::ostringstream empty;
    write_station_image(empty, station_model{});
    // Only the entry word is searched for, so the dump may still contain other text.
    EXPECT_EQ(empty.str().find("nibbles"), std::string::npos) << "an empty memory lists no runs";
}

} // namespace
