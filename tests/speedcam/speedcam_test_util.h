// Shared pieces of the speed-camera tests: a scratch folder, generated
// databases opened in zone 0, and tracks run through the lookup.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "spdcam_gen.h"
#include "speedcam/speedcam.h"

namespace spdcamtest {

using namespace spdcamgen;

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/spdcam.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    path_ = mkdtemp(buf.data()) ? buf.data() : "";
  }
  ~ScratchDir() {
    if (!path_.empty()) {
      for (const std::string& f : files_) unlink(f.c_str());
      rmdir(path_.c_str());
    }
  }
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

inline SPDCAM_VEHICLE_DATA ToVehicle(const Fix& f) {
  SPDCAM_VEHICLE_DATA v;
  std::memset(&v, 0, sizeof v);
  v.Valid = f.valid ? 1 : 0;
  v.Latitude = static_cast<float>(f.lat);
  v.Longitude = static_cast<float>(f.lon);
  v.Speed = static_cast<uint8_t>(f.speedKnots);
  v.Heading = static_cast<uint16_t>(f.heading);
  return v;
}

inline Fix At(LatLon p, int heading, int knots = 40) {
  Fix f;
  f.lat = p.lat;
  f.lon = p.lon;
  f.heading = heading;
  f.speedKnots = knots;
  return f;
}

// A grid box around a point, large enough for the scenario tests.
inline Grid GridAround(LatLon c, double halfKm = 5.0) {
  Grid g;
  LatLon sw = Offset(Offset(c, 180, halfKm * 1000), 270, halfKm * 1000);
  LatLon ne = Offset(Offset(c, 0, halfKm * 1000), 90, halfKm * 1000);
  g.latMin = sw.lat;
  g.lonMin = sw.lon;
  g.latMax = ne.lat;
  g.lonMax = ne.lon;
  return g;
}

// Writes the database and opens it in zone 0 (closing what was open).
inline int32_t OpenInZone0(ScratchDir& dir, const std::vector<uint8_t>& bytes,
                           int flags = 0, const std::string& name = "safetycam.dat") {
  std::string path = dir.File(name);
  if (!WriteFile(path, bytes)) return -100;
  return SPDCAM_Open(path.c_str(), nullptr, flags, 0, nullptr, 0);
}

inline SPDCAM_RESULT Lookup(const Fix& f) {
  SPDCAM_RESULT r;
  std::memset(&r, 0xA5, sizeof r);
  SPDCAM_VEHICLE_DATA v = ToVehicle(f);
  EXPECT_EQ(SPDCAM_Lookup(&v, &r, 0), 0);
  return r;
}

inline std::vector<SPDCAM_RESULT> RunFixes(const std::vector<Fix>& fixes) {
  std::vector<SPDCAM_RESULT> out;
  for (const Fix& f : fixes) out.push_back(Lookup(f));
  return out;
}

// The warning state reported for a camera in one result, or -1.
inline int StateOf(const SPDCAM_RESULT& r, int camera) {
  for (int i = 0; i < r.count; ++i)
    if (r.alerts[i].cameraIndex == camera) return r.alerts[i].warningState;
  return -1;
}

// The distinct states a camera goes through, in order, without repeats.
inline std::vector<int> StatesOf(const std::vector<SPDCAM_RESULT>& run, int camera) {
  std::vector<int> seq;
  for (const SPDCAM_RESULT& r : run) {
    int s = StateOf(r, camera);
    if (seq.empty() || seq.back() != s) seq.push_back(s);
  }
  return seq;
}

}  // namespace spdcamtest
