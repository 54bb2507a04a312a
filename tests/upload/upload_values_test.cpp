// The values both uploads send: the Weather Underground query and the CWOP
// packet of one reading, field by field, with their rounding, their missing
// values and the position check.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "query_text.h"
#include "upload_fixture.h"
#include "reading/limits.h"
#include "support/full_reading.h"
#include "upload/cwop_packet.h"
#include "upload/imperial_units.h"
#include "upload/wu_request.h"

namespace {

// The current values of sim/images/demo.img, read at 2026-12-22 08:15:00 UTC.
station_reading demo_reading() {
    // The tests below rely on this instant: it gives 2026-12-22 08:15:00 as dateutc and 220815 as
    // the packet's stamp.
    return full_reading(1797927300);
}

using parameters = std::vector<wu_parameter>;

// Halves go away from zero, so 2.5 gives 3 where printf's usual half-to-even rounding gives 2. A
// negative value that rounds to zero loses its sign: -0.04 gives 0.0.
TEST(RoundedText, RoundsToTheNearestAndNeverShowsMinusZero) {
    const struct {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {25.7, 1, "25.7"},
        {20.66, 1, "20.7"},
        {9.3951, 1, "9.4"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {292.5, 0, "293"},
        {-0.04, 1, "0.0"},
        {-0.4, 0, "0"},
        {30.15905, 3, "30.159"},
        {0.047244, 2, "0.05"},
        {-5.08, 1, "-5.1"},
        {0.0, 2, "0.00"},
        // A station's hundredth of a degree converts to a half of a tenth of
        // a degree Fahrenheit now and then (-14.75 C is 5.45 F exactly); the
        // conversion leaves it a hair below, and it still rounds away from 0.
        {fahrenheit(-14.75), 1, "5.5"},
        {fahrenheit(-17.25), 1, "1.0"},
        {fahrenheit(-24.25), 1, "-11.7"},
        {fahrenheit(-19.25), 1, "-2.7"},
        {fahrenheit(25.25), 1, "77.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(rounded_text(c.value, c.decimals), c.text);
    }
}

TEST(WuParameters, DemoReadingGivesEveryFieldInImperialUnits) {
    parameters expected = {
        {"ID", "KXXTEST1"}, {"PASSWORD", "s3cret"}, {"dateutc", "2026-12-22 08:15:00"}};
    // The same list that the command test expects from the built program, so the two tests cannot
    // drift apart.
    expected.insert(expected.end(), demo_wu_values().begin(), demo_wu_values().end());
    // std::nullopt stands for an unknown rain since midnight, which leaves dailyrainin out. The
    // comparison covers order as well as values.
    EXPECT_EQ(wu_parameters(demo_reading(), std::nullopt, "KXXTEST1", "s3cret"), expected);
}

TEST(WuParameters, DailyRainComesAfterTheHoursRain) {
    const parameters sent = wu_parameters(demo_reading(), 2.37, "K", "p");
    // Looks for the name and value together, so a different hourly rain would also end the test at
    // the assertion below.
    const auto rainin = std::find(sent.begin(), sent.end(), wu_parameter{"rainin", "0.00"});
    ASSERT_NE(rainin, sent.end());
    // 2.37 mm / 25.4 is 0.0933 inches, sent with two decimals as 0.09.
    EXPECT_EQ(*(rainin + 1), (wu_parameter{"dailyrainin", "0.09"}));
}

// Combines two ways for a value to go missing: fields unset in the reading, and fields that
// apply_limits rejects.
TEST(WuParameters, MissingAndLimitBreakingValuesAreLeftOutNotSentAsZero) {
    station_reading reading = demo_reading();
    reading.wind_speed.reset();
    reading.wind_direction.reset();
    reading.dewpoint.reset();
    reading.outdoor_temperature = -20.6;
    reading_limits limits;
    // The demo's humidity of 81 is above this range and its pressure, about 1021.3 hPa, is below
    // the next one.
    limits.outdoor_humidity = {1, 50};
    limits.relative_pressure = {1030, 1090};
    std::vector<std::string> broken;
    const parameters sent =
        wu_parameters(apply_limits(reading, limits, broken), std::nullopt, "K", "p");
    // Counts the two broken limits only; the three fields reset above are not reported.
    EXPECT_EQ(broken.size(), 2u);
    std::vector<std::string> keys;
    for (const auto &p : sent)
        keys.push_back(p.first);
    // windchillf stays although wind and dew point are gone: it is a value of the reading itself
    // and is not worked out from them here.
    EXPECT_EQ(keys, (std::vector<std::string>{"ID", "PASSWORD", "dateutc", "tempf", "windchillf",
                                              "rainin", "indoortempf", "indoorhumidity",
                                              "softwaretype", "action"}));
    // Index 3 is tempf, the first value after ID, PASSWORD and dateutc.
    EXPECT_EQ(sent[3].second, "-5.1");
}

TEST(WuUrl, PercentEncodesEveryValueAndMasksThePassword) {
    // Holds characters that have a meaning in a URL, along with a space. An unescaped & would end
    // the password early, and an unescaped % would be taken for the start of an escape.
    const std::string password = "p@ss word&x=1/%";
    const parameters sent = wu_parameters(demo_reading(), std::nullopt, "K X&1", password);
    const std::string base = "https://example.invalid/weatherstation/updateweatherstation.php";
    // The last argument selects masking; false gives the URL that is really requested.
    const std::string url = wu_url(base, sent, false);
    EXPECT_EQ(url.substr(0, base.size() + 1), base + "?");
    EXPECT_NE(url.find("?ID=K%20X%261&PASSWORD=p%40ss%20word%26x%3D1%2F%25&"
                       "dateutc=2026-12-22%2008%3A15%3A00&tempf=25.7&"),
              std::string::npos)
        << url;
    EXPECT_NE(url.find("&softwaretype=skytarn%20" SKYTARN_VERSION "&action=updateraw"),
              std::string::npos)
        << url;
    // Decoding must bring back the original list, which catches an escape that looks plausible but
    // changes a value.
    EXPECT_EQ(query_parameters(url), sent) << "decodes back to the same parameters";

    const std::string shown = wu_url(base, sent, true);
    // The asterisks appear as they are, not percent-encoded.
    EXPECT_NE(shown.find("&PASSWORD=****&"), std::string::npos) << shown;
    // Searches for a piece of the encoded password, then for a piece of the raw one, since either
    // would give it away.
    EXPECT_EQ(shown.find("p%40ss"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("ss word"), std::string::npos) << shown;
}

// A base URL that already has a query gets & before the first parameter; one that ends in a bare ?
// gets nothing more.
TEST(WuUrl, JoinsAQueryTheUrlAlreadyHas) {
    const parameters sent = {{"ID", "K"}, {"action", "updateraw"}};
    EXPECT_EQ(wu_url("http://127.0.0.1:8080/up?token=1", sent, false),
              "http://127.0.0.1:8080/up?token=1&ID=K&action=updateraw");
    EXPECT_EQ(wu_url("http://127.0.0.1:8080/up?", sent, false),
              "http://127.0.0.1:8080/up?ID=K&action=updateraw");
}

TEST(WuUrl, AcceptsHttpsAndHttpOnly) {
    EXPECT_TRUE(is_wu_url("https://weatherstation.wunderground.com/x.php"));
    EXPECT_TRUE(is_wu_url("http://127.0.0.1:8080/"));
    for (const char *url : {"ftp://example.org/", "https://", "weatherstation.wunderground.com",
                            "file:///etc/passwd", "HTTPS//x", ""})
        EXPECT_FALSE(is_wu_url(url)) << url;
}

TEST(CwopPosition, ReadsDegreesMinutesAndHundredthsWithTheHemisphere) {
    for (const char *good : {"5540.12N", "0000.00S", "9000.00N", "4559.99S"})
        EXPECT_TRUE(is_cwop_latitude(good)) << good;
    for (const char *bad :
         {"9000.01N", "9100.00N", "5560.00N", "540.12N", "55540.12N", "5540.12E", "5540.12n",
          "5540,12N", "55401.2N", "5540.1N", "+540.12N", "5540.12N ", ""})
        EXPECT_FALSE(is_cwop_latitude(bad)) << bad;
    // Longitude takes three digits for the degrees and ends at 18000.00, so 1224.60E fails for
    // want of its leading zero.
    for (const char *good : {"01224.60E", "18000.00W", "00000.00E", "17959.99W"})
        EXPECT_TRUE(is_cwop_longitude(good)) << good;
    for (const char *bad : {"18000.01E", "18100.00W", "1224.60E", "01260.00E", "01224.60N",
                            "01224.6E", "0122460E", "-1224.60E", ""})
        EXPECT_FALSE(is_cwop_longitude(bad)) << bad;
}

TEST(CwopPacket, DemoReadingFieldByField) {
    const cwop_packet packet =
        make_cwop_packet("CW0001", "5540.12N", "01224.60E", demo_reading(), 2.37);
    // Fixes the full text, separators included; the checks by field below then show which part is
    // wrong.
    EXPECT_EQ(packet.text, "CW0001>APRS,TCPIP*:@220815z5540.12N/01224.60E_293/009g...t026r000p005"
                           "P009h81b10213.skytarn-" SKYTARN_VERSION);
    // not_fitting names values too wide for their field. Gusts have no value here, yet they are
    // not listed.
    EXPECT_TRUE(packet.not_fitting.empty());
    auto f = cwop_fields(packet.text);
    EXPECT_EQ(f["stamp"], "220815");
    EXPECT_EQ(f["dir"], "293");
    EXPECT_EQ(f["speed"], "009");
    EXPECT_EQ(f["gust"], "...");
    EXPECT_EQ(f["temp"], "026");
    EXPECT_EQ(f["p"], "005"); // 1.2 mm: 4.7 hundredths of an inch
    EXPECT_EQ(f["P"], "009"); // 2.37 mm: 9.3
    EXPECT_EQ(f["h"], "81");
    EXPECT_EQ(f["b"], "10213");
}

// Each case changes one value of the demo reading and looks at one field. Humidity has two digits,
// so 100 % is sent as 00. Pressure is in tenths of a hectopascal: 987.66 hPa is 9876.6, rounded to
// 9877 and padded to 09877. 25.37 mm of rain is 99.88 hundredths of an inch and becomes 100.
TEST(CwopPacket, EachFieldsEdgeCases) {
    const struct {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(station_reading &);
        const char *field;
        const char *expected;
    } cases[] = {
        {"-20.6 C is -5.08 F", [](station_reading &r) { r.outdoor_temperature = -20.6; }, "temp",
         "-05"},
        {"-18.1 C is -0.58 F", [](station_reading &r) { r.outdoor_temperature = -18.1; }, "temp",
         "-01"},
        {"-17.9 C is -0.22 F", [](station_reading &r) { r.outdoor_temperature = -17.9; }, "temp",
         "000"},
        {"-60 C is -76 F", [](station_reading &r) { r.outdoor_temperature = -60.0; }, "temp",
         "-76"},
        {"25 C is 77 F", [](station_reading &r) { r.outdoor_temperature = 25.0; }, "temp", "077"},
        {"40 C is 104 F", [](station_reading &r) { r.outdoor_temperature = 40.0; }, "temp", "104"},
        {"no temperature", [](station_reading &r) { r.outdoor_temperature.reset(); }, "temp",
         "..."},
        {"100 %", [](station_reading &r) { r.outdoor_humidity = 100; }, "h", "00"},
        {"5 %", [](station_reading &r) { r.outdoor_humidity = 5; }, "h", "05"},
        {"no humidity", [](station_reading &r) { r.outdoor_humidity.reset(); }, "h", ".."},
        {"no wind speed", [](station_reading &r) { r.wind_speed.reset(); }, "speed", "..."},
        {"no wind direction", [](station_reading &r) { r.wind_direction.reset(); }, "dir", "..."},
        {"north", [](station_reading &r) { r.wind_direction = 0.0; }, "dir", "000"},
        {"337.5 degrees", [](station_reading &r) { r.wind_direction = 337.5; }, "dir", "338"},
        {"calm", [](station_reading &r) { r.wind_speed = 0.0; }, "speed", "000"},
        {"no hour's rain", [](station_reading &r) { r.rain_1h.reset(); }, "r", "..."},
        {"25.37 mm in an hour", [](station_reading &r) { r.rain_1h = 25.37; }, "r", "100"},
        {"no pressure", [](station_reading &r) { r.relative_pressure.reset(); }, "b", "....."},
        {"987.66 hPa", [](station_reading &r) { r.relative_pressure = 987.66; }, "b", "09877"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one change does not carry over into the next.
        station_reading reading = demo_reading();
        c.change(reading);
        const cwop_packet packet =
            make_cwop_packet("CW0001", "5540.12N", "01224.60E", reading, std::nullopt);
        EXPECT_EQ(cwop_fields(packet.text)[c.field], c.expected) << packet.text;
        EXPECT_TRUE(packet.not_fitting.empty());
        EXPECT_EQ(cwop_fields(packet.text)["P"], "...") << "no rain since midnight known";
    }
}

TEST(CwopPacket, AValueTooWideForItsFieldIsDotsAndNamedNeverCut) {
    station_reading reading = demo_reading();
    reading.rain_1h = 300.0;    // 1181 hundredths of an inch: four digits
    reading.rain_24h = 253.746; // 999.0 hundredths: still fits
    // 500 mm since midnight is 1968.5 hundredths of an inch, also four digits once rounded.
    const cwop_packet packet = make_cwop_packet("CW0001", "5540.12N", "01224.60E", reading, 500.0);
    auto f = cwop_fields(packet.text);
    EXPECT_EQ(f["r"], "...");
    EXPECT_EQ(f["p"], "999");
    EXPECT_EQ(f["P"], "...");
    // The messages come in packet order, r before P, and give the rounded number that did not fit.
    // The 24-hour rain is absent because 999 fills its three characters exactly.
    EXPECT_EQ(
        packet.not_fitting,
        (std::vector<std::string>{
            "rain 1h (1/100 in) 1181 does not fit its field of the CWOP packet",
            "rain since midnight (1/100 in) 1969 does not fit its field of the CWOP packet"}));
}

// The limits apply to the metric reading before conversion. The demo's outdoor temperature, 25.7 F
// or about -3.5 C, is below 0, and its wind of 9.4 mph, about 4.2 m/s, is above 3.
TEST(CwopPacket, LimitBreakingValuesBecomeDots) {
    reading_limits limits;
    limits.outdoor_humidity = {1, 50};
    limits.outdoor_temperature = {0, 60};
    limits.wind_speed = {0, 3};
    std::vector<std::string> broken;
    // The packet is built from the returned reading, in which the rejected values are missing, so
    // they become dots just like values the station never gave.
    const station_reading kept = apply_limits(demo_reading(), limits, broken);
    auto f =
        cwop_fields(make_cwop_packet("CW0001", "5540.12N", "01224.60E", kept, std::nullopt).text);
    EXPECT_EQ(f["h"], "..");
    EXPECT_EQ(f["temp"], "...");
    EXPECT_EQ(f["speed"], "...");
    EXPECT_EQ(f["dir"], "...") << "a direction without its speed is no wind";
    // A value without a broken limit is sent unchanged next to the dotted ones.
    EXPECT_EQ(f["b"], "10213");
}

} // namespace
