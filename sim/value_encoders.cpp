/*
 * Turns physical values into the nibbles of the station's codes. Decimal codes go through
 * fixed_point, which scales to whole units, then encode_decimal, which adds the offset and checks
 * the range before decimal_nibbles splits off digits; small whole numbers take the shorter way
 * through two_digits. The wind codes are binary and are cut into groups of four bits instead.
 * Checks come before the caller's nibbles are written, and no state is kept between calls.
 */
#include "sim/value_encoders.h"

#include <cmath>
#include <cstring>

#include "station/value_codes.h"

// A binary fraction such as 21.45 is 2144.9999... hundredths, so a small
// tolerance is allowed.
bool fixed_point(double value, int decimals, long long *scaled) {
    if (!std::isfinite(value)) return false;
    double factor = 1.0;
    for (int i = 0; i < decimals; ++i)
        factor *= 10.0;
    const double exact = value * factor;
    // Keeps the cast to long long in range, and the number small enough for a double still to show
    // a fraction.
    if (std::fabs(exact) > 1e15) return false;
    const double rounded = std::nearbyint(exact);
    // With two decimals 21.45 lands within the tolerance of 2145 and passes; 21.456 gives 2145.6,
    // which is 0.4 away from 2146, and fails.
    if (std::fabs(exact - rounded) > 1e-6) return false;
    *scaled = static_cast<long long>(rounded);
    return true;
}

namespace {

// `count` decimal digits of `value`, least significant first.
void decimal_nibbles(long long value, int count, std::uint8_t *nibbles) {
    // Needs a value that is not negative, since % would give negative digits; callers check this
    // first. Short numbers are filled with zeros: 7 in two digits becomes 7, 0.
    for (int i = 0; i < count; ++i) {
        nibbles[i] = static_cast<std::uint8_t>(value % 10);
        value /= 10;
    }
}

// For -5.25 degrees, -525 plus the offset 3000 is 2475, written as 5, 7, 4, 2.
bool encode_decimal(double value, int decimals, long long offset, int count,
                    std::uint8_t *nibbles) {
    long long scaled = 0;
    if (!fixed_point(value, decimals, &scaled)) return false;
    scaled += offset;
    long long limit = 1;
    for (int i = 0; i < count; ++i)
        limit *= 10;
    // limit is the first number with one digit too many. With four digits 69.99 degrees gives 9999
    // and fits, while 70.00 gives 10000 and is refused.
    if (scaled < 0 || scaled >= limit) return false;
    decimal_nibbles(scaled, count, nibbles);
    return true;
}

// The bounds passed in must lie within 0 to 99, or digits would be lost.
bool two_digits(int value, int lowest, int highest, std::uint8_t *nibbles) {
    if (value < lowest || value > highest) return false;
    decimal_nibbles(value, 2, nibbles);
    return true;
}

// Both word lists have three entries, so word_of is asked for 0 to 2 only.
int word_index(const char *word, const char *(*word_of)(int)) {
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(word, word_of(i)) == 0) return i;
    return -1;
}

} // namespace

bool encode_temperature(double celsius, std::uint8_t nibbles[temperature_code_nibbles]) {
    // The code holds the temperature plus 30 degrees, in hundredths.
    return encode_decimal(celsius, 2, 3000, temperature_code_nibbles, nibbles);
}

bool encode_humidity(int percent, std::uint8_t nibbles[humidity_code_nibbles]) {
    return two_digits(percent, 0, 99, nibbles);
}

// 1013.2 hPa is 10132 tenths, written as 2, 3, 1, 0, 1.
bool encode_pressure(double hpa, std::uint8_t nibbles[pressure_code_nibbles]) {
    return encode_decimal(hpa, 1, 0, pressure_code_nibbles, nibbles);
}

bool encode_rain(double millimetres, std::uint8_t nibbles[rain_code_nibbles]) {
    return encode_decimal(millimetres, 2, 0, rain_code_nibbles, nibbles);
}

bool encode_wind(int status, int speed_count, int direction,
                 std::uint8_t nibbles[wind_code_nibbles]) {
    if (status < 0 || status > 15 || speed_count < 0 || speed_count > 0xFFF || direction < 0 ||
        direction > 15)
        return false;
    nibbles[0] = static_cast<std::uint8_t>(status);
    nibbles[1] = 0;
    // A count of 300 is 0x12C, so these three nibbles become 12, 2 and 1.
    nibbles[2] = static_cast<std::uint8_t>(speed_count & 0xF);
    nibbles[3] = static_cast<std::uint8_t>((speed_count >> 4) & 0xF);
    nibbles[4] = static_cast<std::uint8_t>((speed_count >> 8) & 0xF);
    nibbles[5] = static_cast<std::uint8_t>(direction);
    return true;
}

bool wind_speed_count(double metres_per_second, int *count) {
    long long tenths = 0;
    if (!fixed_point(metres_per_second, 1, &tenths) || tenths < 0 || tenths > 0xFFF) return false;
    *count = static_cast<int>(tenths);
    return true;
}

bool encode_wind_minmax(double metres_per_second, std::uint8_t nibbles[wind_minmax_code_nibbles]) {
    // The code counts 1/360 m/s: a whole number of them, within 16 bits.
    long long units = 0;
    // The sign is tested before scaling, because a tiny negative speed would otherwise round to 0
    // and pass. 0.1 m/s gives 36 units, or 0x24, stored as 4, 2, 0, 0.
    if (!std::isfinite(metres_per_second) || metres_per_second < 0 ||
        !fixed_point(metres_per_second * 360.0, 0, &units) || units > 0xFFFF)
        return false;
    for (int i = 0; i < wind_minmax_code_nibbles; ++i)
        nibbles[i] = static_cast<std::uint8_t>((units >> (4 * i)) & 0xF);
    return true;
}

bool direction_nibble(double degrees, int *nibble) {
    if (!std::isfinite(degrees)) return false;
    const double steps = degrees / direction_degrees(1);
    const double rounded = std::nearbyint(steps);
    // 45 degrees is step 2. 360 would be step 16 and is refused, not wrapped round to 0.
    if (std::fabs(steps - rounded) > 1e-9 || rounded < 0 || rounded > 15) return false;
    *nibble = static_cast<int>(rounded);
    return true;
}

bool encode_timestamp(const timestamp_record &time, std::uint8_t nibbles[timestamp_code_nibbles]) {
    // Built in a local array because a late field can fail after earlier ones are written: month
    // 13 is found only when minute, hour and day are already in place.
    std::uint8_t out[timestamp_code_nibbles];
    if (!two_digits(time.minute, 0, 59, out) || !two_digits(time.hour, 0, 23, out + 2) ||
        !two_digits(time.day, 1, 31, out + 4) || !two_digits(time.month, 1, 12, out + 6) ||
        !two_digits(time.year - 2000, 0, 99, out + 8))
        return false;
    std::memcpy(nibbles, out, sizeof out);
    return true;
}

// The words come from tendency_word, so this lookup follows any change of spelling there.
int tendency_index(const char *word) {
    return word_index(word, tendency_word);
}

int forecast_index(const char *word) {
    return word_index(word, forecast_word);
}
