// The GPS receiver's chunk handling on chunks and a clock of the test's
// own: which sentence of a chunk counts, the fix and its record, the
// connection and CO2 states and their events, and hostile input.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvad/drivers/gps_test_support.h"
#include "drivers/gps_nmea.h"
#include "drivers/gps_receiver.h"

namespace {

using gps_test::FakeSink;
using gps_test::Gsa;
using gps_test::Nmea;
using gps_test::Rmc;

// A chunk, or a silent period when empty; the elapsed clock moves by
// advanceMs before it.
struct Step {
  // An empty string stands for a silent period, which Feed turns into a call with no data.
  std::string chunk;
  uint64_t advanceMs = 0;
};

// A receiver wired to its own recording sink. The sink is declared first because members are built
// in declaration order and rx is given its address.
struct Receiver {
  FakeSink sink;
  GpsReceiver rx{&sink};
  void Feed(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      // The clock moves before the chunk is handled, so the receiver sees the chunk at its new
      // time. A step of 1000 ms is a chunk that arrives one second after the previous one.
      sink.elapsedMs += s.advanceMs;
      if (s.chunk.empty()) {
        rx.GpsProcess(0, nullptr, 0);
      } else {
        rx.GpsProcess(1, s.chunk.data(), static_cast<int>(s.chunk.size()));
      }
    }
  }
};

// Each of the n periods also moves the clock by one second, so a loss can be due to the count of
// silent calls or to the time passed.
std::vector<Step> Silence(int n) { return std::vector<Step>(static_cast<size_t>(n), Step{"", 1000}); }

// Enough CO2 sentences to take the sensor through its 180-s warm-up.
std::vector<Step> Co2Connected() {
  // The first sentence starts the warm-up and the second comes 181 s later, one second past its
  // end. Cases built on this therefore have 247 and 248 as their first two posts.
  return {{"$TPS,0\r\n"}, {"$TPS,0\r\n", 181000}};
}

// Joins step lists so that a case can read as a sequence of phases. The left list is taken by
// value and extended, which leaves the caller's list unchanged.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One scenario for a fresh receiver. The posts are compared as a whole list, so an additional,
// missing or reordered event fails the case; check may be null where the events say enough.
struct ChunkCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> posts;
  std::function<void(Receiver&)> check;
};

// gtest finds this by argument lookup and prints the case's name in a failure, instead of the raw
// bytes of the struct.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, GiveTheirStatesAndEvents) {
  const ChunkCase& c = GetParam();
  Receiver run;
  run.Feed(c.steps);
  EXPECT_EQ(run.sink.PostIds(), c.posts);
  if (c.check) c.check(run);
}

// Goes through Take(), so the checks compare one snapshot and not fields read at different
// moments.
const GpsReceiver::Snapshot Snap(Receiver& r) { return r.rx.Take(); }

INSTANTIATE_TEST_SUITE_P(
    Gps, Chunks,
    ::testing::Values(
        ChunkCase{"FourSentencesWithoutFixConnect",
                  {{Rmc('V')}, {Rmc('V')}, {Rmc('V')}, {Rmc('V')}, {Rmc('V')}},
                  {240},
                  [](Receiver& r) { EXPECT_EQ(r.rx.State(), 1); }},
        ChunkCase{"AValidFixReceivesAndSyncsTheTimeOnce",
                  {{Gsa(3)}, {Rmc('A')}, {Gsa(3)}, {Rmc('A')}},
                  {243, 244},
                  [](Receiver& r) {
                    // ASSERT leaves just this lambda, which is enough to keep syncs[0] from being
                    // read in an empty list.
                    ASSERT_EQ(r.sink.syncs.size(), 1u);
                    EXPECT_EQ(r.sink.syncs[0].day, 1);
                    EXPECT_EQ(r.sink.syncs[0].month, 1);
                    EXPECT_EQ(r.sink.syncs[0].year, 24);
                    EXPECT_EQ(r.sink.syncs[0].hour, 12);
                    EXPECT_TRUE(r.sink.Logged("[EVENT] GPS Receive OK."));
                    EXPECT_TRUE(r.sink.Logged("[EVENT] Time Sync."));
                  }},
        ChunkCase{"OnlyTheRmcOfAGsaAndRmcChunkCounts",
                  {{Gsa(3).substr(0, Gsa(3).size() - 2) + Rmc('A')}, {Rmc('A')}},
                  {},
                  [](Receiver& r) {
                    // The first chunk holds a GSA, stripped of its line end, and an RMC. Had the
                    // GSA been taken, the valid RMC after it would have moved the state to 2.
                    EXPECT_EQ(r.rx.State(), 0) << "the GSA's fix was not taken";
                    EXPECT_EQ(Snap(r).rmcSeen, 1);
                  }},
        ChunkCase{"ACutChecksumIsNotFoundNorCompletedLater",
                  {{Gsa(3)}, {Rmc('A').substr(0, Rmc('A').size() - 3)}, {"C\r\n"}},
                  {},
                  [](Receiver& r) { EXPECT_EQ(Snap(r).rmcSeen, 0); }},
        ChunkCase{"ATwoDimensionalFixReceivesWithoutTimeSync",
                  {{Gsa(2)}, {Rmc('A')}},
                  {243},
                  nullptr},
        ChunkCase{"DateZeroReceivesWithoutTimeSync",
                  {{Gsa(3)}, {Rmc('A', "3731.1234", 'N', "30.0", "000000")}, {Gsa(3)}},
                  {243},
                  [](Receiver& r) { EXPECT_TRUE(r.sink.Logged("GPS Time is invalid. Time Sync is cancel.")); }},
        ChunkCase{"AnRmcWithoutGsaFixStaysInvalid",
                  {{Gsa(1)}, {Rmc('A')}, {Rmc('A')}},
                  {},
                  [](Receiver& r) { EXPECT_EQ(r.rx.State(), 0); }},
        ChunkCase{"LatitudeSouth",
                  {{Gsa(3)}, {Rmc('A', "3731.1234", 'S')}},
                  {243, 244},
                  [](Receiver& r) {
                    GPS_GPRMC m = Snap(r).rmc;
                    // 3731.1234 is 37 degrees and 31.1234 minutes: 31.1234 / 60 = 0.518723, so
                    // 37.518723. This field keeps the magnitude; the hemisphere shows in
                    // latitudeSigned and in north.
                    EXPECT_NEAR(m.latitude, 37.518723, 1e-5);
                    EXPECT_NEAR(m.latitudeSigned, -37.518723, 1e-6);
                    // The unary plus hands gtest a promoted temporary and not a reference to the
                    // member, and makes a character-sized field print as a number.
                    EXPECT_EQ(+m.north, 0);
                    // The field's digits with the decimal point dropped: 3731.1234 becomes
                    // 37311234.
                    EXPECT_EQ(+m.latitudeDigits, 37311234);
                    EXPECT_NEAR(m.longitude, 127.025, 1e-4);
                    EXPECT_NEAR(m.longitudeSigned, 127.025, 1e-9);
                  }},
        ChunkCase{"FastSpeedIsClampedInKmh",
                  {{Gsa(3)}, {Rmc('A', "3731.1234", 'N', "140.0")}},
                  {243, 244},
                  [](Receiver& r) {
                    GPS_GPRMC m = Snap(r).rmc;
                    // 140 knots times 1.852 is 259 km/h, above the limit of 255. The clamp applies
                    // to both km/h fields, while speedKnots keeps the 140.
                    EXPECT_EQ(+m.speedKmh, 255u);
                    EXPECT_EQ(+m.speed, 255.0f);
                    EXPECT_EQ(+m.speedKnots, 140);
                  }},
        ChunkCase{"TheGlonassAndCombinedTalkersCount",
                  {{Nmea("GNGSA,A,3,01,02,,,,,,,,,,,1.8,0.9,1.5")}, {Rmc('A', "3731.1234", 'N', "30.0", "010124", "GL")}},
                  {243, 244},
                  nullptr},
        ChunkCase{"Co2SentencesWarmUpThenConnect",
                  Co2Connected(),
                  {247, 248},
                  [](Receiver& r) { EXPECT_EQ(r.rx.CO2State(), 2); }},
        ChunkCase{"Co2ReadingIsCappedAtLevelFour",
                  Co2Connected() + std::vector<Step>{{"$TPS,123456\r\n"}},
                  {247, 248, 250},
                  [](Receiver& r) {
                    CO2_SENSOR_INFO c = Snap(r).co2;
                    // 123456 is cut to 99999, the largest five-digit number, and the level is
                    // still worked out.
                    EXPECT_EQ(c.ppm, 99999);
                    EXPECT_EQ(c.level, 4);
                  }},
        ChunkCase{"Co2LevelUpThenDown",
                  Co2Connected() + std::vector<Step>{{"$TPS,1500\r\n"}, {"$TPS,900\r\n"}},
                  {247, 248, 250, 250},
                  [](Receiver& r) {
                    // Indexes 0 and 1 are the warm-up's 247 and 248. Both level changes post 250,
                    // so the second argument tells them apart: 0 for the rise to 1500, 1 for the
                    // fall to 900.
                    EXPECT_EQ(r.sink.posts[2].second, 0);
                    EXPECT_EQ(r.sink.posts[3].second, 1);
                    CO2_SENSOR_INFO c = Snap(r).co2;
                    EXPECT_EQ(c.highest, 1500);
                    // The warm-up's two zeros do not count towards the lowest value, which would
                    // otherwise be 0.
                    EXPECT_EQ(c.lowest, 900);
                  }},
        ChunkCase{"SilenceLosesTheReceiverThenTheCo2Sensor",
                  std::vector<Step>{{Rmc('V')}, {Rmc('V')}, {Rmc('V')}, {Rmc('V')}} + Silence(3) +
                      std::vector<Step>{{"$TPS,0\r\n"}} + Silence(4),
                  {240, 247, 241, 246},
                  [](Receiver& r) {
                    // Three silent seconds are not enough to lose the receiver: its 241 comes
                    // after the CO2 sentence's 247, in the second silence. The CO2 sensor has its
                    // own count and is lost last, with 246.
                    EXPECT_EQ(r.rx.State(), 0);
                    EXPECT_EQ(r.rx.CO2State(), 0);
                    EXPECT_TRUE(r.sink.Logged("[EVENT] GPS Disconnect."));
                  }},
        ChunkCase{"ThreeSilentPeriodsKeepTheState",
                  std::vector<Step>{{Gsa(3)}, {Rmc('A')}} + Silence(3),
                  {243, 244},
                  [](Receiver& r) { EXPECT_EQ(r.rx.State(), 2); }}),
    [](const ::testing::TestParamInfo<ChunkCase>& i) { return std::string(i.param.name); });

// Input that must change nothing (no state, no post), or that is taken
// with its value bounded, and never reads or writes outside the buffers.
struct BadCase {
  // The posts leave out anything the opening GSA could cause, because a GSA alone posts nothing.
  // An empty list therefore means the bad chunk had no visible effect.
  const char* name;
  std::string chunk;
  std::vector<int> posts;  // after a GSA with a 3D fix
  std::function<void(Receiver&)> check;
  bool co2 = false;  // a CO2 sentence: the GPS chunks that follow run the CO2 step
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Each case runs in two halves: the bad chunk with its expected events, then a good GSA and RMC
// that show the receiver can still take a fix.
TEST_P(BadInput, ChangesNothingOrIsBounded) {
  const BadCase& c = GetParam();
  Receiver run;
  // With a 3D fix already known, a bad RMC that was wrongly accepted would post 243 at once.
  // Without this step, it would be ignored for lack of a fix and the case would prove nothing.
  run.Feed({{Gsa(3)}});
  // The chunk on the heap with nothing after it, so a read past its end
  // is caught.
  std::unique_ptr<char[]> heap(new char[c.chunk.size()]);
  // The string's terminating zero is left out on purpose of the copy, so code that relies on a
  // terminator instead of the length also reads past the end.
  std::copy(c.chunk.begin(), c.chunk.end(), heap.get());
  run.rx.GpsProcess(1, heap.get(), static_cast<int>(c.chunk.size()));
  // Compared before the good sentences below add their own events.
  EXPECT_EQ(run.sink.PostIds(), c.posts);
  if (c.check) c.check(run);
  if (c.co2) return;
  // The assembler is back to waiting: a good sentence still counts.
  run.Feed({{Gsa(3)}});
  std::string rmc = Rmc('A');
  // In cases that already received a fix the state is 2 before this call, so there the return
  // value is the check that carries weight.
  EXPECT_EQ(run.rx.GpsProcess(1, rmc.data(), static_cast<int>(rmc.size())), 1);
  EXPECT_EQ(run.rx.State(), 2);
}

// The fixed part ends with the E of the longitude; the argument goes on with speed, course and
// date. The dollar sign and checksum are left to Nmea, so a malformed body still gets a matching
// checksum and is refused for its own fault.
std::string RmcBody(const std::string& fields) { return "GPRMC,123456.00,A,3731.1234,N,12701.5000,E," + fields; }

std::string Noise() {
  std::string s;
  // As 37 is odd, the 200 steps modulo 256 give 200 different bytes. Among them are high ones and,
  // at i = 145, a zero: 145 * 37 + 11 = 5376 = 21 * 256.
  for (int i = 0; i < 200; ++i) s += static_cast<char>((i * 37 + 11) & 0xff);
  return s + "$GP\x00RMC*\xff";
}

// A good RMC whose last checksum character is byte 4096.
std::string Chunk4096() {
  std::string s(4096, 'A');
  std::string rmc = Rmc('A');
  // Drops the line end, so that the checksum's second character becomes the last one.
  rmc.resize(rmc.size() - 2);
  // Replaces as many characters as it inserts, so the size stays 4096. A cut at 4095 bytes then
  // removes just the last checksum character and leaves the sentence incomplete.
  s.replace(4096 - rmc.size(), rmc.size(), rmc);
  return s;
}

// A good RMC whose checksum holds a letter, written in lower case.
std::string LowercaseChecksum() {
  // Tries speeds from 10 knots upwards until the checksum contains a letter. A checksum of two
  // digits looks the same in either case and would make the sentence a good one.
  for (int knots = 10;; ++knots) {
    std::string rmc = Rmc('A', "3731.1234", 'N', std::to_string(knots) + ".0");
    size_t star = rmc.find('*');
    std::string sum = rmc.substr(star + 1, 2);
    if (sum.find_first_of("ABCDEF") == std::string::npos) continue;
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char could give.
    for (char& c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return rmc.substr(0, star + 1) + sum + "\r\n";
  }
}

// Its last four characters are the two checksum digits and the line end, which is what
// WrongChecksum cuts off before it adds its own.
const std::string kGoodRmc = Rmc('A');

INSTANTIATE_TEST_SUITE_P(
    Gps, BadInput,
    ::testing::Values(
        BadCase{"WrongChecksum", kGoodRmc.substr(0, kGoodRmc.size() - 4) + "00\r\n", {}, nullptr},
        BadCase{"LowercaseChecksum", LowercaseChecksum(), {}, nullptr},
        BadCase{"NoStar", "$GPRMC,123456.00,A,3731.1234,N,12701.5000,E,30.0,0.0,010124,,,A\r\n", {}, nullptr},
        BadCase{"ABodyOf300Characters", Nmea(RmcBody(std::string("30.0,0.0,010124") + [] {
                                               std::string pad;
                                               // Each round adds 15 characters, 300 in all. The
                                               // 14-character fields and their total of 30 stay
                                               // within the field limits, so it is the body's
                                               // length that gets the sentence refused.
                                               for (int i = 0; i < 20; ++i) pad += ",ABCDEFGHIJKLMN";
                                               return pad;
                                             }())),
                {}, [](Receiver& r) { EXPECT_EQ(r.rx.Take().rmcSeen, 0); }},
        BadCase{"SixtyFields", Nmea(RmcBody("30.0,0.0,010124" + std::string(47, ','))), {},
                [](Receiver& r) { EXPECT_EQ(r.rx.Take().rmcSeen, 0); }},
        BadCase{"AFieldOf25Characters", Nmea(RmcBody("30.0,0.0,0101241234567890123456789")), {},
                [](Receiver& r) { EXPECT_EQ(r.rx.Take().rmcSeen, 0); }},
        BadCase{"ALatitudeWithSixDecimalsSaturates",
                Nmea("GPRMC,123456.00,A,3731.123456,N,12701.500000,E,30.0,0.0,010124,,,A"), {243, 244},
                [](Receiver& r) {
                  GPS_GPRMC m = r.rx.Take().rmc;
                  // Without the point the digits are 3731123456, more than the 2147483647 that
                  // fits in 32 bits, so the value stops at the maximum. The degrees come from the
                  // text itself and stay right.
                  EXPECT_EQ(+m.latitudeDigits, INT32_MAX);
                  EXPECT_EQ(+m.longitudeDigits, INT32_MAX);
                  EXPECT_NEAR(m.latitude, 37.5187243, 1e-5);
                }},
        BadCase{"ANegativeSpeedReadsZero", Nmea(RmcBody("-12.5,0.0,010124,,,A")), {243, 244},
                [](Receiver& r) {
                  GPS_GPRMC m = r.rx.Take().rmc;
                  // The sentence still counts as a valid fix, as its 243 and 244 show; just the
                  // speed is brought up to zero.
                  EXPECT_EQ(+m.speedKmh, 0u);
                  EXPECT_EQ(+m.speedKnots, 0);
                }},
        BadCase{"ASpeedThatIsNoNumberReadsZero", Nmea(RmcBody("nan,inf,010124,,,A")), {243, 244},
                [](Receiver& r) {
                  GPS_GPRMC m = r.rx.Take().rmc;
                  // The C library's number parsing accepts both "nan" and "inf". Here the speed is
                  // the first and the course the second, and both must end as 0 before any
                  // conversion to an integer.
                  EXPECT_EQ(+m.speedKmh, 0u);
                  EXPECT_EQ(+m.course, 0.0f);
                }},
        BadCase{"Co2Negative", "$TPS,-5\r\n", {247}, [](Receiver& r) { EXPECT_EQ(r.rx.Take().co2.ppm, 0); }, true},
        BadCase{"Co2NotANumber", "$TPS,abc\r\n", {247}, [](Receiver& r) { EXPECT_EQ(r.rx.Take().co2.ppm, 0); }, true},
        BadCase{"BinaryNoise", Noise(), {}, nullptr},
        BadCase{"AChunkOf4096BytesIsCutAt4095", Chunk4096(), {}, nullptr}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(GpsSentences, TheAssemblerDropsWhatDoesNotFitItsBuffers) {
  NmeaAssembler a;
  GPS_MESG m;
  // Gives 0 if any character completed a sentence and -1 if none did. All calls share one
  // assembler, so each also checks that a dropped sentence does not spoil the next.
  auto feed = [&](const std::string& s) {
    int r = -1;
    for (char c : s) {
      if (a.ProcessGps(c, &m) == 0) r = 0;
    }
    return r;
  };
  std::string body254 = "GPXXX," + std::string(248, 'a');
  // 254 characters fit but their field does not; 255 are dropped at once.
  EXPECT_EQ(feed(Nmea(body254)), -1);
  EXPECT_EQ(feed(Nmea("GPXXX,1234567890123456789,b")), 0) << "a field of 19 characters fits";
  // The sentence's name counts as field 0, so the long number is field 1 and the b makes three.
  EXPECT_EQ(+m.count, 3);
  EXPECT_STREQ(m.field[1], "1234567890123456789");
  EXPECT_EQ(feed(Nmea("GPXXX" + std::string(49, ','))), 0) << "50 fields fit";
  EXPECT_EQ(+m.count, 50);
  // 50 commas make 51 fields, one more than fit.
  EXPECT_EQ(feed(Nmea("GPXXX" + std::string(50, ','))), -1);
  EXPECT_EQ(feed(Nmea("GPXXX")), -1) << "no comma";
  // The XOR over no characters is 00, so the checksum agrees and the refusal is for the empty
  // body.
  EXPECT_EQ(feed("$*00"), -1) << "an empty body";
}

TEST(GpsSentences, FindStringNeedsTheStarAndBothChecksumCharacters) {
  GPS_STR_INFO out{};
  const std::string s = "xx$GPRMC,1*AB";
  EXPECT_EQ(FindString(s.data(), static_cast<int>(s.size()), "$GPRMC", &out), 1);
  EXPECT_EQ(out.start, s.data() + 2);
  // From the dollar sign to the second checksum character, without the two leading x. AB is not
  // the real checksum: the search requires the characters to be there but does not verify them.
  EXPECT_EQ(out.length, 11);
  // One byte less cuts off the B, and the same text is no longer a match.
  EXPECT_EQ(FindString(s.data(), static_cast<int>(s.size()) - 1, "$GPRMC", &out), 0);
  const std::string twice = "$GPRMC,1$GPRMC,2*AB";
  EXPECT_EQ(FindString(twice.data(), static_cast<int>(twice.size()), "$GPRMC", &out), 1);
  EXPECT_EQ(out.start, twice.data()) << "the first match with its star";
}

TEST(GpsSentences, SatellitesOfAGsvCycleGiveTheSignalStatistics) {
  Receiver run;
  run.Feed({{Nmea("GPGSV,2,1,06,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")},
            {Nmea("GPGSV,2,2,06,15,55,120,,18,31,045,30")},
            {Gsa(3)},
            {Rmc('A')}});
  int total, average, strongest;
  GpsReceiver::Snapshot s = run.rx.Take();
  total = s.snrTotal;
  average = s.snrAverage;
  strongest = s.snrStrongest;
  EXPECT_EQ(total, 6);
  // The sum is 201, and integer division by 5 gives 40. Satellite 15 has no signal value: it
  // counts in the total of 6 but not in the average.
  EXPECT_EQ(average, (46 + 45 + 41 + 39 + 30) / 5);
  EXPECT_EQ(strongest, 46);
  GPS_SENSITIVITY sens;
  run.rx.GetSensitivity(&sens);
  EXPECT_EQ(sens.satCount, 6);
  EXPECT_EQ(sens.snr[4], 0) << "an empty signal field";
  // The second sentence continues the first one's list, so its two satellites take the indexes 4
  // and 5.
  EXPECT_EQ(sens.satNum[5], 18);
  EXPECT_EQ(sens.fixType, 3);
  EXPECT_NEAR(sens.hdop, 0.9f, 1e-6);
  EXPECT_EQ(sens.state, 2);
}

TEST(GpsReceiver, FastDrivingHoldsTheFixForTheGraceOnTheElapsedClock) {
  Receiver run;
  run.Feed({{Gsa(3)}, {Rmc('A', "3731.1234", 'N', "30.0")}});  // 55 km/h
  ASSERT_EQ(run.rx.State(), 2);
  // A time sync during the grace moves the wall clock a day back; the
  // grace runs on regardless.
  run.Feed({{Gsa(1), 1000}});
  // One day in seconds. A grace measured on this clock would seem to have started in the future
  // and would last about a day too long.
  run.sink.wallSeconds -= 86400;
  for (int i = 0; i < 9; ++i) run.Feed({{Rmc('V'), 1000}});
  EXPECT_EQ(run.rx.State(), 2) << "9 s into the grace";
  // The tenth second after the GSA that lost the fix ends the grace, and the state drops to
  // connected.
  run.Feed({{Rmc('V'), 1000}});
  EXPECT_EQ(run.rx.State(), 1);
  EXPECT_EQ(run.sink.PostIds(), (std::vector<int>{243, 244, 240}));
}

TEST(GpsReceiver, LosingTheFixAtLowSpeedConnectsAfterFourSentences) {
  Receiver run;
  // 20 knots is about 37 km/h, too slow for the grace. GSA and RMC sentences both count: these
  // three keep the state and the fourth, below, ends it.
  run.Feed({{Gsa(3)}, {Rmc('A', "3731.1234", 'N', "20.0")}, {Gsa(1)}, {Rmc('V')}, {Gsa(1)}});
  EXPECT_EQ(run.rx.State(), 2);
  run.Feed({{Rmc('V')}});
  EXPECT_EQ(run.rx.State(), 1);
  // The last valid fix stays for the getters.
  EXPECT_NEAR(run.rx.Take().rmc.latitude, 37.518723, 1e-5);
}

TEST(GpsReceiver, TheSupplyOffLosesBothOnceAndAllowsANewTimeSync) {
  Receiver run;
  run.Feed({{Gsa(3)}, {Rmc('A')}, {"$TPS,0\r\n"}});
  EXPECT_EQ(run.sink.PostIds(), (std::vector<int>{243, 244, 247}));
  // Set before the supply goes off, so that the alerts are active and their reset can be counted.
  run.sink.safecamActive = true;
  run.rx.SupplyOff();
  // The second call finds both already lost and adds neither events nor another reset.
  run.rx.SupplyOff();
  EXPECT_EQ(run.sink.PostIds(), (std::vector<int>{243, 244, 247, 242, 249}));
  EXPECT_EQ(run.sink.safecamResets, 1);
  run.Feed({{Gsa(3)}, {Rmc('A')}});
  EXPECT_EQ(run.sink.syncs.size(), 2u) << "a new power-on synchronises again";
  run.rx.GPSTimeSyncClear();
  // After the clear a GSA is enough for a new sync, because the valid RMC from before is still
  // held.
  run.Feed({{Gsa(3)}});
  EXPECT_EQ(run.sink.syncs.size(), 3u);
}

TEST(GpsReceiver, EachRmcGoesToTheAlertsAndTheLogsGetTheirChunks) {
  Receiver run;
  run.sink.safecamActive = true;
  run.Feed({{Rmc('V')}, {Gsa(3)}, {Rmc('A')}, {"$TPS,700\r\n"}, {"x"}});
  // One entry for each RMC, 0 for the invalid and 1 for the valid one; the GSA and CO2 chunks add
  // none.
  EXPECT_EQ(run.sink.safecamFixes, (std::vector<int>{0, 1}));
  EXPECT_EQ(run.sink.gpsPushes.size(), 3u) << "a one-character chunk is not logged";
  ASSERT_EQ(run.sink.co2Pushes.size(), 1u);
  EXPECT_EQ(run.sink.co2Pushes[0], "$TPS,700\r\n");
}

}  // namespace
