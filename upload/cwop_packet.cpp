/*
 * Builds the packet text from left to right: make_cwop_packet appends a tag, then the value that
 * belongs to it, converted to the packet's unit. field_writer rounds each value and checks it
 * against its range before writing. A value that cannot be written becomes dots of the same width,
 * so the fields after it keep their places. The position checks stand apart, since
 * make_cwop_packet copies latitude and longitude as they are.
 */
#include "upload/cwop_packet.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "upload/imperial_units.h"

namespace {

// Six characters follow the degrees: two of minutes, the point, two of hundredths and the
// hemisphere. A latitude such as 5540.12N therefore has 8 characters and a longitude 9.
bool is_position(const std::string &text, std::size_t degree_digits, int max_degrees,
                 const char *hemispheres) {
    // ddmm.hhN: the degrees, two digits of minutes, a point, two of hundredths.
    const std::size_t length = degree_digits + 6;
    // The length is tested first, so every index used below lies inside the text.
    if (text.size() != length || text[degree_digits + 2] != '.') return false;
    // Stops before the hemisphere letter and skips the point. With digits everywhere else, the
    // stoi calls below cannot throw. The cast is needed because isdigit is undefined for a
    // negative char.
    for (std::size_t i = 0; i + 1 < length; ++i)
        if (i != degree_digits + 2 && !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    const char hemisphere = text.back();
    if (hemisphere != hemispheres[0] && hemisphere != hemispheres[1]) return false;
    const int degrees = std::stoi(text.substr(0, degree_digits));
    const int minutes = std::stoi(text.substr(degree_digits, 2));
    const int hundredths = std::stoi(text.substr(degree_digits + 3, 2));
    if (minutes >= 60 || degrees > max_degrees) return false;
    // At the largest degree only the exact limit passes: 9000.00N is accepted, 9000.01N is not.
    return degrees < max_degrees || (minutes == 0 && hundredths == 0);
}

// Writes the fields of one packet, each value rounded to the nearest and
// checked against the width it has.
class field_writer {
  public:
    // Keeps a reference, so the packet must outlive the writer.
    explicit field_writer(cwop_packet &packet) : packet_(packet) {}

    // `width` digits with leading zeros, for a whole number from `low` to
    // the largest the width holds.
    void digits(const char *name, const std::optional<double> &value, int width, long low = 0) {
        // Ends as ten to the power of the width: width 3 gives 1000, so 999 is the largest value
        // allowed.
        long largest = 1;
        for (int i = 0; i < width; ++i)
            largest *= 10;
        // An empty value also fails here, which is why it can be dereferenced below.
        if (!fits(name, value, low, largest - 1)) {
            dots(width);
            return;
        }
        char text[24];
        std::snprintf(text, sizeof text, "%0*ld", width, std::lround(*value));
        packet_.text += text;
    }

    // Degrees Fahrenheit in three characters: "077", "-05".
    void temperature(const std::optional<double> &fahrenheit) {
        // The minus sign takes one of the three characters, which leaves two digits below zero and
        // three above.
        if (!fits("temperature (F)", fahrenheit, -99, 999)) {
            dots(3);
            return;
        }
        const long whole = std::lround(*fahrenheit);
        char text[24];
        // The sign is taken after rounding: -0.4 becomes 0 and is written "000", without a minus.
        if (whole < 0)
            std::snprintf(text, sizeof text, "-%02ld", -whole);
        else
            std::snprintf(text, sizeof text, "%03ld", whole);
        packet_.text += text;
    }

    // Two digits of percent, 100 written as "00".
    void humidity(const std::optional<int> &percent) {
        // Zero is refused and written as dots, because "00" already means 100.
        if (!fits("humidity (%)", percent ? std::optional<double>(*percent) : std::nullopt, 1,
                  100)) {
            dots(2);
            return;
        }
        char text[8];
        std::snprintf(text, sizeof text, "%02d", *percent % 100);
        packet_.text += text;
    }

    void literal(const std::string &text) { packet_.text += text; }

  private:
    // Tests the rounded value, the one that gets written: 999.4 fits three digits, 999.5 rounds to
    // 1000 and does not. A missing, infinite or NaN value fails without a line in not_fitting; a
    // finite one out of range adds one.
    bool fits(const char *name, const std::optional<double> &value, long low, long high) {
        if (!value || !std::isfinite(*value)) return false;
        const double rounded = std::round(*value);
        if (rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))
            return true;
        char line[160];
        // snprintf cuts the line to the buffer, which matters for a huge value, as %.0f writes out
        // all its digits.
        std::snprintf(line, sizeof line, "%s %.0f does not fit its field of the CWOP packet", name,
                      rounded);
        packet_.not_fitting.emplace_back(line);
        return false;
    }

    void dots(int width) { packet_.text.append(static_cast<std::size_t>(width), '.'); }

    cwop_packet &packet_;
};

// An empty value stays empty, so the conversion never sees it and the writer turns it into dots.
template <typename Convert>
std::optional<double> converted(const std::optional<double> &value, Convert convert) {
    return value ? std::optional<double>(convert(*value)) : std::nullopt;
}

// 25.4 mm is one inch and gives 100.
double hundredths_of_inch(double millimetres) {
    return inches(millimetres) * 100.0;
}
double tenths(double value) {
    return value * 10.0;
}

} // namespace

bool is_cwop_latitude(const std::string &latitude) {
    return is_position(latitude, 2, 90, "NS");
}

bool is_cwop_longitude(const std::string &longitude) {
    return is_position(longitude, 3, 180, "EW");
}

cwop_packet make_cwop_packet(const std::string &id, const std::string &latitude,
                             const std::string &longitude, const station_reading &reading,
                             const std::optional<double> &daily_rain_mm) {
    cwop_packet packet;
    std::tm utc{};
    gmtime_r(&reading.time, &utc);
    // Day, hour and minute take six characters, such as "221330"; the "z" that marks UTC is added
    // with the literal below.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%d%H%M", &utc);

    field_writer field(packet);
    field.literal(id + ">APRS,TCPIP*:@" + stamp + "z" + latitude + "/" + longitude + "_");
    field.digits("wind direction (degrees)", reading.wind_direction, 3);
    field.literal("/");
    field.digits("wind speed (mph)", converted(reading.wind_speed, miles_per_hour), 3);
    field.literal("g...t");
    field.temperature(converted(reading.outdoor_temperature, fahrenheit));
    field.literal("r");
    field.digits("rain 1h (1/100 in)", converted(reading.rain_1h, hundredths_of_inch), 3);
    field.literal("p");
    field.digits("rain 24h (1/100 in)", converted(reading.rain_24h, hundredths_of_inch), 3);
    field.literal("P");
    field.digits("rain since midnight (1/100 in)", converted(daily_rain_mm, hundredths_of_inch), 3);
    field.literal("h");
    field.humidity(reading.outdoor_humidity);
    field.literal("b");
    // 998.7 hPa becomes 9987 and is written "09987".
    field.digits("relative pressure (1/10 hPa)", converted(reading.relative_pressure, tenths), 5);
    // The two literals are joined at compile time, so SKYTARN_VERSION has to be a string literal.
    field.literal(".skytarn-" SKYTARN_VERSION);
    return packet;
}
