// The split of a line against the C library's own scan of the same format,
// on many generated lines: the hand-written, bounded split must take every
// line apart exactly as the scan format does.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "station/key_value.h"

namespace {

struct scanned {
    std::string key, value, second;
};

// The reference: the scan format with field widths, on lines short enough
// that no width is reached.
scanned scan_reference(const std::string &line) {
    char key[128] = "", value[128] = "", second[128] = "";
    std::sscanf(line.c_str(), "%99[^= \t]%*[ \t=]%99s%*[, \t]%99s%*[^\n]", key, value, second);
    return {key, value, second};
}

TEST(key_value_scan, splits_generated_lines_as_the_scan_format_does) {
    const std::string alphabet = "ab#=, \t\v\f.-1";
    std::mt19937 random(2026);
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        for (std::size_t i = length(random); i > 0; --i)
            line += alphabet[pick(random)];
        key_value_fields fields;
        split_key_value(line.c_str(), &fields);
        const scanned expected = scan_reference(line);
        ASSERT_EQ(fields.key, expected.key) << '"' << line << '"';
        ASSERT_EQ(fields.value, expected.value) << '"' << line << '"';
        ASSERT_EQ(fields.second_value, expected.second) << '"' << line << '"';
    }
}

} // namespace
