// Cost of one SPDCAM_Lookup, on generated databases of 1,000, 10,000,
// 100,000 and 262,143 waypoints (the format's largest), along three kinds
// of route: steady driving through a camera-dense corridor, standing still,
// and a random fix every call; with the tables in the file and in memory.
// The baseline is a brute-force scan of every camera's waypoints in memory
// for the same fixes, measured in the same run. Each timing covers a run of
// consecutive fixes (a lookup takes about a microsecond, under the clock's
// own jitter), so the medians are per fix over those runs, the least of
// three rounds.
//
// Targets: the median on the largest database at most 2x the one on the
// smallest (flat), and at 100,000 waypoints below the scan's. The last line
// holds the worst ratios and the targets; the exit status is 1 on a miss.
//
//   speedcam_bench [--quick]
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "spdcam_gen.h"
#include "speedcam/speedcam.h"
#include "speedcam/speedcam_db.h"

using namespace spdcamgen;
using Clock = std::chrono::steady_clock;

namespace {

struct Stats {
  double median = 0, p99 = 0, max = 0;  // microseconds
};

Stats Summarise(std::vector<double> us) {
  Stats s;
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  s.median = us[us.size() / 2];
  s.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  s.max = us.back();
  return s;
}

SPDCAM_VEHICLE_DATA ToVehicle(const Fix& f) {
  SPDCAM_VEHICLE_DATA v;
  std::memset(&v, 0, sizeof v);
  v.Valid = 1;
  v.Latitude = static_cast<float>(f.lat);
  v.Longitude = static_cast<float>(f.lon);
  v.Speed = static_cast<uint8_t>(f.speedKnots);
  v.Heading = static_cast<uint16_t>(f.heading);
  return v;
}

// The baseline: every camera's waypoints in memory, each one's distance to
// the fix measured, keeping those within the engine's grouping range.
struct Scan {
  std::vector<int32_t> lat, lon;
  std::vector<uint32_t> firstOf;  // per camera, index of its first waypoint
  double unitsPerDeg = 0;
  float metresPerUnit = 0;

  explicit Scan(const World& w, const GridInfo& g) {
    unitsPerDeg = 60.0 * g.unitsPerMinute;
    metresPerUnit = 1852.0f / g.unitsPerMinute;
    for (const Camera& c : w.cameras) {
      firstOf.push_back(static_cast<uint32_t>(lat.size()));
      for (const Waypoint& p : c.chain) {
        lat.push_back(g.LatUnits(p.pos.lat));
        lon.push_back(g.LonUnits(p.pos.lon));
      }
    }
    firstOf.push_back(static_cast<uint32_t>(lat.size()));
  }

  int Near(const Fix& f) const {
    int32_t vl = static_cast<int32_t>(static_cast<float>(f.lat) * static_cast<float>(unitsPerDeg));
    int32_t vo = static_cast<int32_t>(static_cast<float>(f.lon) * static_cast<float>(unitsPerDeg));
    float c = std::cos(static_cast<float>(f.lat) * 0.017453292f);
    const float range2 = 228.0f * 228.0f;
    int found = 0;
    for (size_t cam = 0; cam + 1 < firstOf.size(); ++cam) {
      bool near = false;
      for (uint32_t i = firstOf[cam]; i < firstOf[cam + 1]; ++i) {
        float n = static_cast<float>(lat[i] - vl) * metresPerUnit;
        float e = static_cast<float>(lon[i] - vo) * metresPerUnit * c;
        if (n * n + e * e <= range2) near = true;
      }
      found += near;
    }
    return found;
  }
};

struct Row {
  uint32_t size;
  std::string route, mode;
  size_t fixes;
  Stats t;
  double reads;
  Stats scan;
};

volatile int g_sink;

constexpr size_t kBatch = 50;  // fixes per timing
constexpr int kRounds = 3;

// Per-fix times over runs of kBatch consecutive calls of one(fix).
template <typename F>
std::vector<double> Timed(const std::vector<Fix>& fixes, F one) {
  std::vector<double> us;
  for (size_t at = 0; at < fixes.size(); at += kBatch) {
    const size_t end = std::min(fixes.size(), at + kBatch);
    auto a = Clock::now();
    for (size_t i = at; i < end; ++i) one(fixes[i]);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count() / double(end - at));
  }
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  // One processor throughout: a move to another would start from cold
  // caches in the middle of a timing.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  const char* base = getenv("TMPDIR");
  std::string dirName = std::string(base && *base ? base : "/tmp") + "/spdcam-bench.XXXXXX";
  std::vector<char> tmpl(dirName.begin(), dirName.end());
  tmpl.push_back('\0');
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const uint32_t sizes[] = {1000, 10000, 100000, 262143};
  const uint32_t largest = sizes[3], compared = sizes[2];
  const int passes = quick ? 1 : 5;

  // Every database, its baseline and its routes first; then the rounds go
  // over all of them in turn, so that a burst of the machine's other load
  // falls on every size alike.
  struct Set {
    uint32_t size;
    std::string path;
    std::unique_ptr<Scan> scan;
    std::map<std::string, std::vector<Fix>> routes;
  };
  std::vector<Set> sets;
  std::printf("SPDCAM_Lookup per fix, microseconds; reads = records fetched per call\n");
  for (uint32_t size : sizes) {
    World w = CorridorWorld(size, 1);
    Database db = Build(w.grid, w.cameras);
    Set set{size, std::string(tmpl.data()) + "/safetycam_" + std::to_string(size) + ".dat",
            std::make_unique<Scan>(w, db.grid), {}};
    if (!WriteFile(set.path, db.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", set.path.c_str());
      return 1;
    }
    std::printf("database: %u waypoints, %u cameras, %zu bytes\n", db.waypointCount, db.cameraCount, db.bytes.size());
    std::vector<Fix> drive = Drive(w.route, 100);
    for (int p = 0; p < passes; ++p) set.routes["corridor"].insert(set.routes["corridor"].end(), drive.begin(), drive.end());
    set.routes["still"] = StandStill(w.route[1], quick ? 300 : 1500, 30);
    set.routes["random"] = RandomFixes({w.grid.latMin, w.grid.lonMin}, {w.grid.latMax, w.grid.lonMax},
                                       quick ? 300 : 1500, 7);
    sets.push_back(std::move(set));
  }

  std::vector<Row> rows;
  for (int round = 0; round < kRounds; ++round) {
    size_t at = 0;
    for (const Set& set : sets) {
      for (int flags : {0, SPDCAM_FLAG_IN_MEMORY}) {
        const char* mode = flags ? "memory" : "file";
        auto t0 = Clock::now();
        if (SPDCAM_Open(set.path.c_str(), nullptr, flags, 0, nullptr, 0) != SPDCAM_OK) {
          std::fprintf(stderr, "open failed\n");
          return 1;
        }
        double openMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (round == 0) std::printf("  %u waypoints, open (%s mode): %.2f ms\n", set.size, mode, openMs);
        for (const auto& [name, fixes] : set.routes) {
          // Each route starts from a freshly opened zone; the least median
          // of the rounds counts (the other load only ever adds).
          SPDCAM_Open(set.path.c_str(), nullptr, flags, 0, nullptr, 0);
          spdcam::ResetReadStats(0);
          Stats t = Summarise(Timed(fixes, [](const Fix& f) {
            SPDCAM_VEHICLE_DATA v = ToVehicle(f);
            SPDCAM_RESULT r;
            SPDCAM_Lookup(&v, &r, 0);
            g_sink = r.count;
          }));
          const spdcam::ReadStats& st = spdcam::ZoneReadStats(0);
          const Scan& scan = *set.scan;
          Stats scanned = Summarise(Timed(fixes, [&scan](const Fix& f) { g_sink = scan.Near(f); }));
          if (round == 0) {
            rows.push_back(Row{set.size, name, mode, fixes.size(), t,
                               static_cast<double>(st.cameraReads + st.waypointReads) / fixes.size(), scanned});
          } else {
            Row& row = rows[at];
            if (t.median < row.t.median) row.t = t;
            if (scanned.median < row.scan.median) row.scan = scanned;
          }
          ++at;
        }
        SPDCAM_Close(0);
      }
    }
  }
  for (const Set& set : sets) unlink(set.path.c_str());
  rmdir(tmpl.data());

  std::printf("\n%-8s %-9s %-7s %6s %9s %9s %9s %8s %11s %8s\n", "db", "route", "mode", "fixes",
              "median", "p99", "max", "reads", "scan-med", "ratio");
  for (const Row& r : rows)
    std::printf("%-8u %-9s %-7s %6zu %9.2f %9.2f %9.2f %8.1f %11.2f %8.4f\n", r.size,
                r.route.c_str(), r.mode.c_str(), r.fixes, r.t.median, r.t.p99, r.t.max, r.reads,
                r.scan.median, r.t.median / r.scan.median);

  std::printf("\nflatness: median per fix on the largest / the smallest database (target <= 2)\n");
  double flatness = 0, versusScan = 0;
  for (const Row& big : rows) {
    if (big.size != largest) continue;
    for (const Row& small : rows)
      if (small.size == sizes[0] && small.route == big.route && small.mode == big.mode) {
        double f = big.t.median / small.t.median;
        std::printf("  %-9s %-7s %6.2f  (reads %.1f -> %.1f)\n", big.route.c_str(), big.mode.c_str(),
                    f, small.reads, big.reads);
        flatness = std::max(flatness, f);
      }
  }
  std::printf("\nat 100,000 waypoints: lookup median / scan median (target < 1)\n");
  for (const Row& r : rows)
    if (r.size == compared) {
      double ratio = r.t.median / r.scan.median;
      std::printf("  %-9s %-7s %8.4f\n", r.route.c_str(), r.mode.c_str(), ratio);
      versusScan = std::max(versusScan, ratio);
    }
  const bool ok = flatness <= 2.0 && versusScan < 1.0;
  std::printf("\nspeedcam: largest / smallest database %.2f (target <= 2), lookup / scan at 100,000 %.4f "
              "(target < 1): %s\n",
              flatness, versusScan, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
