/*
 * Strips the head off the installed camera database, opens the rest in the lookup engine, and
 * turns position fixes into voice prompts and display messages. SafecamDBInit has to succeed
 * before SafecamReadGps does anything, since it sets m_loaded. A fix then goes through the engine
 * lookup, the distance calculation and the band tests, and what was announced and shown is carried
 * to the next fix in m_announce, m_shown and m_lastClass. Prompts, messages and log lines leave
 * through m_out, which may be null.
 */
#include "drivers/gps_safecam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board.h"

namespace {

constexpr int kSilent = 9;  // km/h: at or below, no alert is shown

// A value as a whole number, 0 when it is none.
int32_t ToInt(double v) {
  // Casting a double outside the int range is undefined in C++, so large values are held at the
  // limits. NaN and both infinities give 0, not a limit.
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Distance limits of the bands in the database's unit.
struct Bands {
  // In metres, 300 down to 250 gets the far prompt and 249 down to 50 the near one. From 49 to 11
  // a running alert is merely updated, and at 10 or less it ends.
  double perMetre;
  int far, nearStart, near, passed;
};
Bands BandsOf(int speedUnit) {
  if (speedUnit == 1) return {3.2808399, 900, 750, 150, 30};  // feet
  if (speedUnit == 2) return {1.093613, 300, 250, 50, 10};    // yards
  return {1.0, 300, 250, 50, 10};                             // metres
}

// Used directly as printf formats, so an entry must take exactly two ints, the limit and then the
// distance. The index is the camera class, 0 to 6.
const char* const kClassText[] = {
    "SPOT_CHECK_FIXED speed:%d, distance:%d\n",    "SPOT_CHECK_TEMPORARY speed:%d, distance:%d\n",
    "MOBILE speed:%d, distance:%d\n",              "AVERAGE speed:%d, distance:%d\n",
    "SPOT_CHECK_REDLIGHT speed:%d, distance:%d\n", "SPOT_CHECK_VARIABLE speed:%d, distance:%d\n",
    "SPOT_CHECK_REDLIGHT_FIXED speed:%d, distance:%d\n",
};

// The camera-kind prompts in metres, far (what 4) and near (what 5).
const int kKindPrompt[7][2] = {{136, 137}, {142, 142}, {138, 138}, {140, 140},
                               {146, 147}, {144, 145}, {148, 149}};

bool SpokenLimit(int cameraClass) { return cameraClass == 0 || cameraClass == 3 || cameraClass == 6; }

// Reads len bytes at offset; the bytes the file does not have stay 0.
void ReadAt(int fd, off_t offset, void* out, size_t len) {
  std::memset(out, 0, len);
  ssize_t n = ::pread(fd, out, len, offset);
  // A failed read clears the buffer and a short one clears its tail: 16 bytes wanted at offset 48
  // of a 50-byte file give 2 bytes and 14 zeros.
  if (n < 0) std::memset(out, 0, len);
  else if (static_cast<size_t>(n) < len) std::memset(static_cast<char*>(out) + n, 0, len - static_cast<size_t>(n));
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// Lower levels matter more: errors use -1 and per-fix details 3. Text beyond 511 characters is
// cut.
void GpsSafecam::Log(int level, const char* fmt, ...) {
  if (m_out == nullptr || level > m_out->SafecamLogLevel()) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  m_out->SafecamLog(level, line);
}

std::string GpsSafecam::WorkingCopy() { return bb::board::RuntimeDir() + "/safetycam.dat"; }

int GpsSafecam::SafecamDBFileInit() {
  const std::string copy = WorkingCopy();
  // A stale copy, or whatever was planted under its name (a link), goes
  // first; the copy is then made only by this exclusive open.
  ::unlink(copy.c_str());
  int src = ::open(bb::board::Path(kInstalled).c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) return 0;
  int dst = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (dst < 0) {
    ::close(src);
    return 0;
  }
  Log(0, "DB file is exist\n");
  bool ok = false;
  struct stat st;
  if (::fstat(src, &st) == 0) {
    Log(0, "Original DB File Size len : %lld\n", static_cast<long long>(st.st_size));
    // A file of exactly 80 bytes is accepted and gives an empty copy. Until this test is passed ok
    // stays false, so the copy is removed at the end.
    if (st.st_size < kHeadSize) {
      Log(-1, "DB file is shorter than its %d-byte head\n", kHeadSize);
    } else {
      Log(0, "Removed Header DB File Size len : %lld\n", static_cast<long long>(st.st_size - kHeadSize));
      off_t left = st.st_size - kHeadSize;
      off_t at = kHeadSize;
      char buf[65536];
      ok = true;
      while (ok && left > 0) {
        // With 100080 bytes installed, 65536 bytes are read at offset 80 and the last 34464 at
        // 65616.
        size_t want = left < static_cast<off_t>(sizeof buf) ? static_cast<size_t>(left) : sizeof buf;
        ssize_t n = ::pread(src, buf, want, at);
        if (n < 0 && errno == EINTR) continue;
        // Reading 0 bytes while some are still due means the file shrank during the copy, and that
        // fails the whole copy.
        ok = n > 0 && WriteAll(dst, buf, static_cast<size_t>(n));
        at += n;
        left -= n;
      }
      if (ok) Log(0, "Copy to DB file is success\n");
    }
  }
  ::close(src);
  // close() can be the first call to report a write error, so its result counts too.
  if (::close(dst) != 0) ok = false;
  if (!ok) ::unlink(copy.c_str());
  return ok ? 1 : 0;
}

int GpsSafecam::SafecamDBFileCheck(SAFECAM_DB_INFO* info) {
  std::memset(info, 0, sizeof *info);
  // Read from the installed file, because the working copy no longer has the head.
  int fd = ::open(bb::board::Path(kInstalled).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t units[2];
  ReadAt(fd, 32, info->code, sizeof info->code);
  ReadAt(fd, 48, info->version, 16);
  ReadAt(fd, 64, units, sizeof units);
  ::close(fd);
  info->version[16] = '\0';
  info->distanceUnit = units[1] == '1' ? 1 : 0;
  // Any byte other than the digits 0, 1 and 2 is taken as unit 0, which BandsOf treats as metres.
  int speed = units[0] >= '0' && units[0] <= '2' ? units[0] - '0' : 0;
  return speed;
}

void GpsSafecam::SafecamDBInit() {
  SafecamDBFileInit();
  m_open = 0;
  m_loaded = 0;
  m_enable = 0;
  m_run = 0;
  m_speedUnit = 0;
  m_distanceUnit = 0;
  {
    std::lock_guard<std::mutex> lock(m_versionLock);
    std::memset(m_version, 0, sizeof m_version);
  }
  m_invalid = 0;
  m_announce = 0;
  const std::string copy = WorkingCopy();
  struct stat st;
  int rc = -1;
  // lstat looks at the name itself, so a link is not a regular file here and is not opened.
  if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    Log(0, "New DB Open - %s\n", copy.c_str());
    rc = SPDCAM_Open(copy.c_str(), nullptr, 0, kZone, nullptr, 0);
  }
  if (rc != 0) {
    Log(0, "DB Open Fail! Init(%d, %d)\n", m_open.load(), m_enable.load());
    return;
  }
  SAFECAM_DB_INFO info;
  m_speedUnit = SafecamDBFileCheck(&info);
  m_distanceUnit = info.distanceUnit > 1 ? 0 : info.distanceUnit;
  Log(0, "DB Open rtn:%d(%x), version:%s, spd_unit:%d, distance_unit : %d, code:%x,%x,%x,%x(%.16s)\n", rc, rc,
      info.version, m_speedUnit, m_distanceUnit, info.code[0], info.code[1], 0, 0, info.version);
  {
    std::lock_guard<std::mutex> lock(m_versionLock);
    std::memcpy(m_version, info.version, 16);
  }
  // Set last, after the units and the version are stored: SafecamReadGps returns at once while
  // m_loaded is 0.
  m_open = 1;
  m_loaded = 1;
  Log(0, "DB Open Success! Init(%d, %d) ver:%s\n", 1, m_enable.load(), info.version);
}

void GpsSafecam::SafecamDBRelease() {
  // The engine's zone is closed only if it was opened, so a second release just logs an error.
  if (m_open.load() != 0) {
    SPDCAM_Close(kZone);
  } else {
    Log(-1, "release error. it's not inited\n");
  }
  m_open = 0;
  m_loaded = 0;
  m_enable = 0;
  m_run = 0;
}

void GpsSafecam::SafecamDBVersion(char out[12]) {
  std::lock_guard<std::mutex> lock(m_versionLock);
  if (m_open.load() != 0) {
    // Twelve raw bytes: a version of 12 or more characters arrives without a terminator.
    std::memcpy(out, m_version, 12);
  } else {
    std::memset(out, 0, 12);
  }
}

void GpsSafecam::SetSafecamSetting(int run, int distance, int volume, int speed) {
  m_run = run;
  m_distanceSetting = distance;
  m_volume = volume;
  m_speedSetting = speed;
  const std::string rule(48, '-');
  Log(0, "%s\nRUN : %d, DISTANCE : %d, VOLUME : %d, SPEED : %d\n%s\n", rule.c_str(), run, distance, volume, speed,
      rule.c_str());
}

void GpsSafecam::SetSafecamEnable(int on) {
  m_enable = on;
  const std::string rule(22, '-');
  Log(0, "%s\nEnable Init:%d, Set:%d\n%s\n", rule.c_str(), m_open.load(), on, rule.c_str());
}

void GpsSafecam::Post(int id) {
  if (m_out == nullptr) return;
  // The receiver gets a pointer to m_info itself, which a later fix overwrites.
  m_out->SafecamPost(id, id == kReset ? nullptr : &m_info);
}

void GpsSafecam::SetSafecamReset() {
  if (m_announce != 0) {
    Log(0, "RESET\n");
    Post(kReset);
  }
  m_announce = 0;
  m_lastClass = 7;
  m_shown = 0;
  m_invalid = 0;
}

// Spherical law of cosines with a radius of 6378000 m, the result cut to whole metres. Two points
// 100 units (0.001 degree) of latitude apart give 111.
int GpsSafecam::GetDistance(int lat1, int lon1, int lat2, int lon2) {
  const double k = M_PI / 180.0 / 100000.0;
  // lon2 is widened before the subtraction, so values that ToInt held at the int limits cannot
  // overflow it.
  double p1 = lat1 * k, p2 = lat2 * k, dl = (lon1 - static_cast<double>(lon2)) * k;
  double c = std::cos(p1) * std::cos(p2) * std::cos(dl) + std::sin(p1) * std::sin(p2);
  // Rounding can take the cosine just past 1 when the points coincide.
  if (c > 1.0) c = 1.0;
  // Below -1 acos would return NaN, which ToInt would turn into distance 0.
  if (c < -1.0) c = -1.0;
  return ToInt(std::acos(c) * 6378000.0);
}

void GpsSafecam::Passed() {
  // Nothing was announced, so there is nothing to end. This also keeps the passing sound to one
  // per announcement.
  if (m_announce == 0) return;
  SafecamPlayWav(1);
  m_shown = 0;
  m_announce = 0;
  m_lastClass = 7;
  Post(kReset);
}

void GpsSafecam::SpeedLimit(int cameraClass, int limit) {
  // For these classes nothing is posted here either; the display message follows with the next fix
  // that reaches the end of SafecamReadGps.
  if (!SpokenLimit(cameraClass)) {
    Log(3, "%d type camera skip speed(%d) alarm\n", cameraClass, limit);
    return;
  }
  // The tens become prompt codes 7 to 19: 50 gives 11, 130 gives 19. A limit such as 55 is shown
  // but not spoken.
  if (limit >= 10 && limit <= 130 && limit % 10 == 0) SafecamPlayWav(cameraClass, limit / 10 + 6);
  Post(m_shown == 0 ? kShow : kUpdate);
  m_shown = 1;
}

int GpsSafecam::SafecamReadGps(const GPS_GPRMC& rmc, int valid) {
  if (m_loaded.load() == 0) return 0;
  m_vehicle = SPDCAM_VEHICLE_DATA{};
  m_result = SPDCAM_RESULT{};
  if (valid != 0) {
    m_invalid = 0;
    m_vehicle.Valid = 1;
    m_vehicle.Latitude = rmc.north != 0 ? rmc.latitude : -rmc.latitude;
    m_vehicle.Longitude = rmc.east != 0 ? rmc.longitude : -rmc.longitude;
    m_vehicle.Speed = static_cast<uint8_t>(rmc.speedKnots & 0xff);
    m_vehicle.Heading = static_cast<uint16_t>(ToInt(rmc.course));
  } else if (m_invalid < 10) {
    // Counts invalid fixes in a row and stops at 10; the display is cleared from the third on.
    ++m_invalid;
  }
  Log(3, "vehicle_data.Valid     [%d]\n", m_vehicle.Valid);
  Log(3, "vehicle_data.Latitude  [%f]\n", static_cast<double>(m_vehicle.Latitude));
  Log(3, "vehicle_data.Longitude [%f]\n", static_cast<double>(m_vehicle.Longitude));
  Log(3, "vehicle_data.Speed     [%d]\n", m_vehicle.Speed);
  Log(3, "vehicle_data.Heading   [%d]\n", m_vehicle.Heading);

  int rc = SPDCAM_Lookup(&m_vehicle, &m_result, kZone);
  if (rc != 0) {
    Log(-1, "sfDriv_speedcam_check fail:%d\n", rc);
    m_shown = 0;
    m_announce = 0;
    return 0;
  }
  // The result was zeroed before the lookup, so this entry can be read before the count is tested.
  const SPDCAM_ALERT& a = m_result.alerts[0];
  const int cls = a.cameraClass;
  const int limit = a.speedLimit;
  const int state = a.warningState;
  const Bands bands = BandsOf(m_speedUnit);
  int d = GpsSafecam::GetDistance(ToInt(m_vehicle.Latitude * 100000.0), ToInt(m_vehicle.Longitude * 100000.0),
                                  ToInt(a.latitude * 100000.0), ToInt(a.longitude * 100000.0));
  // From here on d is in the database's unit: 100 m becomes 328 feet or 109 yards.
  d = ToInt(d * bands.perMetre);
  // These two classes are not judged by distance. The far branch below names them, as a d of 0
  // would otherwise count as passed.
  if (cls == 2 || cls == 3) d = 0;
  Log(3,
      "result. NumCams:%d, type:%d, Waring Type ; %d, curr_speed:%d, speed:%d(%d), distance:%d(%d), display:%d\n",
      m_result.count, cls, state, m_vehicle.Speed, limit, limit, d, a.zero, m_announce);

  // Besides ending alerts, this keeps cls within 0 to 6 for the tables used below.
  if (m_result.count <= 0 || cls < 0 || cls > 6 || state == 4 || state == 5 || state == 7 || state == 8) {
    Log(3, "skip. type:%d, speed:%d, distance:%d\n", cls, limit, d);
    if (valid != 0 || state == 5) {
      Passed();
    } else if (m_shown != 0 && m_invalid > 2) {
      m_shown = 0;
      Post(kReset);
    }
    return 0;
  }
  if (rmc.speedKmh <= kSilent) {
    Log(3, "skip. curr speed:%d, display:%d\n", static_cast<int>(rmc.speedKmh), m_announce);
    // Only the display ends. m_announce stays, so on moving off the camera is shown again without
    // a second prompt.
    if (m_shown != 0) {
      m_shown = 0;
      Post(kReset);
    }
    return 0;
  }
  Log(3, kClassText[cls], limit, d);
  if (d > bands.far) return 0;
  // A different class ends the old alert, and the same fix can then announce the new camera.
  if (cls != m_lastClass && m_lastClass != 7) {
    Log(3, "New camera type. %d => %d. Refresh\n", m_lastClass, cls);
    m_shown = 0;
    m_announce = 0;
    Post(kReset);
  }
  m_lastClass = cls;
  m_info = SPEEDCAM_INFO{};
  m_info.cameraClass = static_cast<uint8_t>(cls);
  m_info.speedLimit = limit;
  m_info.speed = static_cast<int32_t>(rmc.speedKmh);
  m_info.distance = d;

  if (d >= bands.nearStart || cls == 2 || cls == 3) {
    if (m_announce == 0) {
      m_shown = 0;
      SafecamPlayWav(0);
      SafecamPlayWav(cls, 4);
      m_announce = 1;
      SpeedLimit(cls, limit);
      return 0;
    }
  } else if (d < bands.near) {
    if (d <= bands.passed) {
      Passed();
      return 0;
    }
    // Not announced this close (just passed, or first seen here): nothing
    // is shown, since nothing would end the display again.
    if (m_announce == 0) return 0;
  } else if (m_announce == 0) {
    // Cleared so that SpeedLimit posts 251 and not 252.
    m_shown = 0;
    SafecamPlayWav(cls, 5);
    m_announce = 2;
    SpeedLimit(cls, limit);
    return 0;
  }
  // Reached only while an announcement is active, since the branches above return when m_announce
  // is 0.
  Post(m_shown == 0 ? kShow : kUpdate);
  m_shown = 1;
  return 0;
}

void GpsSafecam::SafecamPlayWav(int sound) {
  // Loaded once, so the test and the playback use the same value even if the setting changes
  // meanwhile.
  const int volume = m_volume.load();
  if (volume <= 0) {
    Log(3, "SafeCamPlayWav. Volume ZERO. Play wav skip(id:%d)\n", sound);
    return;
  }
  if (sound < 0 || sound > 3) {
    Log(-1, "SafeCamPlayWav. id error(id:%d)\n", sound);
    return;
  }
  int prompt = 104 + sound;
  Log(3, "SafeCamPlayWav. org_id:%d => id:%d\n", sound, prompt);
  if (m_out != nullptr) m_out->SafecamPlay(prompt, volume);
}

void GpsSafecam::SafecamPlayWav(int cameraClass, int what) {
  const int volume = m_volume.load();
  if (volume <= 0) {
    Log(3, "SafeCamPlayWav. Volume ZERO. Play wav skip(id:%d)\n", what);
    return;
  }
  int prompt;
  if (what == 4 || what == 5) {
    if (cameraClass < 0 || cameraClass > 6) {
      Log(-1, "SafeCamPlayWav2. id error(id:%d)\n", what);
      return;
    }
    // Class 0 with what 4 gives 136 in metres, 108 in feet and 122 in yards.
    prompt = kKindPrompt[cameraClass][what - 4];
    if (m_speedUnit == 1) prompt -= 28;
    if (m_speedUnit == 2) prompt -= 14;
  } else if (what >= 7 && what <= 19) {
    // Codes 7 to 19 become prompts 150 to 162 for distance unit 1, else 163 to 175.
    prompt = what + (m_distanceUnit == 1 ? 143 : 156);
  } else {
    Log(-1, "SafeCamPlayWav2. id error(id:%d)\n", what);
    return;
  }
  Log(3, "SafeCamPlayWav2. org_id:%d => id:%d\n", what, prompt);
  if (m_out != nullptr) m_out->SafecamPlay(prompt, volume);
}
