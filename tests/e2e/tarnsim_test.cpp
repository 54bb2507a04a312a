// tarnsim as a program: its images, faults, log, link and clean stop.
#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/open_line.h"
#include "e2e/tarnsim_process.h"
#include "platform/wintarn.h"
#include "station/current_readings.h"
#include "station/protocol.h"

namespace {

// The demo image, read back through the station library as a fetch run
// reads it.
TEST(tarnsim, serves_the_demo_image_to_the_current_readings) {
    tarnsim_process sim(read_text_file(SKYTARN_SOURCE_DIR "/sim/images/demo.img"));
    open_line line(sim.device());
    // The last argument 0 asks for Celsius, and the factor of 1.0 in the calls below leaves wind,
    // rain and pressure in metric units.
    EXPECT_NEAR(temperature_indoor(line.get(), 0), 21.4, 1e-9);
    EXPECT_NEAR(temperature_outdoor(line.get(), 0), -3.5, 1e-9);
    EXPECT_NEAR(dewpoint(line.get(), 0), -6.3, 1e-9);
    EXPECT_NEAR(windchill(line.get(), 0), -8.8, 1e-9);
    EXPECT_EQ(humidity_indoor(line.get()), 38);
    EXPECT_EQ(humidity_outdoor(line.get()), 81);
    double speed = 0, direction = 0;
    EXPECT_EQ(wind_current(line.get(), 1.0, &speed, &direction), 1);
    EXPECT_NEAR(speed, 4.2, 1e-9);
    EXPECT_NEAR(direction, 292.5, 1e-9);
    EXPECT_NEAR(rain_1h(line.get(), 1.0), 0.0, 1e-9);
    EXPECT_NEAR(rain_24h(line.get(), 1.0), 1.2, 1e-9);
    EXPECT_NEAR(rain_total(line.get(), 1.0), 412.37, 1e-9);
    EXPECT_NEAR(rel_pressure(line.get(), 1.0), 1021.3, 1e-9);
    EXPECT_NEAR(abs_pressure(line.get(), 1.0), 1009.2, 1e-9);
    char tendency[8] = {}, forecast[8] = {};
    tendency_forecast(line.get(), tendency, forecast);
    EXPECT_STREQ(tendency, "Rising");
    EXPECT_STREQ(forecast, "Sunny");
}

TEST(tarnsim, refuses_bad_images_and_arguments_with_status_2) {
    temp_folder folder;
    const std::string bad_image =
        folder.write("bad.img", "# fine so far\nindoor temperature 21.4\nwind 3.4 200\n");
    const std::string unknown_entry = folder.write("unknown.img", "\n\nsnow depth 12\n");
    struct {
        std::vector<std::string> arguments;
        std::string message; // a part of what tarnsim must say
    } cases[] = {
        {{"--image", bad_image}, bad_image + ":3: wind: direction '200' is not a multiple of 22.5"},
        {{unknown_entry}, unknown_entry + ":3: unknown entry 'snow'"},
        {{"--image", (folder.path() / "absent.img").string()}, "absent.img: cannot be read"},
        {{"--wrong-ack", "many"}, "--wrong-ack wants a whole number"},
        {{"--garble", "1.5"}, "--garble wants a probability"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--log", (folder.path() / "no" / "such" / "folder").string()}, "--log"},
    };
    for (const auto &c : cases) {
        std::string errors;
        EXPECT_EQ(run_tarnsim_to_end(c.arguments, errors), 2) << c.arguments[0];
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

TEST(tarnsim, stops_cleanly_on_sigint_and_removes_its_link) {
    temp_folder folder;
    const std::string link = (folder.path() / "ttyStation").string();
    tarnsim_process sim("nibbles 0x100 1 2 3\n", {"--link", link});
    char target[PATH_MAX] = {};
    // readlink() writes no terminating zero, so the returned length sets the end of the string.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)), sim.device());
    {
        // Reach the station through the link, as a configuration naming it would.
        open_line line(link);
        unsigned char data[1] = {};
        unsigned char command[5] = {};
        EXPECT_EQ(read_safe(line.get(), 0x100, 1, data, command), 1);
        // The nibble at the lower address is the low half of the byte: 1 at 0x100 and 2 at 0x101
        // give 0x21.
        EXPECT_EQ(data[0], 0x21);
    }

    // A SIGINT that killed the process would give 128 + 2 = 130; 0 shows that tarnsim caught it
    // and ended by itself.
    EXPECT_EQ(sim.stop(SIGINT), 0);
    struct stat gone {};
    // lstat() looks at the link itself; stat() would also fail on a link left behind whose pty is
    // gone.
    EXPECT_NE(::lstat(link.c_str(), &gone), 0);
    // This is one read of one byte. The 6 bytes received are the reset, four for the address and
    // one for the count; the 8 sent are an answer to each of those 6, the data byte and the
    // checksum.
    EXPECT_NE(sim.log().find("bytes received 6 sent 8\n"), std::string::npos) << sim.log();
    EXPECT_NE(sim.dump().find("nibbles 0x0100 1 2 3 0"), std::string::npos) << sim.dump();
}

// The fault flags reach the station: stray bytes before every reset answer
// are skipped, and two bad checksums cost two retries, each a read of its
// own in the log.
TEST(tarnsim, injects_the_faults_it_is_asked_for) {
    tarnsim_process sim("nibbles 0x346 5 4 1 5\n", {"--stray", "5", "--bad-checksum", "2"});
    {
        open_line line(sim.device());
        unsigned char data[2] = {};
        unsigned char command[5] = {};
        // The call must hide the two bad checksums from its caller and return the full count.
        ASSERT_EQ(read_safe(line.get(), 0x346, 2, data, command), 2);
        EXPECT_EQ(data[0], 0x45);
        EXPECT_EQ(data[1], 0x51);
    }
    ASSERT_EQ(sim.stop(), 0);
    // Each attempt receives 6 bytes, and 3 * 6 = 18. Each sends 5 stray bytes, 6 answers, 2 data
    // bytes and a checksum, 14 in all, and 3 * 14 = 42.
    EXPECT_EQ(sim.log(), "read 0x346 2\nread 0x346 2\nread 0x346 2\n"
                         "bytes received 18 sent 42\n");
}

} // namespace
