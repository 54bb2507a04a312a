// The units both upload services take: degrees Fahrenheit, miles per hour,
// inches of rain and inches of mercury, from the reading's metric values.
#pragma once

#include <cmath>
#include <string>

inline double fahrenheit(double celsius) {
    return celsius * 1.8 + 32.0;
}
inline double miles_per_hour(double metres_per_second) {
    return metres_per_second / 0.44704;
}
inline double inches(double millimetres) {
    return millimetres / 25.4;
}
// One inch of mercury is 33.8639 hPa (at 0 degrees Celsius).
inline double inches_of_mercury(double hectopascal) {
    return hectopascal / 33.8638866667;
}

// `value` rounded to the nearest multiple of 10^-decimals (halves away from
// zero, a value within a billionth of a half counting as one), as text with
// exactly `decimals` decimals; never "-0.0".
std::string rounded_text(double value, int decimals);
