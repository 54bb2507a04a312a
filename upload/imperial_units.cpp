#include "upload/imperial_units.h"

#include <algorithm>
#include <cstdio>

std::string rounded_text(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // A station's figure converts to a half of the last decimal now and
    // then (-14.75 C is 5.45 F), which the conversion leaves a hair to
    // either side of: within a billionth, a half is a half.
    const double scaled = value * scale;
    const double nudged = scaled + std::copysign(1e-9 * std::max(1.0, std::fabs(scaled)), scaled);
    double rounded = std::round(nudged) / scale;
    // A small negative value rounds to a zero that printf shows as "-0.0".
    if (rounded == 0.0) rounded = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    return text;
}
