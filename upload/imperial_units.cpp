#include "upload/imperial_units.h"

#include <cstdio>

std::string rounded_text(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    // A small negative value rounds to a zero that printf shows as "-0.0".
    if (rounded == 0.0) rounded = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    return text;
}
