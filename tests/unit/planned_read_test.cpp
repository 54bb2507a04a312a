// The read planner against an independent count of the fewest bytes; the
// planned readers of the history log, the min/max records and the reading
// against the single-read operations over a memory full of noise; and the
// confirmation of reads on a line that changes bytes in ways the checksum
// cannot see.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "reading/acquire.h"
#include "station/rwtarn.h"
#include "tests/unit/station_fixture.h"

namespace {

using namespace station_test;

// ---- The planner ------------------------------------------------------------

// The fewest bytes that cover `needed`, nibble by nibble from the lowest: a
// needed nibble opens a read of some length, a nibble not needed is passed.
long fewest_bytes(const std::set<int> &needed) {
    // An empty set has no lowest or highest element to dereference below.
    if (needed.empty()) return 0;
    const int low = *needed.begin(), high = *needed.rbegin();
    // Entry p - low is the least cost of covering the needed nibbles from p upward. The extra
    // entries above `high` stay 0, since nothing is left to cover there, and keep the index in
    // range when a read of the largest size starts at `high`.
    std::vector<long> cost(static_cast<std::size_t>(high - low + 2 + 2 * largest_read_bytes), 0);
    // Going downward means that the entries a nibble depends on, all at higher addresses, are
    // already final.
    for (int p = high; p >= low; --p) {
        const std::size_t at = static_cast<std::size_t>(p - low);
        if (!needed.count(p)) {
            cost[at] = cost[at + 1];
            continue;
        }
        long best = -1;
        // Only reads that start at the needed nibble itself are tried. One that started lower
        // could be moved up to it and would still cover everything needed that it covered before,
        // so nothing cheaper is missed.
        for (int bytes = 1; bytes <= largest_read_bytes; ++bytes) {
            // A byte is two nibbles, so a read of `bytes` covers up to p + 2 * bytes, and the rest
            // of the cost is taken from there.
            const long c = read_cost(bytes) + cost[at + static_cast<std::size_t>(2 * bytes)];
            if (best < 0 || c < best) best = c;
        }
        cost[at] = best;
    }
    return cost[0];
}

// A set makes overlapping ranges count once, and a range of 0 nibbles adds nothing.
std::set<int> nibbles_of(const std::vector<nibble_range> &ranges) {
    std::set<int> out;
    for (const nibble_range &r : ranges)
        for (int i = 0; i < r.nibbles; ++i)
            out.insert(r.address + i);
    return out;
}

// Checks a plan by its properties, not its exact reads: lengths within the limit, ascending reads
// without overlap, each needed nibble covered, and a cost equal to the independent count.
// Different plans of equal cost pass.
void expect_fewest_covering(const std::vector<nibble_range> &ranges, const char *name) {
    const std::vector<planned_read> plan = plan_reads(ranges);
    std::set<int> covered;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_GE(plan[i].bytes, 1) << name;
        EXPECT_LE(plan[i].bytes, largest_read_bytes) << name;
        if (i > 0) {
            // The next read may start right where the last one ends but not before, so no nibble
            // is fetched twice.
            EXPECT_GE(plan[i].address, plan[i - 1].address + 2 * plan[i - 1].bytes) << name;
        }
        for (int k = 0; k < 2 * plan[i].bytes; ++k)
            covered.insert(plan[i].address + k);
    }
    const std::set<int> needed = nibbles_of(ranges);
    // std::includes needs both sequences sorted, which the sets ensure.
    EXPECT_TRUE(std::includes(covered.begin(), covered.end(), needed.begin(), needed.end()))
        << name;
    EXPECT_EQ(plan_cost(plan), fewest_bytes(needed)) << name;
}

TEST(read_planner, merges_neighbours_when_one_read_reaches_both) {
    // A read costs 13 bytes beyond its data, so joining pays while it adds fewer than 13: 14 bytes
    // in one read cost 27 against 28 for two single bytes. At 15 bytes both cost 28 and the one
    // read is chosen. Nibbles 0x100 to 0x11F would need 16 bytes, more than a read can hold.
    struct {
        const char *name;
        std::vector<nibble_range> ranges;
        std::vector<std::pair<int, int>> reads; // address, bytes
    } cases[] = {
        {"nothing", {}, {}},
        {"empty range", {{0x100, 0}}, {}},
        {"one nibble", {{0x101, 1}}, {{0x101, 1}}},
        {"odd start", {{0x5D8, 5}}, {{0x5D8, 3}}},
        {"gap of 12 bytes merges", {{0x100, 2}, {0x11A, 2}}, {{0x100, 14}}},
        {"as many bytes either way: the one read", {{0x100, 2}, {0x11C, 2}}, {{0x100, 15}}},
        {"no read reaches both", {{0x100, 2}, {0x11E, 2}}, {{0x100, 1}, {0x11E, 1}}},
        {"two pressures share one read", {{0x5E2, 5}, {0x5D8, 5}}, {{0x5D8, 8}}},
        {"overlapping and touching", {{0x200, 6}, {0x203, 6}, {0x209, 3}}, {{0x200, 6}}},
        {"longer than one read", {{0x300, 31}}, {{0x300, 1}, {0x302, 15}}},
    };
    for (const auto &c : cases) {
        const std::vector<planned_read> plan = plan_reads(c.ranges);
        std::vector<std::pair<int, int>> reads;
        for (const planned_read &r : plan)
            reads.emplace_back(r.address, r.bytes);
        // Several plans can have the same cost, so the exact reads are compared too. For 31
        // nibbles, for instance, the short read must come first: 1 byte at 0x300, then 15 at
        // 0x302.
        EXPECT_EQ(reads, c.reads) << c.name;
        expect_fewest_covering(c.ranges, c.name);
    }
}

TEST(read_planner, random_sets_take_the_fewest_bytes) {
    // The fixed seed repeats the same trials on each run, so the trial number in a failure message
    // is enough to find the ranges again.
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<nibble_range> ranges;
        const int count = std::uniform_int_distribution<int>(1, 8)(random);
        // Up to 8 ranges of 1 to 24 nibbles start within 193 addresses, close enough to give
        // overlaps, short gaps and gaps too wide to join.
        for (int i = 0; i < count; ++i)
            ranges.push_back({std::uniform_int_distribution<int>(0x400, 0x4C0)(random),
                              std::uniform_int_distribution<int>(1, 24)(random)});
        expect_fewest_covering(ranges, ("trial " + std::to_string(trial)).c_str());
    }
}

TEST(read_planner, the_operations_sets_cost_what_the_protocol_allows) {
    // The whole log is 3,345 nibbles in a row: 1,673 bytes in 112 reads.
    const std::vector<planned_read> log = plan_reads(history_log_ranges(0, 175));
    // 111 reads of 15 bytes and one of 8 make 1,673 bytes, and 112 * 13 = 1,456 more for the
    // exchanges gives 3,129.
    EXPECT_EQ(plan_cost(log), 3129);
    EXPECT_EQ(log.size(), 112u);
    EXPECT_EQ(plan_cost(plan_reads(minmax_ranges())), 315);
    // The second set starts at record 170 and asks for ten, so it runs past 174, the last of the
    // 175 records.
    for (const auto &ranges : {history_log_ranges(0, 175), history_log_ranges(170, 10),
                               minmax_ranges(), reading_ranges()})
        EXPECT_EQ(plan_cost(plan_reads(ranges)), fewest_bytes(nibbles_of(ranges)));
}

// ---- The planned readers against the single reads ----------------------------

struct planned : station_fixture {
    // Both sides of each comparison use this configuration. None of its units is the plain one, so
    // a planned reader that skipped a conversion would differ from the single read.
    config_record config{};
    void SetUp() override {
        fill_pattern(station, 3);
        config.temperature_unit = 1;
        config.wind_speed_factor = 3.6;
        config.rain_factor = 25.4;
        config.pressure_factor = 33.8638864;
    }
    // Counts both directions, because plan_cost does as well; the tests compare differences of
    // this sum with it.
    long bytes() const { return station.bytes_received() + station.bytes_sent(); }
};

void expect_same(const history_record_values &a, const history_record_values &b, int index) {
    // Two NaNs count as the same here. Plain equality would report them as different even when
    // both readers found no number.
    const auto same = [](double x, double y) { return x == y || (x != x && y != y); };
    EXPECT_TRUE(same(a.temperature_indoor, b.temperature_indoor)) << index;
    EXPECT_TRUE(same(a.temperature_outdoor, b.temperature_outdoor)) << index;
    EXPECT_TRUE(same(a.pressure, b.pressure)) << index;
    EXPECT_EQ(a.humidity_indoor, b.humidity_indoor) << index;
    EXPECT_EQ(a.humidity_outdoor, b.humidity_outdoor) << index;
    EXPECT_TRUE(same(a.rain, b.rain)) << index;
    EXPECT_TRUE(same(a.wind_speed, b.wind_speed)) << index;
    EXPECT_TRUE(same(a.wind_direction, b.wind_direction)) << index;
    EXPECT_TRUE(same(a.dewpoint, b.dewpoint)) << index;
    EXPECT_TRUE(same(a.windchill, b.windchill)) << index;
}

TEST_F(planned, history_log_gives_what_the_single_reads_give_record_by_record) {
    // The whole log, a run past the last record, the last record alone, and a run of no records,
    // which must still deliver the info.
    for (const auto &run : {std::pair<int, int>{0, 175}, {170, 10}, {174, 1}, {9, 0}}) {
        station.clear_transfers();
        const long before = bytes();
        const history_log log = read_history_log(&line, run.first, run.second, &config);
        // Measured before the single reads below, which use the same line and would add their own
        // bytes to the sum.
        EXPECT_EQ(bytes() - before,
                  plan_cost(plan_reads(history_log_ranges(run.first, run.second))));

        history_info_values info{};
        info.first_byte = read_history_info(&line, &info.interval, &info.countdown, &info.time,
                                            &info.second_byte);
        EXPECT_TRUE(log.info_present);
        EXPECT_EQ(std::make_tuple(log.info.interval, log.info.countdown, fields(log.info.time),
                                  log.info.first_byte, log.info.second_byte),
                  std::make_tuple(info.interval, info.countdown, fields(info.time), info.first_byte,
                                  info.second_byte));
        // The size is checked first because the loop goes over the records returned: a log that
        // came back short would otherwise just be compared less.
        ASSERT_EQ(log.records.size(), static_cast<std::size_t>(run.second));
        int index = run.first;
        for (const history_entry &entry : log.records) {
            EXPECT_EQ(entry.index, index);
            EXPECT_TRUE(entry.present);
            history_record_values v{};
            // The single read returns the index of the record that follows, and that drives the
            // loop. The planned log must therefore step from 174 onward just as the single reads
            // do.
            const int next = read_history_record(
                &line, index, &config, &v.temperature_indoor, &v.temperature_outdoor, &v.pressure,
                &v.humidity_indoor, &v.humidity_outdoor, &v.rain, &v.wind_speed, &v.wind_direction,
                &v.dewpoint, &v.windchill);
            expect_same(entry.values, v, index);
            index = next;
        }
    }
}

// Exact comparison of doubles is right here, as both sides decode the same nibbles with the same
// factors.
void expect_pair(const minmax_pair &p, double minimum, double maximum, const timestamp_record &a,
                 const timestamp_record &b, const char *name) {
    EXPECT_EQ(p.minimum, minimum) << name;
    EXPECT_EQ(p.maximum, maximum) << name;
    EXPECT_EQ(fields(p.time_min), fields(a)) << name;
    EXPECT_EQ(fields(p.time_max), fields(b)) << name;
    EXPECT_TRUE(p.present) << name;
}

TEST_F(planned, minmax_values_give_what_each_reader_gives) {
    const minmax_values v = read_minmax_values(&line, config);
    double lo = 0, hi = 0;
    timestamp_record a{}, b{};
    using reader =
        void (*)(station_handle, int, double *, double *, timestamp_record *, timestamp_record *);
    // The table points into `v`, which therefore has to stay alive while the loop runs.
    const std::pair<const minmax_pair *, reader> temperatures[] = {
        {&v.indoor_temperature, temperature_indoor_minmax},
        {&v.outdoor_temperature, temperature_outdoor_minmax},
        {&v.dewpoint, dewpoint_minmax},
        {&v.windchill, windchill_minmax}};
    for (const auto &t : temperatures) {
        t.second(&line, config.temperature_unit, &lo, &hi, &a, &b);
        expect_pair(*t.first, lo, hi, a, b, "temperature");
    }
    wind_minmax(&line, config.wind_speed_factor, &lo, &hi, &a, &b);
    expect_pair(v.wind_speed, lo, hi, a, b, "wind");
    abs_pressure_minmax(&line, config.pressure_factor, &lo, &hi, &a, &b);
    expect_pair(v.pressure_abs, lo, hi, a, b, "absolute pressure");
    rel_pressure_minmax(&line, config.pressure_factor, &lo, &hi, &a, &b);
    expect_pair(v.pressure_rel, lo, hi, a, b, "relative pressure");
    int ilo = 0, ihi = 0;
    // This call also fills `ilo`, `ihi`, `a` and `b`, so it must come before the comparison that
    // uses them. The same holds for the pairs of checks that follow.
    EXPECT_EQ(v.indoor_humidity.current, humidity_indoor_all(&line, &ilo, &ihi, &a, &b));
    EXPECT_EQ(std::make_tuple(v.indoor_humidity.minimum, v.indoor_humidity.maximum,
                              fields(v.indoor_humidity.time_min),
                              fields(v.indoor_humidity.time_max)),
              std::make_tuple(ilo, ihi, fields(a), fields(b)));
    EXPECT_EQ(v.outdoor_humidity.current, humidity_outdoor_all(&line, &ilo, &ihi, &a, &b));
    EXPECT_EQ(std::make_tuple(v.outdoor_humidity.minimum, v.outdoor_humidity.maximum,
                              fields(v.outdoor_humidity.time_min),
                              fields(v.outdoor_humidity.time_max)),
              std::make_tuple(ilo, ihi, fields(a), fields(b)));
    // The rain readers overwrite `hi` and `b` alone, because this record has no minimum.
    EXPECT_EQ(v.rain_1h.current, rain_1h_all(&line, config.rain_factor, &hi, &b));
    EXPECT_EQ(std::make_tuple(v.rain_1h.maximum, fields(v.rain_1h.time_max)),
              std::make_tuple(hi, fields(b)));
    EXPECT_EQ(v.rain_24h.current, rain_24h_all(&line, config.rain_factor, &hi, &b));
    EXPECT_EQ(std::make_tuple(v.rain_24h.maximum, fields(v.rain_24h.time_max)),
              std::make_tuple(hi, fields(b)));
    EXPECT_EQ(v.rain_total, rain_total_all(&line, config.rain_factor, &a));
    EXPECT_EQ(fields(v.rain_total_start), fields(a));
}

// The reading against the current-value operations, for a memory of noise
// and for the wind cases that leave speed and direction empty or set.
TEST_F(planned, reading_gives_what_the_current_readings_give) {
    for (const nibble_list &wind : {nibble_list{0, 3, 2, 2, 0, 10}, nibble_list{0, 0, 15, 15, 0, 2},
                                    nibble_list{1, 0, 4, 2, 0, 9}}) {
        // Replaces the noise at the wind address, so that each pass meets a chosen wind case while
        // the other values stay as they were.
        put(station_map::wind, wind);
        station.clear_transfers();
        const long before = bytes();
        const station_reading r = read_station_reading(&line);
        // No confirmation is switched off here, yet the bytes are just those of the plan: on a
        // line without a failed try, confirming costs nothing.
        EXPECT_EQ(bytes() - before, plan_cost(plan_reads(reading_ranges())));
        // Unit 0 here and factor 1.0 below: the reading holds its values unconverted.
        EXPECT_EQ(r.indoor_temperature, temperature_indoor(&line, 0));
        EXPECT_EQ(r.outdoor_temperature, temperature_outdoor(&line, 0));
        EXPECT_EQ(r.dewpoint, dewpoint(&line, 0));
        EXPECT_EQ(r.windchill, windchill(&line, 0));
        EXPECT_EQ(r.indoor_humidity, humidity_indoor(&line));
        EXPECT_EQ(r.outdoor_humidity, humidity_outdoor(&line));
        double speed = 0, direction = 0;
        if (wind_current(&line, 1.0, &speed, &direction)) {
            EXPECT_EQ(r.wind_speed, speed);
            EXPECT_EQ(r.wind_direction, direction);
        } else {
            // When the single read reports no wind, the reading must have neither value, not a
            // speed without a direction.
            EXPECT_FALSE(r.wind_speed || r.wind_direction);
        }
        EXPECT_EQ(r.rain_1h, rain_1h(&line, 1.0));
        EXPECT_EQ(r.rain_24h, rain_24h(&line, 1.0));
        EXPECT_EQ(r.rain_total, rain_total(&line, 1.0));
        EXPECT_EQ(r.relative_pressure, rel_pressure(&line, 1.0));
        EXPECT_EQ(r.absolute_pressure, abs_pressure(&line, 1.0));
        char tendency[tendency_text_size], forecast[tendency_text_size];
        tendency_forecast(&line, tendency, forecast);
        EXPECT_EQ(r.tendency, tendency);
        EXPECT_EQ(r.forecast, forecast);
    }
}

// ---- Confirmation -------------------------------------------------------------

// A line that changes the data of chosen reads the way two garbled bytes
// can pass the 8-bit sum: one byte up by some amount and the next down by
// as much, the amount different for every read. Reads are counted from 0 in
// the order the host asks for them, failed tries included.
class cancelling_line : public serial_line {
  public:
    // Keeps a reference to the inner line, which must outlive this object. `changed` holds the
    // numbers of the reads to alter.
    cancelling_line(serial_line &inner, std::set<int> changed)
        : inner_(inner), changed_(std::move(changed)) {}

    int read(unsigned char *buffer, int size) override {
        const int got = inner_.read(buffer, size);
        for (int i = 0; i < got; ++i) {
            // Bytes that arrive while no count has been sent, such as the answers to the address,
            // go through untouched.
            if (position_ < 0) continue;
            // Position 0 is the count's answer; data byte k follows at k + 1.
            if (changed_.count(reads_ - 1) && count_ >= 2) {
                // reads_ has already been raised for this read, so it is at least 1 and differs
                // from read to read. With reads_ = 3, the bytes 0x10, 0x20 become 0x13, 0x1D and
                // still sum to 0x30. A read of one byte is left alone, as position 2 would be its
                // checksum.
                if (position_ == 1) buffer[i] = static_cast<unsigned char>(buffer[i] + reads_);
                if (position_ == 2) buffer[i] = static_cast<unsigned char>(buffer[i] - reads_);
            }
            // Positions 1 to count_ are data and count_ + 1 is the checksum; after it the answer
            // is over. Keeping the position in a member lets an answer arrive over several calls.
            if (++position_ > count_ + 1) position_ = -1;
        }
        return got;
    }
    int write(const unsigned char *buffer, int size) override {
        for (int i = 0; i < size; ++i) {
            // A count of n bytes is sent as 0xC2 + 4 * n, so 0xCA asks for 2 bytes and the highest
            // possible, 0xFE, for 15. Anything below 0xC6 is not a count and starts nothing.
            if (buffer[i] >= 0xC6 && (buffer[i] - 0xC2) % 4 == 0) {
                count_ = (buffer[i] - 0xC2) / 4;
                // Starting again at 0 drops whatever remained of an earlier answer, so a repeated
                // try is followed from its own beginning.
                position_ = 0;
                ++reads_;
            }
        }
        return inner_.write(buffer, size);
    }
    void discard_input() override { inner_.discard_input(); }
    void pause(int milliseconds) override { inner_.pause(milliseconds); }

  private:
    serial_line &inner_;
    std::set<int> changed_;
    // A position of -1 means that no answer is being followed.
    int reads_ = 0, count_ = 0, position_ = -1;
};

// Too far apart for one read, so the plan is a read of 2 bytes and one of 3. Both are long enough
// for cancelling_line to change.
const std::vector<nibble_range> two_far_ranges = {{0x346, 4}, {0x4D2, 6}};

std::vector<std::string> reads_of(const station_model &station) {
    return transfer_log(station);
}

TEST_F(planned, a_clean_line_confirms_nothing_and_exchanges_no_byte_more) {
    const long before = bytes();
    const fetched_nibbles plain = read_ranges(&line, two_far_ranges);
    const long without = bytes() - before;
    const fetched_nibbles confirmed = read_ranges(&line, two_far_ranges, {true});
    // The second fetch must cost what the first did. Asking for confirmation with {true} has an
    // effect only once some try has failed.
    EXPECT_EQ(bytes() - before - without, without);
    EXPECT_FALSE(confirmed.confirmed());
    EXPECT_EQ(reads_of(station), (std::vector<std::string>{"read 0x346 2", "read 0x4D2 3",
                                                           "read 0x346 2", "read 0x4D2 3"}));
}

TEST_F(planned, a_retry_anywhere_confirms_every_read_and_a_cancelling_change_is_caught) {
    // The first try of the first read fails its checksum; the second read
    // passes its first try with a change the sum cannot see, and so does its
    // first confirming read: only the next two agree.
    station.faults().bad_checksum_reads = 1;
    // The reads in order are 0, the failed try; 1, its repeat; 2, the first of 0x4D2; 3, the
    // confirmation of 0x346; and 4 to 6, the confirmations of 0x4D2. Reads 2 and 4 are altered by
    // 3 and 5, so they disagree with each other as well as with 5 and 6.
    cancelling_line noisy(line, {2, 4});
    const fetched_nibbles fetched = read_ranges(&noisy, two_far_ranges, {true});
    EXPECT_TRUE(fetched.confirmed());
    EXPECT_EQ(fetched.unconfirmed_reads(), 0);
    EXPECT_EQ(reads_of(station), (std::vector<std::string>{
                                     "read 0x346 2", "read 0x346 2", "read 0x4D2 3", "read 0x346 2",
                                     "read 0x4D2 3", "read 0x4D2 3", "read 0x4D2 3"}));
    unsigned char data[3];
    fetched.bytes_of({0x4D2, 6}, data);
    // The lower address is in the low half of a byte, so data[0] & 15 is the nibble at 0x4D2.
    // Comparing with the memory shows that the agreed value is the true one, not one of the
    // altered ones.
    EXPECT_EQ(nibbles_at(station, 0x4D2, 6),
              (nibble_list{data[0] & 15, data[0] >> 4, data[1] & 15, data[1] >> 4, data[2] & 15,
                           data[2] >> 4}));
}

TEST_F(planned, a_read_that_never_agrees_is_missing_and_the_others_stay) {
    station.faults().bad_checksum_reads = 1;
    // Read 3 is left out because it confirms 0x346. Counting its first read, number 2, 0x4D2 is
    // read confirm_reads times in all, and each result is altered by a different amount.
    std::set<int> every_read_of_0x4D2 = {2};
    for (int i = 4; i < 3 + confirm_reads; ++i)
        every_read_of_0x4D2.insert(i);
    cancelling_line noisy(line, every_read_of_0x4D2);
    const fetched_nibbles fetched = read_ranges(&noisy, two_far_ranges, {true});
    EXPECT_EQ(fetched.unconfirmed_reads(), 1);
    EXPECT_TRUE(fetched.has({0x346, 4}));
    EXPECT_FALSE(fetched.has({0x4D2, 6}));
    // Even the last nibble alone, 0x4D7, is not available: a read that is given up is dropped
    // whole.
    EXPECT_FALSE(fetched.has({0x4D7, 1}));
    // Two tries for 0x346, one read of 0x4D2 and one confirmation of 0x346 make 4, and
    // confirm_reads - 1 further reads of 0x4D2 complete the number.
    EXPECT_EQ(reads_of(station).size(), 3u + confirm_reads);
}

TEST_F(planned, with_confirmation_a_read_that_fails_its_tries_is_read_in_halves) {
    // Every try of the first read fails its checksum: its halves, one byte
    // each, are read instead, and then every read is confirmed.
    station.faults().bad_checksum_reads = transfer_tries;
    const fetched_nibbles fetched = read_ranges(&line, two_far_ranges, {true});
    // Only the read that used up its tries is split: 0x346 with 2 bytes becomes 0x346 and 0x348
    // with 1 byte each, while 0x4D2 keeps its 3 bytes. The first pass fetches and the second
    // confirms, and as they agree no third is needed.
    std::vector<std::string> expected(transfer_tries, "read 0x346 2");
    for (int pass = 0; pass < 2; ++pass)
        for (const char *read : {"read 0x346 1", "read 0x348 1", "read 0x4D2 3"})
            expected.push_back(read);
    EXPECT_EQ(reads_of(station), expected);
    EXPECT_EQ(fetched.unconfirmed_reads(), 0);
    unsigned char data[2];
    fetched.bytes_of({0x346, 4}, data);
    // The two halves must be put together in address order, as if the one read had succeeded.
    EXPECT_EQ(nibbles_at(station, 0x346, 4),
              (nibble_list{data[0] & 15, data[0] >> 4, data[1] & 15, data[1] >> 4}));
}

TEST(planned_fatal, without_confirmation_a_read_that_fails_its_tries_ends_the_run) {
    station_model station;
    memory_line line{station};
    station.faults().bad_checksum_reads = transfer_tries;
    // The statement runs in a child process, so its exit does not end the test program. The
    // pattern is matched against what the child writes to standard error, and its parentheses are
    // escaped because it is a regular expression.
    EXPECT_EXIT(read_ranges(&line, two_far_ranges), ::testing::ExitedWithCode(fatal_exit_status),
                "read_safe\\(\\) error");
}

TEST_F(planned, the_reading_leaves_out_and_names_what_never_agrees) {
    // Every read changed, each differently, after a first try that failed:
    // only the one-byte reads (the humidities, tendency and forecast), too
    // short to change, confirm.
    station.faults().bad_checksum_reads = 1;
    // Read 0 is the try that fails its checksum, so the changes start at 1.
    std::set<int> every_read;
    for (int i = 1; i < 200; ++i)
        every_read.insert(i);
    cancelling_line noisy(line, every_read);
    // Capturing starts just before the reading and ends right after it, so that the text holds the
    // messages of this call alone.
    testing::internal::CaptureStderr();
    const station_reading r = read_station_reading(&noisy);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.indoor_temperature || r.outdoor_temperature || r.dewpoint || r.windchill ||
                 r.wind_speed || r.rain_1h || r.rain_24h || r.rain_total || r.relative_pressure ||
                 r.absolute_pressure);
    // The expected values are read through `line`, the unaltered line beneath `noisy`.
    EXPECT_EQ(r.indoor_humidity, humidity_indoor(&line));
    EXPECT_EQ(r.outdoor_humidity, humidity_outdoor(&line));
    EXPECT_FALSE(r.tendency.empty());
    for (const char *name :
         {"indoor temperature", "dew point", "wind", "rain total", "absolute pressure"})
        EXPECT_NE(said.find(std::string("the ") + name + " agreed"), std::string::npos) << said;
    // A value that was confirmed must not be named among those left out.
    EXPECT_EQ(said.find("tendency"), std::string::npos);
    EXPECT_EQ(said.find("humidity"), std::string::npos);

    // Without confirmation the same line's changes are kept as they came.
    station.faults().bad_checksum_reads = 1;
    // {false} turns off the confirmation that the reading otherwise asks for. The read numbers of
    // `noisy` carry on from the first reading, so the set has to reach well beyond the reads of
    // one.
    const station_reading unconfirmed = read_station_reading(&noisy, {false});
    EXPECT_TRUE(unconfirmed.indoor_temperature);
    EXPECT_NE(unconfirmed.indoor_temperature, r.indoor_temperature);
}

} // namespace
