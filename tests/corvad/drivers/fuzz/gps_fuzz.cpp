// libFuzzer target: bytes as the GPS receiver's line delivers them, cut
// into chunks at line ends (as the line's canonical reads do) and, for a
// second receiver, at arbitrary points given by the input, through the
// chunk handling: sentence search, assembler, RMC/GSA/GSV parsers, CO2
// sentence, connection and CO2 steps. The clocks move with the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/gps_nmea.h"
#include "drivers/gps_receiver.h"

namespace {

struct Sink : GpsSink {
  int LogLevel() override { return 4; }  // every line formatted
  void Log(int, const char* text) override { length += std::strlen(text); }
  void Post(int, int) override {}
  void PostTimeSync(const GPS_GPRMC&) override {}
  void PushLog(bool, const char* text) override { length += std::strlen(text); }
  uint64_t ElapsedMs() override { return elapsed; }
  int64_t WallSeconds() override { return 1700000000; }
  bool SafecamActive() override { return true; }
  bool SafecamOpen() override { return true; }
  void SafecamReadGps(const GPS_GPRMC& r, int) override { length += r.speedKmh; }
  void SafecamReset() override {}
  uint64_t elapsed = 0;
  size_t length = 0;
};

void Feed(GpsReceiver& rx, Sink& sink, const uint8_t* p, size_t n) {
  // A copy of its own, so that a read past the chunk is caught.
  std::vector<char> chunk(p, p + n);
  sink.elapsed += n * 1000;
  if (n == 0) {
    rx.GpsProcess(0, nullptr, 0);
  } else {
    rx.GpsProcess(1, chunk.data(), static_cast<int>(n));
  }
  GPS_SENSITIVITY s;
  rx.GetSensitivity(&s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink lines;
  GpsReceiver byLine(&lines);
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' || i - start >= 4095) {
      Feed(byLine, lines, data + start, i + 1 - start);
      start = i + 1;
    }
  }
  Feed(byLine, lines, data + start, size - start);

  // Chunks cut where the input's first byte says, silence between some.
  if (size > 1) {
    Sink cut;
    GpsReceiver byCut(&cut);
    size_t step = 1 + data[0] % 97;
    for (size_t at = 1; at < size; at += step) {
      Feed(byCut, cut, data + at, at + step <= size ? step : size - at);
      if (data[at] == '#') Feed(byCut, cut, nullptr, 0);
    }
  }

  NmeaAssembler a;
  GPS_MESG m;
  GPS_GPRMC r;
  GPS_GPGSV gsv{};
  GPS_SENSITIVITY sens{};
  for (size_t i = 0; i < size; ++i) {
    if (a.ProcessGps(static_cast<char>(data[i]), &m) != 0) continue;
    NmeaGPRMC(&r, &m);
    NmeaGPGSA(&m);
    if (NmeaGPGSV(&gsv, &sens, &m) == 1) CalculateSNR(&gsv);
  }
  int ppm;
  Check_CO2Sens(reinterpret_cast<const char*>(data), static_cast<int>(size), &ppm);
  return 0;
}
