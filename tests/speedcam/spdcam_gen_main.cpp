// spdcam_gen: writes speed-camera databases and GPS tracks.
//
//   spdcam_gen db CAMERAS.txt OUT.dat [WRAPPED.dat]
//   spdcam_gen synth WAYPOINTS OUT.dat [WRAPPED.dat]
//   spdcam_gen track KMH LAT,LON LAT,LON... [--nmea]
//     (--nmea: what a receiver sends, see NmeaTrack)
//
// The camera list is a text file of lines:
//   grid LATMIN LONMIN LATMAX LONMAX [UNITS [LATCELL LONCELL]]
//   option id N | version TEXT | units SPEED DISTANCE
//   camera TYPE LIMIT [BITS]             (BITS: 0x40 average, 0x80, 0xC0 mobile)
//   wp LAT LON TYPE [DIR [RADIUS [break]]]   (DIR 0x00 0x20 0x40 0x60)
// Blank lines and lines starting with # are skipped.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "spdcam_gen.h"

using namespace spdcamgen;

namespace {

// Returns exit status 2, so callers can return it directly; failures while working give 1.
int Usage() {
  std::fprintf(stderr,
               "usage: spdcam_gen db CAMERAS.txt OUT.dat [WRAPPED.dat]\n"
               "       spdcam_gen synth WAYPOINTS OUT.dat [WRAPPED.dat]\n"
               "       spdcam_gen track KMH LAT,LON LAT,LON... [--nmea]\n");
  return 2;
}

// Writes the plain database to argv[at] and, if another argument follows, the wrapped form to that
// path. The caller must have checked that argv[at] exists. If the second write fails, the first
// file remains.
bool Save(const Database& db, const Options& opt, int argc, char** argv, int at) {
  if (!WriteFile(argv[at], db.bytes)) {
    std::fprintf(stderr, "spdcam_gen: cannot write %s\n", argv[at]);
    return false;
  }
  if (at + 1 < argc && !WriteFile(argv[at + 1], Wrap(db.bytes, opt))) {
    std::fprintf(stderr, "spdcam_gen: cannot write %s\n", argv[at + 1]);
    return false;
  }
  std::printf("%u cameras, %u waypoints, %zu bytes\n", db.cameraCount, db.waypointCount,
              db.bytes.size());
  return true;
}

// Adds to the caller's objects line by line. Ranges are left to Build; only the form of a line is
// checked here. The grid line may stand anywhere, since its presence is tested after the loop.
void ReadList(const char* path, Grid* grid, std::vector<Camera>* cams, Options* opt) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::string line;
  int lineNo = 0;
  bool haveGrid = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string word;
    if (!(ls >> word) || word[0] == '#') continue;
    // Always throws, so nothing after a call to it runs with half-read values.
    auto bad = [&] { throw std::runtime_error(std::string(path) + ":" + std::to_string(lineNo) + ": bad line"); };
    if (word == "grid") {
      if (!(ls >> grid->latMin >> grid->lonMin >> grid->latMax >> grid->lonMax)) bad();
      unsigned u, lc, oc;
      // Optional numbers: when they are missing, the defaults stay. The cell sizes are taken only
      // as a pair.
      if (ls >> u) {
        grid->unitsPerMinute = static_cast<uint16_t>(u);
        if (ls >> lc >> oc) {
          grid->latCell = static_cast<uint16_t>(lc);
          grid->lonCell = static_cast<uint16_t>(oc);
        }
      }
      haveGrid = true;
    } else if (word == "option") {
      std::string key;
      ls >> key;
      if (key == "id") {
        if (!(ls >> opt->databaseId)) bad();
      } else if (key == "version") {
        if (!(ls >> opt->version)) bad();
      } else if (key == "units") {
        // Both are single characters, so "0 0" and "00" read the same.
        if (!(ls >> opt->speedUnit >> opt->distanceUnit)) bad();
      } else {
        bad();
      }
    } else if (word == "camera") {
      Camera c;
      std::string bits = "0";
      if (!(ls >> c.type >> c.limit)) bad();
      ls >> bits;
      // Base 0 accepts 0x40 as well as 64. 0xC0 sets both flags.
      unsigned long b = std::strtoul(bits.c_str(), nullptr, 0);
      c.bit40 = (b & 0x40) != 0;
      c.bit80 = (b & 0x80) != 0;
      cams->push_back(c);
    } else if (word == "wp") {
      // A waypoint joins the most recent camera, so a camera line has to come first.
      if (cams->empty()) bad();
      Waypoint w;
      if (!(ls >> w.pos.lat >> w.pos.lon >> w.type)) bad();
      std::string dir, brk;
      if (ls >> dir) {
        w.dir = static_cast<uint8_t>(std::strtoul(dir.c_str(), nullptr, 0));
        // Each optional field is read only if the one before it was; without a radius the default
        // of 40 m stays.
        if (ls >> w.radiusM && ls >> brk) w.brk = brk == "break";
      }
      cams->back().chain.push_back(w);
    } else {
      bad();
    }
  }
  if (!haveGrid) throw std::runtime_error(std::string(path) + ": no grid line");
}

bool ParseLatLon(const char* s, LatLon* p) {
  // The comma must directly follow the first number. Text after the second number is ignored.
  return std::sscanf(s, "%lf,%lf", &p->lat, &p->lon) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  try {
    if (cmd == "db" && argc >= 4) {
      Grid grid;
      std::vector<Camera> cams;
      Options opt;
      ReadList(argv[2], &grid, &cams, &opt);
      return Save(Build(grid, cams, opt), opt, argc, argv, 3) ? 0 : 1;
    }
    if (cmd == "synth" && argc >= 4) {
      // Text that is not a number becomes 0, which CorridorWorld rejects. The default seed makes
      // repeated runs alike.
      World w = CorridorWorld(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
      Options opt;
      return Save(Build(w.grid, w.cameras, opt), opt, argc, argv, 3) ? 0 : 1;
    }
    if (cmd == "track" && argc >= 5) {
      double kmh = std::strtod(argv[2], nullptr);
      bool nmea = false;
      std::vector<LatLon> route;
      for (int i = 3; i < argc; ++i) {
        // The switch may stand anywhere after the speed. It also counts towards argc, so one point
        // with the switch gets this far, but Drive then returns no fixes and nothing is printed.
        if (std::string(argv[i]) == "--nmea") {
          nmea = true;
          continue;
        }
        LatLon p;
        if (!ParseLatLon(argv[i], &p)) return Usage();
        route.push_back(p);
      }
      std::vector<Fix> fixes = Drive(route, kmh);
      if (nmea) {
        for (const std::string& line : NmeaTrack(fixes)) std::printf("%s\r\n", line.c_str());
        return 0;
      }
      for (const Fix& f : fixes) {
        std::printf("%d,%.7f,%.7f,%d,%d\n", f.valid ? 1 : 0, f.lat, f.lon, f.speedKnots, f.heading);
      }
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "spdcam_gen: %s\n", e.what());
    return 1;
  }
  // Reached for an unknown command or one with too few arguments.
  return Usage();
}
