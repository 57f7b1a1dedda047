// Sentences for the GPS tests, and a sink that keeps what the receiver
// sends out, with clocks the test moves.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drivers/gps_receiver.h"

namespace gps_test {

// "$BODY*XX\r\n" with the right checksum.
inline std::string Nmea(const std::string& body) {
  // XOR runs over the body only, without '$' and '*': a body of "AB" gives 0x41 ^ 0x42 = 0x03,
  // sent as "*03". The zero padding matters, since the checksum is always two hex digits.
  unsigned char x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char sum[8];
  std::snprintf(sum, sizeof sum, "*%02X", x);
  return "$" + body + sum + "\r\n";
}

// The fix digit is the sentence's own mode field: 1 for none, 2 for 2D, 3 for 3D. Four satellites
// and eight empty fields fill the twelve slots, so the three dilution values keep their places.
inline std::string Gsa(int fix) { return Nmea("GPGSA,A," + std::to_string(fix) + ",01,02,12,14,,,,,,,,,1.8,0.9,1.5"); }

// Status 'A' marks a valid position, 'V' a void one. Latitude is ddmm.mmmm and the date ddmmyy.
// The default 30.0 knots are 55.56 km/h, which the thread test reads back as 55.
inline std::string Rmc(char status, const std::string& lat = "3731.1234", char ns = 'N',
                       const std::string& knots = "30.0", const std::string& date = "010124",
                       const std::string& talker = "GP") {
  return Nmea(talker + "RMC,123456.00," + status + "," + lat + "," + ns + ",12701.5000,E," + knots + ",90.0," +
              date + ",,,A");
}

struct FakeSink : GpsSink {
  int LogLevel() override { return 4; }
  void Log(int, const char* text) override { lines.push_back(text); }
  void Post(int id, int param) override { posts.push_back({id, param}); }
  // Recorded twice: in posts, so that PostIds() keeps its place among the other posts, and in
  // syncs for the sentence's contents.
  void PostTimeSync(const GPS_GPRMC& rmc) override {
    posts.push_back({GPS_POST_TIME_SYNC, 0});
    syncs.push_back(rmc);
  }
  void PushLog(bool co2, const char* text) override { (co2 ? co2Pushes : gpsPushes).push_back(text); }
  uint64_t ElapsedMs() override { return elapsedMs; }
  int64_t WallSeconds() override { return wallSeconds; }
  bool SafecamActive() override { return safecamActive; }
  bool SafecamOpen() override { return safecamActive; }
  void SafecamReadGps(const GPS_GPRMC&, int valid) override { safecamFixes.push_back(valid); }
  void SafecamReset() override { ++safecamResets; }

  bool Logged(const std::string& part) const {
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<int> PostIds() const {
    std::vector<int> ids;
    for (const auto& p : posts) ids.push_back(p.first);
    return ids;
  }

  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> posts;
  std::vector<GPS_GPRMC> syncs;
  std::vector<std::string> gpsPushes, co2Pushes;
  // Neither clock advances by itself; a test must set them for time to pass.
  uint64_t elapsedMs = 1000;
  int64_t wallSeconds = 1700000000;
  bool safecamActive = false;
  std::vector<int> safecamFixes;
  int safecamResets = 0;
};

}  // namespace gps_test
