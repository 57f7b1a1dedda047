// The overlay line, the GPS test page and the sample a recording stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/record_media_pipeline.h"
#include "media/record_osd.h"

namespace {

// Baseline that each case alters. tm_year counts from 1900 and tm_mon from 0, so 123 and 6 print
// as 2023/07. The voltage is in tenths, 123 showing as 12.3V.
RECORD_OSD_INPUT Input() {
  RECORD_OSD_INPUT in;
  std::memset(&in, 0, sizeof in);
  in.now.tm_year = 123;
  in.now.tm_mon = 6;
  in.now.tm_mday = 4;
  in.now.tm_hour = 9;
  in.now.tm_min = 30;
  in.now.tm_sec = 15;
  in.sample.voltage = 123;
  in.sample.speed = 63;
  in.sample.status = 0x04;  // GPS speed valid
  return in;
}

// size must not exceed the 256 bytes of the buffer. A smaller one tests the cut: 10 leaves nine
// characters and the closing zero.
std::string Line(const RECORD_OSD_INPUT& in, int rear = 0, int temp = 0, int off = 0, size_t size = 256) {
  char out[256];
  RECORD_OSD_MakeLine(in, out, size, rear, temp, off);
  return out;
}

TEST(OverlayLine, Parts) {
  const std::string head = " [TAVENOR KT-71A V1.00] 2023/07/04 09:30:15 ";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything. In the miles
    // case, 100 km/h is 62.1 miles and the line shows 062.
    void (*edit)(RECORD_OSD_INPUT&);
    int rear, temp, off;
    std::string want;
  } cases[] = {
      {"the example line", [](RECORD_OSD_INPUT&) {}, 0, 0, 0, head + "F 12.3V 063KM/H "},
      {"rear camera", [](RECORD_OSD_INPUT&) {}, 1, 0, 0, head + "R 12.3V 063KM/H "},
      {"temperature", [](RECORD_OSD_INPUT& i) { i.sample.temperature = 41; }, 0, 1, 0, head + "F 41'C 12.3V 063KM/H "},
      {"CO2", [](RECORD_OSD_INPUT& i) { i.sample.status |= 0x10, i.sample.co2 = 812; }, 0, 0, 0,
       head + "F 12.3V   812PPM 063KM/H "},
      {"miles, truncated", [](RECORD_OSD_INPUT& i) { i.info.speedUnit = 1, i.sample.speed = 100; }, 0, 0, 0,
       head + "F 12.3V 062MI/H "},
      {"no speed unit", [](RECORD_OSD_INPUT& i) { i.info.speedUnit = 2; }, 0, 0, 0, head + "F 12.3V "},
      {"no valid GPS speed", [](RECORD_OSD_INPUT& i) { i.sample.status = 0, i.info.speedUnit = 1; }, 0, 0, 0,
       head + "F 12.3V "},
      {"speed valid by bit 3", [](RECORD_OSD_INPUT& i) { i.sample.status = 0x08; }, 0, 0, 0, head + "F 12.3V 063KM/H "},
      {"GPS debug", [](RECORD_OSD_INPUT& i) {
         i.info.gpsSense = 1, i.sample.snrTotal = 9, i.sample.snrStrongest = 44, i.sample.snrAverage = 31;
       }, 0, 0, 0, head + "F 12.3V 063KM/H  SATE:9,MAX:44,SNR:31 "},
      {"power-off cause 5", [](RECORD_OSD_INPUT&) {}, 0, 0, 5, head + "F 12.3V 063KM/H HIGH-TEMP "},
      {"power-off cause 13", [](RECORD_OSD_INPUT&) {}, 0, 0, 13, head + "F 12.3V 063KM/H "},
  };
  for (const Case& c : cases) {
    // Starts afresh for each case, so one edit can't carry over into the next.
    RECORD_OSD_INPUT in = Input();
    c.edit(in);
    EXPECT_EQ(Line(in, c.rear, c.temp, c.off), c.want) << c.name;
  }
  // Bounded by the size given.
  EXPECT_EQ(Line(Input(), 0, 0, 0, 10), " [TAVENOR");
  // The text brings its own trailing space, like the other parts of the line, and a cause without
  // text adds nothing.
  EXPECT_STREQ(RECORD_OSD_OffReasonText(12), "RESET ");
  EXPECT_STREQ(RECORD_OSD_OffReasonText(0), "");
}

TEST(OverlayLine, GpsTestPage) {
  RECORD_OSD_INPUT in = Input();
  GPS_SENSITIVITY g{};
  g.state = 2;
  g.speed = 57;
  g.fixType = 3;
  g.hdop = 1.25f;
  g.ttff = 125;
  g.satCount = 6;
  // Out of order on purpose, so the page has to sort. The strongest, 45, sits at index 1 and so
  // belongs to satellite 101.
  const int snr[6] = {20, 45, 33, 10, 41, 38};
  for (int i = 0; i < 6; i++) g.snr[i] = snr[i], g.satNum[i] = 100 + i;
  std::memcpy(&in.sample.gpsSensitivity, &g, sizeof g);
  char lines[7][128];
  ASSERT_EQ(RECORD_OSD_MakeGpsPage(in, lines), 7);
  EXPECT_STREQ(lines[0], "2023/07/04 09:30:15");
  EXPECT_STREQ(lines[1], "Speed : 57[3D], HDOP : 1.25");
  // 125 seconds split into 2 x 60 + 5.
  EXPECT_STREQ(lines[2], "TTFF : 2 MIN 05 SEC");
  EXPECT_STREQ(lines[3], "Satellite : 6, MAX : 45[101]");
  // The five strongest add up to 177, and 177 / 5 = 35.4 is cut to 35.
  EXPECT_STREQ(lines[4], "AVG : 35[45 41 38 33 20]");
  EXPECT_STREQ(lines[5], "45, 41, 38, 33, 20, 10, ");
  EXPECT_STREQ(lines[6], "");

  // One satellite in use: the stored order stays, the average still takes
  // the first five stored levels; no fix, no time to first fix.
  g.state = 1;
  g.fixType = 1;
  g.satCount = 1;
  // The sample holds its own copy of the block, so each change to g must be copied in again before
  // the page is made.
  std::memcpy(&in.sample.gpsSensitivity, &g, sizeof g);
  RECORD_OSD_MakeGpsPage(in, lines);
  EXPECT_STREQ(lines[1], "Speed : 57[NO], HDOP : 1.25");
  EXPECT_STREQ(lines[2], "TTFF : 0 MIN 00 SEC");
  EXPECT_STREQ(lines[3], "Satellite : 1, MAX : 20[100]");
  // Here 20 + 45 + 33 + 10 + 41 = 149, and 149 / 5 = 29.8 is cut to 29, not rounded.
  EXPECT_STREQ(lines[4], "AVG : 29[20 45 33 10 41]");
  EXPECT_STREQ(lines[5], "20, ");
  // A count beyond the table is held to it.
  g.satCount = 1000;
  std::memcpy(&in.sample.gpsSensitivity, &g, sizeof g);
  RECORD_OSD_MakeGpsPage(in, lines);
  EXPECT_STREQ(lines[3], "Satellite : 30, MAX : 45[101]");
}

TEST(StoredSample, HemispheresAndValues) {
  struct Case {
    // The cases differ bit by bit: west adds 0x08 to the 0x06 of north and east, and south adds
    // 0x01 to north and west. With no letters the byte stays 0.
    char lat, lon;
    uint8_t want;
  } cases[] = {{'S', 'W', 0x0F}, {0, 0, 0x00}, {'N', 'E', 0x06}, {'N', 'W', 0x0E}};
  for (const Case& c : cases) {
    USERDATA_RECORD s;
    std::memset(&s, 0, sizeof s);
    s.latHemisphere = c.lat;
    s.lonHemisphere = c.lon;
    // These fractions are exact in binary, so the checks below can compare floats for equality.
    s.gsensorX = 0.5f;
    s.gsensorY = -0.25f;
    s.gsensorZ = 1.0f;
    s.speed = 200;
    s.latitude = 3733.5f;
    s.longitude = 12658.25f;
    s.timeSec = 1688463015;
    // Just short of the next second, to show that the stored time drops the fraction and doesn't
    // round up.
    s.timeUsec = 999999;
    FSH_USERDATA u;
    // Filled with a pattern first, so the zeros checked below must have been written by the call
    // and weren't there before.
    std::memset(&u, 0xAA, sizeof u);
    RECORD_VVR_MakeUserData(s, &u);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&u);
    for (int i = 0; i < 40; i++) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[52], c.want) << c.lat << c.lon;
    EXPECT_EQ(b[53] | b[54] | b[55], 0);
    EXPECT_EQ(u.gsensorX, 0.5f);
    EXPECT_EQ(u.gsensorY, -0.25f);
    EXPECT_EQ(u.gsensorZ, 1.0f);
    EXPECT_EQ(u.speed, 200.0f);  // the unsigned byte, not a signed one
    EXPECT_EQ(u.latitude, 3733.5f);
    EXPECT_EQ(u.longitude, 12658.25f);
    EXPECT_EQ(u.time, 1688463015u);
  }
}

}  // namespace
