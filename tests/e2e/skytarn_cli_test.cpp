// skytarn, the built executable, against tarnsim on a pty: what each
// command prints from an image that places the records by name, what the
// changing commands leave in the station's memory, and that a command line
// it cannot use never reaches the station.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/station_image.h"
#include "sim/station_model.h"
#include "tarnsim_process.h"

#ifndef SKYTARN_PATH
#error "SKYTARN_PATH must name the skytarn executable"
#endif

namespace {

// A winter day with every record placed by name.
const char records_image[] = "clock 2026-12-22 13:45\n"
                             "indoor temperature 21.4\n"
                             "outdoor temperature -1.0\n"
                             "indoor humidity 38\n"
                             "outdoor humidity 81\n"
                             "rain 1h 0.20\n"
                             "rain 24h 1.20\n"
                             "rain total 412.37\n"
                             "wind 4.2 292.5\n"
                             "wind directions 270 247.5 225 202.5 180\n"
                             "indoor temperature min 19.6 at 2026-12-22 06:05\n"
                             "indoor temperature max 22.8 at 2026-12-21 19:40\n"
                             "outdoor temperature min -3.1 at 2026-12-22 06:10\n"
                             "outdoor temperature max 8.2 at 2026-12-21 14:30\n"
                             "dewpoint min -8.9 at 2026-12-22 06:50\n"
                             "dewpoint max -0.7 at 2026-12-21 12:10\n"
                             "windchill min -11.4 at 2026-12-22 07:30\n"
                             "windchill max 0.4 at 2026-12-21 13:20\n"
                             "indoor humidity min 35 at 2026-12-21 21:00\n"
                             "indoor humidity max 44 at 2026-12-21 08:30\n"
                             "outdoor humidity min 68 at 2026-12-21 13:40\n"
                             "outdoor humidity max 96 at 2026-12-22 01:10\n"
                             "wind speed min 0.0 at 2026-12-22 03:20\n"
                             "wind speed max 12.5 at 2026-12-21 16:45\n"
                             "absolute pressure min 1001.8\n"
                             "absolute pressure max 1009.6\n"
                             "relative pressure min 1013.9\n"
                             "relative pressure max 1024.8\n"
                             "pressure time min 2026-12-21 09:00\n"
                             "pressure time max 2026-12-22 07:40\n"
                             "rain 1h max 3.2 at 2026-12-21 17:00\n"
                             "rain 24h max 14.75 at 2026-12-21 23:50\n"
                             "rain total since 2026-01-01 00:00\n"
                             "pressure correction 12.3\n"
                             "nibbles 0x016 A\n";

// What minmax must print for records_image in the default units, compared as one string, so line
// order and decimals count too. Pressures carry three decimals and rain two: 3.2 in the image
// comes out as 3.20. The image gives one time for the lowest pressure and one for the highest, so
// APMinTime equals RPMinTime and APMaxTime equals RPMaxTime.
const char records_minmax[] = "TiMin 19.6\nTiMinTime 2026-12-22 06:05\n"
                              "TiMax 22.8\nTiMaxTime 2026-12-21 19:40\n"
                              "ToMin -3.1\nToMinTime 2026-12-22 06:10\n"
                              "ToMax 8.2\nToMaxTime 2026-12-21 14:30\n"
                              "DPMin -8.9\nDPMinTime 2026-12-22 06:50\n"
                              "DPMax -0.7\nDPMaxTime 2026-12-21 12:10\n"
                              "WCMin -11.4\nWCMinTime 2026-12-22 07:30\n"
                              "WCMax 0.4\nWCMaxTime 2026-12-21 13:20\n"
                              "RHi 38\n"
                              "RHiMin 35\nRHiMinTime 2026-12-21 21:00\n"
                              "RHiMax 44\nRHiMaxTime 2026-12-21 08:30\n"
                              "RHo 81\n"
                              "RHoMin 68\nRHoMinTime 2026-12-21 13:40\n"
                              "RHoMax 96\nRHoMaxTime 2026-12-22 01:10\n"
                              "WSMin 0.0\nWSMinTime 2026-12-22 03:20\n"
                              "WSMax 12.5\nWSMaxTime 2026-12-21 16:45\n"
                              "APMin 1001.800\nAPMinTime 2026-12-21 09:00\n"
                              "APMax 1009.600\nAPMaxTime 2026-12-22 07:40\n"
                              "RPMin 1013.900\nRPMinTime 2026-12-21 09:00\n"
                              "RPMax 1024.800\nRPMaxTime 2026-12-22 07:40\n"
                              "R1h 0.20\nR1hMax 3.20\nR1hMaxTime 2026-12-21 17:00\n"
                              "R24h 1.20\nR24hMax 14.75\nR24hMaxTime 2026-12-21 23:50\n"
                              "Rtot 412.37\nRtotStart 2026-01-01 00:00\n";

// The fill gives all 175 slots the same reading, and the two lines after it replace slots 174 and
// 0, so they must stay below it. Those slots sit on either side of the ring's wrap, which lets a
// walk across the end show three different records. Humidity 0 in slot 0 is the case without a dew
// point.
const char history_image[] =
    "history info interval 30 countdown 12 at 2026-12-22 13:30 first 5 second 0\n"
    "history fill 0 175 indoor 21.0 outdoor -2.0 pressure 1020.1 indoor-humidity 40 "
    "outdoor-humidity 85 rain-count 0 wind 2.0 direction 270\n"
    "history 174 indoor 21.5 outdoor 5.2 pressure 1013.5 indoor-humidity 45 "
    "outdoor-humidity 80 rain-count 2 wind 3.4 direction 225\n"
    "history 0 indoor 20.0 outdoor -5.0 pressure 987.6 indoor-humidity 50 "
    "outdoor-humidity 0 rain-count 100 wind 5.0 direction 0\n";

// The lines of `text` that start with one of `keys` followed by a blank.
std::string lines_of(const std::string &text, const std::set<std::string> &keys) {
    // Lines come out in the order of `text`, whatever the order of `keys`. The whole first word
    // has to match: ToMin does not pick up ToMinTime. A line without a blank is compared as a
    // whole, since substr then runs to its end.
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (keys.count(line.substr(0, line.find(' '))) != 0) out += line + "\n";
    return out;
}

// Counts the lines that begin with `prefix`; rfind with position 0 tests the start of the line and
// nowhere else. End a prefix with a blank to match a whole word: "Record 1 " leaves out records 10
// to 19 and 100 to 174.
std::size_t line_count(const std::string &text, const std::string &prefix) {
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// The nibble runs of `memory` from `address`, `count` of them.
std::vector<int> nibbles(const station_model &station, int address, int count) {
    // Element i is the nibble at address + i, lowest address first. The station's decimal digits
    // therefore appear with the least significant first: 0 0 9 2 stands for 29.00.
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(station.nibble(address + i));
    return out;
}

// A test calls start() first, then runs skytarn as often as it needs, and looks at the log or the
// memory last. transfers(), after() and changed() all stop the simulator, so a later run that
// needs the station takes another start(). They may follow one another in any order.
class skytarn_cli : public ::testing::Test {
  protected:
    // The image text is kept because before() loads it again for comparison. config() asks the
    // simulator for its device, so it has to come after sim_ is set. A second start() in a test
    // brings a fresh memory and log, renews any fault given in `flags`, and returns the
    // configuration to the default units.
    void start(const std::string &image, const std::vector<std::string> &flags = {}) {
        image_ = image;
        sim_ = std::make_unique<tarnsim_process>(image, flags);
        config("");
    }

    // The configuration file: the simulator's device and `settings`.
    void config(const std::string &settings) {
        // Needs a simulator from start(). The settings do not add up over calls: each call passes
        // the device line and its own settings alone. A call between two runs affects the later
        // one.
        config_path_ =
            work_.write("station.conf", "SERIAL_DEVICE " + sim_->device() + "\n" + settings);
    }

    // The -c option goes ahead of the command and its arguments. Pass false for with_config when
    // the test is about -c itself or about a run that should need no configuration.
    program_result skytarn(const std::vector<std::string> &arguments, bool with_config = true) {
        std::vector<std::string> all = {SKYTARN_PATH};
        if (with_config) {
            all.push_back("-c");
            all.push_back(config_path_);
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run_program(work_.path(), all);
    }

    // Stops tarnsim; the transfer lines of its log, without the totals.
    std::string transfers() {
        // The log is read after the stop, when the transfers are over and the totals line is in
        // it. That line is dropped here, so expected strings list reads, writes and bit changes
        // without byte counts.
        sim_->stop();
        std::istringstream in(sim_->log());
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("bytes ", 0) != 0) out += line + "\n";
        return out;
    }

    // The station memory the image set up, and the one tarnsim ended with.
    station_model before() const {
        // Works from the saved text and not from the simulator, so it can be called while tarnsim
        // runs or after it has ended. EXPECT is used because gtest's ASSERT macros return without
        // a value and do not compile in a function that returns one.
        station_model station;
        image_error error;
        EXPECT_TRUE(load_station_image(image_, station, error)) << error.message;
        return station;
    }
    station_model after() {
        // The stop comes first so that the dump holds the final memory, after the last command's
        // writes.
        sim_->stop();
        station_model station;
        std::string message;
        EXPECT_TRUE(load_station_image_file(sim_->dump_path(), station, message)) << message;
        return station;
    }

    // Every nibble address where the memory after differs from the image.
    std::set<int> changed() {
        // Compares the two memories over the whole address space. A nibble rewritten with the
        // value it already had does not show, so callers check that the result lies within the
        // written range, not that it equals it.
        const station_model old_memory = before(), new_memory = after();
        std::set<int> addresses;
        for (int a = 0; a < station_model::memory_size; ++a)
            if (old_memory.nibble(a) != new_memory.nibble(a)) addresses.insert(a);
        return addresses;
    }

    // Declared before sim_ and therefore destroyed after it: the folder object outlives the
    // simulator.
    temp_folder work_;
    std::unique_ptr<tarnsim_process> sim_;
    std::string image_, config_path_;
};

// The addresses first to first + count - 1: range(0x37D, 4) is 0x37D to 0x380. A count of 0 gives
// an empty set.
std::set<int> range(int first, int count) {
    std::set<int> out;
    for (int i = 0; i < count; ++i)
        out.insert(first + i);
    return out;
}

// The log is compared whole, so a write or an extra read would fail the test as well as a missing
// one. The byte total follows from the cost of a clean read of n bytes: 6 bytes out and 7 + n
// back. Twelve reads cost 12 x 13 = 156, and their data adds 159, which makes 315.
TEST_F(skytarn_cli, minmax_prints_every_record_and_reads_only) {
    start(records_image);
    const program_result result = skytarn({"minmax"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, records_minmax);
    EXPECT_EQ(result.err, "");
    // One planned read per record, in address order; the two pressure
    // records and their shared times in two reads (315 bytes exchanged).
    EXPECT_EQ(transfers(), "read 0x34B 15\nread 0x378 15\nread 0x3A5 15\nread 0x3D3 15\n"
                           "read 0x3FB 13\nread 0x419 13\nread 0x497 11\nread 0x4B4 11\n"
                           "read 0x4D2 8\nread 0x4EE 15\nread 0x5F6 13\nread 0x614 15\n");
}

TEST_F(skytarn_cli, minmax_in_the_configured_units) {
    start(records_image);
    config("TEMPERATURE F\nWIND_SPEED km/h\nRAIN IN\nPRESSURE INHG\n");
    const program_result result = skytarn({"minmax"});
    // Worked out from the image: -3.1 x 1.8 + 32 = 26.42, 12.5 x 3.6 = 45.0, 3.2 / 25.4 = 0.126
    // and 1024.8 / 33.8639 = 30.262. The expected lines stand in the order minmax prints them, not
    // in the order of the keys.
    ASSERT_EQ(result.status, 0) << result.err;
    // -3.1 C, 12.5 m/s, 3.2 mm and 1024.8 hPa; humidities stay percent.
    EXPECT_EQ(lines_of(result.out, {"ToMin", "WSMax", "R1hMax", "RPMax", "RHoMax"}),
              "ToMin 26.4\nRHoMax 96\nWSMax 45.0\nRPMax 30.262\nR1hMax 0.13\n");
}

// DIR0 is the direction on the image's "wind" line, and DIR1 to DIR5 are the five of "wind
// directions" in the order given. The speed is 4.2 m/s x 2.237 = 9.4 mph. One read of 6 bytes, 12
// nibbles, supplies all seven values.
TEST_F(skytarn_cli, wind_prints_the_speed_and_six_directions) {
    start(records_image);
    config("WIND_SPEED MPH\n");
    const program_result result = skytarn({"wind"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "WS 9.4\nDIR0 292.5\nDIR1 270.0\nDIR2 247.5\nDIR3 225.0\n"
                          "DIR4 202.5\nDIR5 180.0\n");
    EXPECT_EQ(transfers(), "read 0x527 6\n");
}

// Three records from 173 are 173, 174 and 0, as the index wraps after 174. Each rain count is
// worth 0.518 mm: 2 give 1.04 and 100 give 51.80. Records are 19 nibbles long, with record 0 at
// 0x6C6, so record 173 starts at 0x6C6 + 19 x 173 = 0x139D. The info block takes the 20 nibbles
// before record 0, and the 39 nibbles together need 20 bytes, read as 5 and 15. Humidity 0 has no
// dew point, hence nan.
TEST_F(skytarn_cli, history_walks_the_ring_from_first_for_count) {
    start(history_image);
    const program_result result = skytarn({"history", "173", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "HistoryInterval 30\nHistoryCountdown 12\nHistoryTime 2026-12-22 13:30\n"
              "HistoryFirstByte 5\nHistorySecondByte 0\n"
              "Record 173 Ti 21.0 To -2.0 P 1020.100 RHi 40 RHo 85 R 0.00 WS 2.0 DIR 270.0 "
              "DP -4.4 WC -4.8\n"
              "Record 174 Ti 21.5 To 5.2 P 1013.500 RHi 45 RHo 80 R 1.04 WS 3.4 DIR 225.0 "
              "DP 2.0 WC 2.5\n"
              "Record 0 Ti 20.0 To -5.0 P 987.600 RHi 50 RHo 0 R 51.80 WS 5.0 DIR 0.0 "
              "DP nan WC -11.2\n");
    // The info block runs on into record 0 and records 173 and 174 lie side
    // by side: 39 and 38 nibbles, two reads each.
    EXPECT_EQ(transfers(), "read 0x6B2 5\nread 0x6BC 15\nread 0x139D 4\nread 0x13A5 15\n");
}

TEST_F(skytarn_cli, history_defaults_to_the_whole_ring_and_count_0_to_the_info_block) {
    start(history_image);
    config("TEMPERATURE F\n");
    program_result result = skytarn({"history"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The blank after "Record" and after the index keeps the counts exact: "Record 0 " matches
    // index 0 alone. The last check ties record 174 to its own values in Fahrenheit: 21.5 C is
    // 70.7 and 5.2 C is 41.36, printed as 41.4.
    EXPECT_EQ(line_count(result.out, "Record "), 175u);
    EXPECT_EQ(line_count(result.out, "Record 0 "), 1u);
    EXPECT_EQ(line_count(result.out, "Record 174 Ti 70.7 To 41.4 "), 1u) << result.out;

    result = skytarn({"history", "9", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With a count of 0 the start index 9 selects nothing. The five lines left are the interval,
    // the countdown, the time and the two bytes of the info block.
    EXPECT_EQ(line_count(result.out, "History"), 5u);
    EXPECT_EQ(line_count(result.out, "Record"), 0u);
}

// Covers both sides of --confirm. The simulator spoils one checksum, and here the plain run uses
// that up, so the confirmed run that follows meets a clean line. The second half gives the fault
// to the confirmed run itself.
TEST_F(skytarn_cli, confirm_reads_every_record_twice_once_a_read_needed_a_retry) {
    start(history_image, {"--bad-checksum", "1"});
    const program_result plain = skytarn({"history", "173", "3"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    program_result confirmed = skytarn({"history", "--confirm", "173", "3"});
    ASSERT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_EQ(confirmed.out, plain.out);
    EXPECT_EQ(confirmed.err, "");
    // The first run's first try failed its checksum; the second run's line
    // is clean, so --confirm reads nothing twice.
    EXPECT_EQ(transfers(), "read 0x6B2 5\nread 0x6B2 5\nread 0x6BC 15\nread 0x139D 4\n"
                           "read 0x13A5 15\n"
                           "read 0x6B2 5\nread 0x6BC 15\nread 0x139D 4\nread 0x13A5 15\n");

    // A new simulator has its one bad checksum still to give, so this time the run with --confirm
    // is the one that has to retry.
    start(records_image, {"--bad-checksum", "1"});
    confirmed = skytarn({"minmax", "--confirm"});
    ASSERT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_EQ(confirmed.out, records_minmax);
    std::istringstream lines(transfers());
    std::vector<std::string> reads;
    for (std::string line; std::getline(lines, line);)
        reads.push_back(line);
    // The failed try and its retry, the twelve planned reads, and each read
    // again to confirm it.
    ASSERT_EQ(reads.size(), 1u + 12u + 12u);
    // Entry 0 is the failed try, entries 1 to 12 are the plan and 13 to 24 the confirmation. Equal
    // halves also show that the second pass follows the whole first pass: reading each record
    // twice in a row would give a different sequence.
    EXPECT_EQ(std::vector<std::string>(reads.begin() + 1, reads.begin() + 13),
              std::vector<std::string>(reads.begin() + 13, reads.end()));
}

// The unit changes what is printed, not what is read: 12.3 hPa / 33.8639 = 0.363 inHg. Both runs
// fetch the same 3 bytes, since the second run is a new process and has to ask the station again.
TEST_F(skytarn_cli, correction_in_the_configured_unit) {
    start(records_image);
    program_result result = skytarn({"correction"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "PressureCorrection 12.300\n");
    config("PRESSURE INHG\n");
    result = skytarn({"correction"});
    EXPECT_EQ(result.out, "PressureCorrection 0.363\n");
    EXPECT_EQ(transfers(), "read 0x5EC 3\nread 0x5EC 3\n");
}

// The reset takes the current value and the clock from the station, then writes the value followed
// by the time. Temperatures are stored 30 degrees up, lowest digit first: -1.00 becomes 29.00, so
// 0 0 9 2. The time runs from minutes to year in the same way: 5 4, 3 1, 2 2, 2 1, 6 2 is 45, 13,
// 22, 12, 26.
TEST_F(skytarn_cli, reset_restarts_one_part_of_one_record_from_the_clock) {
    start(records_image);
    const program_result result = skytarn({"reset", "outdoor-temperature", "max"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Reset outdoor-temperature max\n");
    EXPECT_EQ(transfers(), "read 0x373 2\nread 0x23B 6\n"
                           "write 0x37D 0 0 9 2\n"               // -1.00 degrees, as now
                           "write 0x38B 5 4 3 1 2 2 2 1 6 2\n"); // 2026-12-22 13:45
    const station_model memory = after();
    EXPECT_EQ(nibbles(memory, 0x37D, 4), (std::vector<int>{0, 0, 9, 2}));
    EXPECT_EQ(nibbles(memory, 0x38B, 10), (std::vector<int>{5, 4, 3, 1, 2, 2, 2, 1, 6, 2}));
    // The two runs written are the only places allowed to differ, so a touched minimum or a
    // neighbouring record fails the test. Fewer may differ: the old maximum 8.20 and the new -1.00
    // share a hundredths digit of 0, which leaves 0x37D as it was.
    std::set<int> expected = range(0x37D, 4);
    const std::set<int> stamp = range(0x38B, 10);
    expected.insert(stamp.begin(), stamp.end());
    std::set<int> differs = changed();
    // Nibbles that already held what was written count as unchanged.
    for (const int a : differs)
        EXPECT_EQ(expected.count(a), 1u) << "nibble 0x" << std::hex << a << " changed";
}

TEST_F(skytarn_cli, rain_reset_total_clears_and_restamps_the_total) {
    start(records_image);
    const program_result result = skytarn({"rain-reset", "total"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "RainReset total\n");
    const station_model memory = after();
    // Round brackets matter here: they make seven zeros, where braces would make the two elements
    // 7 and 0. The seven nibbles end at 0x4D7 and the time stamp begins at 0x4D8, so one range of
    // 17 covers both.
    EXPECT_EQ(nibbles(memory, 0x4D1, 7), std::vector<int>(7, 0));
    EXPECT_EQ(nibbles(memory, 0x4D8, 10), (std::vector<int>{5, 4, 3, 1, 2, 2, 2, 1, 6, 2}));
    std::set<int> allowed = range(0x4D1, 17);
    for (const int a : changed())
        EXPECT_EQ(allowed.count(a), 1u) << "nibble 0x" << std::hex << a << " changed";
}

TEST_F(skytarn_cli, light_sets_and_clears_bit_0_only) {
    start(records_image); // nibble 0x016 holds 0xA: bits 1 and 3
    program_result result = skytarn({"light", "on"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Light on\n");
    result = skytarn({"light", "off"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Light off\n");
    // Setting bit 0 turns 0xA into 0xB and clearing it gives 0xA back. The final memory equals the
    // starting one, so the log is what proves that both commands reached the station.
    EXPECT_EQ(transfers(), "setbit 0x016 0\nclearbit 0x016 0\n");
    EXPECT_EQ(after().nibble(0x016), 0xA);

    // The check above stopped the simulator, so a new one is needed. This run ends after "on",
    // which makes the set bit visible in the memory: 0xA with bit 0 is 0xB.
    start(records_image);
    ASSERT_EQ(skytarn({"light", "on"}).status, 0);
    EXPECT_EQ(after().nibble(0x016), 0xB);
}

TEST_F(skytarn_cli, usage_errors_exit_2_and_never_reach_the_station) {
    start(records_image);
    // Each message is searched for anywhere in the error output, so an entry may leave out what
    // precedes it. The first case has no command, just -c and its path. The history cases sit one
    // past the limits: index 175 of 0 to 174, and count 176 of at most 175.
    struct {
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {{}, "skytarn: no command given"},
        {{"frobnicate"}, "skytarn: unknown command 'frobnicate'"},
        {{"-x", "minmax"}, "unknown option '-x'"},
        {{"minmax", "extra"}, "minmax: takes no arguments"},
        {{"history", "175"}, "FIRST must be a record index from 0 to 174, not '175'"},
        {{"history", "0", "176"}, "COUNT must be a number from 0 to 175"},
        {{"reset"}, "reset: needs a RECORD"},
        {{"reset", "rain"}, "unknown record 'rain'"},
        {{"reset", "wind", "maximum"}, "min, max or both, not 'maximum'"},
        {{"rain-reset", "week"}, "unknown rain counter 'week'"},
        {{"light", "dim"}, "on or off, not 'dim'"},
        {{"light"}, "light: needs exactly one of on, off"},
    };
    for (const auto &c : cases) {
        const program_result result = skytarn(c.arguments);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
        EXPECT_NE(result.err.find("usage: skytarn"), std::string::npos) << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
    // "-c" with no path: the configuration option itself is the fault.
    const program_result bare = skytarn({"-c"}, false);
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("-c needs the path"), std::string::npos) << bare.err;

    EXPECT_EQ(transfers(), "");
    // The totals count single bytes, so this also catches a lone reset that never grew into a
    // transfer and left no line of its own.
    EXPECT_NE(sim_->log().find("bytes received 0 sent 0"), std::string::npos) << sim_->log();
    EXPECT_EQ(changed(), std::set<int>{});

    // Not even opened: a device that cannot be opened would end with 1.
    config_path_ = work_.write("station.conf", "SERIAL_DEVICE /nonexistent/tty\n");
    // Status 2 shows that the arguments are judged before the device is opened. If the order were
    // reversed, the missing device would end the run with 1 and its message on standard output.
    const program_result unopened = skytarn({"reset", "rain"});
    EXPECT_EQ(unopened.status, 2) << unopened.out;
    EXPECT_EQ(unopened.out, "");
}

TEST_F(skytarn_cli, a_value_too_long_for_its_field_ends_with_2_before_the_station) {
    start(records_image);
    // Run on with their defaults, these would send readings to the default
    // database or skip an upload as if none were configured.
    for (const char *key : {"PGSQL_CONNECT", "MYSQL_PASSWORD", "WEATHER_UNDERGROUND_PASSWORD"}) {
        // minmax uses neither a database nor an upload, yet it must still refuse: the length check
        // applies to the configuration as a whole, whatever the command.
        config(std::string(key) + " " + std::string(120, 'x') + "\n");
        const program_result result = skytarn({"minmax"});
        EXPECT_EQ(result.status, 2) << key;
        EXPECT_NE(result.err.find(std::string(key) + " is longer than"), std::string::npos)
            << result.err;
        // Looks for 20 of the 120 characters, so a message quoting a shortened value fails too.
        // These fields can hold passwords, which is why the key is named and the value is not.
        EXPECT_EQ(result.err.find(std::string(20, 'x')), std::string::npos)
            << "the value itself is not shown: " << result.err;
        EXPECT_EQ(result.out, "") << key;
    }
    EXPECT_EQ(transfers(), "");
}

TEST_F(skytarn_cli, help_and_version_exit_0_without_the_station) {
    start(records_image);
    program_result result = skytarn({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usage: skytarn [-c CONFIG] COMMAND [ARGS]\n", 0), 0u) << result.out;
    // The line break and two blanks tie the match to the start of an entry in the command list.
    // "reset" is therefore not satisfied by "rain-reset" or by a mention in running text.
    for (const char *command :
         {"minmax", "wind", "history", "correction", "reset", "rain-reset", "light"})
        EXPECT_NE(result.out.find(std::string("\n  ") + command), std::string::npos) << command;

    result = skytarn({"--version"}, false);
    EXPECT_EQ(result.status, 0);
    // The version is joined to the text by literal concatenation, so SKYTARN_VERSION has to be
    // defined as a quoted string.
    EXPECT_EQ(result.out, "skytarn " SKYTARN_VERSION "\n");

    // Three ways to ask for the help of one command. In the last, -h wins over an argument that
    // would otherwise be a usage error with status 2.
    for (const auto &arguments : std::vector<std::vector<std::string>>{
             {"help", "reset"}, {"reset", "--help"}, {"reset", "bogus", "-h"}}) {
        result = skytarn(arguments);
        EXPECT_EQ(result.status, 0) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.out.rfind("usage: skytarn [-c CONFIG] reset RECORD [min|max|both]\n", 0),
                  0u)
            << result.out;
    }
    EXPECT_EQ(transfers(), "");
}

// The arguments are valid here, so the run gets as far as the open and ends with 1, not 2. The
// message goes to standard output, and no PressureCorrection line may follow it, as there was no
// station to read one from.
TEST_F(skytarn_cli, a_device_that_does_not_open_ends_with_status_1) {
    start(records_image);
    config_path_ = work_.write("station.conf", "SERIAL_DEVICE /nonexistent/tty\n");
    const program_result result = skytarn({"correction"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("Unable to open serial device"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("PressureCorrection"), std::string::npos) << result.out;
}

} // namespace
