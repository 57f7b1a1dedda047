/*
 * Runs two state machines, the GPS connection and the CO2 sensor, from one chunk or silent period
 * at a time. GpsProcess takes the lock, ParseSentence updates the fix flags and the last good RMC,
 * and then either Co2Step or ConnectionStep runs, not both. NoData and SupplyOff take the two
 * machines back to 0. The private steps rely on the lock their caller holds and must not take it
 * again, as std::mutex is not recursive. Changes of state leave through m_sink as an event line
 * and a posted id.
 */
#include "drivers/gps_receiver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/driver_base.h"

namespace {

constexpr int kSilentPeriods = 3;  // the fourth silent period in a row loses the receiver
constexpr int kFixLostChunks = 2;  // the fourth chunk without a fix: connected only
constexpr uint32_t kGraceKmh = 50;
// Compared with > against whole seconds, so the hold ends at 10.000 s, and in the same way the
// warm-up below ends at 180.000 s.
constexpr uint64_t kGraceSeconds = 9;
constexpr uint64_t kCo2WarmUpSeconds = 179;

// The limits are exclusive: 1000 is still level 0, 1001 is level 1.
int Co2Level(int ppm) {
  if (ppm > 4000) return 4;
  if (ppm > 3000) return 3;
  if (ppm > 2000) return 2;
  if (ppm > 1000) return 1;
  return 0;
}

}  // namespace

void GpsReceiver::Log(int level, const char* fmt, ...) {
  if (m_sink == nullptr || level > m_sink->LogLevel()) return;
  // Room for a whole chunk plus the text around it, because sentences are logged in full; anything
  // longer is cut by vsnprintf.
  char line[kChunkMax + 256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  m_sink->Log(level, line);
}

// Unlike Log, this does not ask for the log level. The texts passed in end with their own newline,
// which puts the second row of dashes on a line of its own.
void GpsReceiver::Event(int dashes, const char* fmt, ...) {
  if (m_sink == nullptr) return;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::string rule(static_cast<size_t>(dashes), '-');
  std::string line = DRV_RED + rule + "\n" + text + rule + "\n" DRV_END;
  m_sink->Log(-1, line.c_str());
}

void GpsReceiver::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rmc = GPS_GPRMC{};
  m_gsv = GPS_GPGSV{};
  m_state = 0;
  m_fix = m_fix3d = m_rmcValid = m_rmcSeen = 0;
  // With m_connect at 0 the next grace period takes a new start time, so m_graceStartMs need not
  // be cleared.
  m_noData = m_connect = 0;
  m_co2 = CO2_SENSOR_INFO{};
  m_co2Reading = m_co2Ppm = m_co2LastLevel = 0;
  m_assembler.Reset();
}

// Callers save the old state and the loss time first, and have checked m_sink. m_timeSynced is
// left alone, so a mere loss of data does not lead to a second time synchronisation.
void GpsReceiver::LoseGps() {
  m_state = 0;
  m_fix = m_fix3d = m_rmcValid = m_rmcSeen = 0;
  m_rmc = GPS_GPRMC{};
  if (m_sink->SafecamOpen()) m_sink->SafecamReset();
}

// Clearing the state makes the sensor warm up again when it returns. m_co2Ppm may keep its old
// value, because it is used only after a new reading has set m_co2Reading.
void GpsReceiver::LoseCo2() {
  m_co2 = CO2_SENSOR_INFO{};
  m_co2Reading = 0;
  m_co2LastLevel = 0;
}

void GpsReceiver::NoData() {
  // Three silent periods only count up; the fourth finds 3 and drops what is known. The count then
  // stays at 3, and later silent periods find both states at 0 and only log.
  if (m_noData < kSilentPeriods) {
    ++m_noData;
  } else {
    if (m_state != 0) {
      int was = m_state;
      // The loss time is where the time to fix in GetSensitivity starts.
      m_lastLoss = m_sink->WallSeconds();
      LoseGps();
      Event(25, "[EVENT] GPS Disconnect. %d %d\n", was, m_noData);
      m_sink->Post(GPS_POST_DISCONNECT, 0);
    }
    if (m_co2.state != 0) {
      int was = m_co2.state;
      LoseCo2();
      Event(25, "[EVENT] CO2 sensor Disconn. %d %d\n", was, m_noData);
      m_sink->Post(GPS_POST_CO2_DISCONNECT, 0);
    }
  }
  Log(3, "no data. %d %d\n", m_state, m_noData);
}

int GpsReceiver::GpsProcess(int received, const char* buf, int len) {
  if (m_sink == nullptr) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (received <= 0 || buf == nullptr) {
    NoData();
    return 0;
  }
  // Any chunk ends the silence, a CO2 one included, for both the receiver and the sensor.
  m_noData = 0;
  if (len > kChunkMax) len = kChunkMax;
  if (len < 0) len = 0;
  const bool co2Chunk = len >= 5 && std::memcmp(buf, "$TPS,", 5) == 0;
  if (len > 1) {
    // buf need not end with a zero, so the log gets a terminated copy.
    std::string text(buf, static_cast<size_t>(len));
    m_sink->PushLog(co2Chunk, text.c_str());
  }

  GPS_STR_INFO found{};
  GpsSentenceKind kind = FindSentence(buf, len, &found);
  if (kind != GPS_SENTENCE_NONE) {
    size_t n = static_cast<size_t>(found.length);
    if (n > kChunkMax) n = kChunkMax;
    // n is at most kChunkMax, so the cleared buffer keeps a zero at its end; ParseSentence and the
    // log lines read it as text.
    std::memset(m_sentence, 0, sizeof m_sentence);
    std::memcpy(m_sentence, found.start, n);
    ParseSentence(kind);
    static const char* const kNames[] = {"", "$GPRMC", "$GPGSA", "$GPGSV"};
    Log(3, "Find %s. len:%d, %s\n", kNames[kind], found.length, m_sentence);
    // Comes after ParseSentence so that the flags belong to this sentence. When they say invalid,
    // m_rmc still holds an earlier fix or zeros.
    if (kind == GPS_SENTENCE_RMC && m_sink->SafecamActive()) {
      m_sink->SafecamReadGps(m_rmc, m_rmcValid != 0 && m_fix != 0 ? 1 : 0);
    }
  } else if (len > 0) {
    int ppm = 0;
    // A chunk that is neither a GPS sentence nor a CO2 reading ends the CO2 readings and runs no
    // step, so the next GPS chunk goes to ConnectionStep. An empty chunk skips both branches and
    // still runs a step.
    if (Check_CO2Sens(buf, len, &ppm) != 0) {
      m_co2Reading = 0;
      return 0;
    }
    m_co2Ppm = ppm;
    m_co2Reading = 1;
  }
  // A chunk with a GPS sentence while CO2 readings come: the CO2 step with
  // the last reading.
  if (m_co2Reading != 0) {
    Co2Step();
  } else {
    ConnectionStep();
  }
  return kind == GPS_SENTENCE_RMC ? 1 : 0;
}

void GpsReceiver::ParseSentence(GpsSentenceKind kind) {
  bool complete = false;
  for (const char* p = m_sentence; *p != '\0'; ++p) {
    // The assembler returns 0 only after checksum and split succeed, so m_msg is not read for a
    // sentence that failed.
    if (m_assembler.ProcessGps(*p, &m_msg) == 0) {
      complete = true;
      break;
    }
  }
  if (!complete) return;
  const char* name = m_msg.field[0];
  // Skipping two characters accepts GP, GN and GL alike; the length test comes first so that name
  // + 2 lies within the text.
  if (kind == GPS_SENTENCE_RMC && std::strlen(name) == 5 && std::strcmp(name + 2, "RMC") == 0) {
    m_rmcSeen = 1;
    GPS_GPRMC r;
    // Status "A" is not enough: an earlier GSA must have reported a fix, so an RMC that arrives
    // before the first GSA counts as invalid.
    if (NmeaGPRMC(&r, &m_msg) == 1 && m_fix != 0) {
      m_rmcValid = 1;
      m_rmc = r;
      m_sens.latitude = r.latitude;
      m_sens.longitude = r.longitude;
      m_sens.speed = r.speedKmh;
      // Adds km/h, not metres. At one RMC a second, 72 km/h for 50 s adds 3600, which stands for 1
      // km.
      m_distance += static_cast<uint64_t>(r.speed);
      if (r.speedKmh > m_maxSpeed) m_maxSpeed = r.speedKmh;
    } else {
      // m_rmc is kept here on purpose of the grace period: ConnectionStep decides by the last
      // valid speed.
      m_rmcValid = 0;
      m_sens.latitude = 0;
      m_sens.longitude = 0;
      m_sens.speed = 0;
    }
  } else if (kind == GPS_SENTENCE_GSA && std::strlen(name) == 5 && std::strcmp(name + 2, "GSA") == 0) {
    GpsFix f = NmeaGPGSA(&m_msg);
    Log(3, "GPGSA - fix : %d\n", f.type);
    m_sens.fixType = static_cast<uint8_t>(f.type);
    m_sens.hdop = f.hdop;
    m_fix3d = f.type >= 3 ? 1 : 0;
    m_fix = f.type >= 2 ? 1 : 0;
    // When the fix returns, a fresh RMC is needed before the position counts as valid again.
    if (m_fix == 0) m_rmcValid = 0;
  } else if (kind == GPS_SENTENCE_GSV && std::strlen(name) == 5 && std::strcmp(name + 2, "GSV") == 0) {
    // The parser runs first, so every accepted GSV is collected, but only a cycle ending in a
    // GPGSV sentence is turned into statistics.
    if (NmeaGPGSV(&m_gsv, &m_sens, &m_msg) == 1 && std::strcmp(name, "GPGSV") == 0) {
      int top[5];
      // Read before CalculateSNR, which sets the count to 0.
      int count = m_gsv.count;
      int avg = CalculateSNR(&m_gsv, top);
      Log(3, "Total=%d, SNR=%d+%d+%d+%d+%d=%d=%d db, Max=%d db\n", count, top[0], top[1], top[2], top[3], top[4],
          top[0] + top[1] + top[2] + top[3] + top[4], avg, m_gsv.strongest);
    }
  }
}

void GpsReceiver::ConnectionStep() {
  if (m_rmcValid != 0 && m_fix != 0) {
    m_connect = 0;
    // The event, the post and the fix time belong to the change into state 2, not to each valid
    // chunk.
    if (m_state != 2) {
      m_lastFix = m_sink->WallSeconds();
      m_state = 2;
      Event(25, "[EVENT] GPS Receive OK.  \n");
      m_sink->Post(GPS_POST_RECEIVE_OK, 0);
    }
    if (m_timeSynced == 0 && m_fix3d != 0) {
      // An empty date field reads as zeros. The flag then stays 0, so the next step with a valid
      // 3D fix tries again.
      if (m_rmc.day != 0 && m_rmc.month != 0 && m_rmc.year != 0) {
        m_timeSynced = 1;
        Event(25, "[EVENT] Time Sync.\t\t \n");
        Log(-1, "GPS Time Sync. NMEA:%s\n", m_sentence);
        m_sink->PostTimeSync(m_rmc);
      } else {
        Log(-1, "GPS Time is invalid. Time Sync is cancel.\n");
        Log(-1, "GPS Time Sync NMEA:%s\n", m_sentence);
      }
    }
    Log(4, "receive ok. LAT:%3.5f, LON:%3.5f, SPD:%d %d %d %d\n", static_cast<double>(m_rmc.latitudeRaw),
        static_cast<double>(m_rmc.longitudeRaw), static_cast<int>(m_rmc.speedKmh), m_state, m_noData, m_connect);
    return;
  }
  if (m_state == 2 && m_rmc.speedKmh >= kGraceKmh) {
    // Fast driving (a tunnel, a bridge): the fix may come back, so the
    // state holds for a grace period, timed on the elapsed clock so that a
    // clock set cannot cut or stretch it.
    uint64_t now = m_sink->ElapsedMs();
    // m_connect serves here as the mark that the grace period has begun; in the branches below it
    // counts chunks.
    if (m_connect == 0) {
      m_graceStartMs = now;
      m_connect = 1;
    }
    uint64_t passed = now - m_graceStartMs;
    // 9999 ms gives 9 and holds state 2; 10000 ms gives 10 and drops to state 1.
    if (passed / 1000 > kGraceSeconds) {
      m_lastLoss = m_sink->WallSeconds();
      m_state = 1;
      Event(25, "[EVENT] GPS Connect.\t \n");
      m_sink->Post(GPS_POST_CONNECT, 0);
    }
    Log(4, "virtual connect. %d.%03dsec(s:%d.%03dsec, c:%d.%03dsec) LAT:%3.5f, LON:%3.5f, SPD:%d %d %d %d\n",
        static_cast<int>(passed / 1000), static_cast<int>(passed % 1000), static_cast<int>(m_graceStartMs / 1000),
        static_cast<int>(m_graceStartMs % 1000), static_cast<int>(now / 1000), static_cast<int>(now % 1000),
        static_cast<double>(m_rmc.latitudeRaw), static_cast<double>(m_rmc.longitudeRaw), static_cast<int>(m_rmc.speedKmh),
        m_state, m_noData, m_connect);
  } else if (m_connect > kFixLostChunks) {
    // State 0 also comes this way: from m_connect 0, three chunks without a fix raise it to 3 and
    // the fourth reports the receiver as connected. Later chunks find state 1 and post nothing.
    if (m_state != 1) {
      m_lastLoss = m_sink->WallSeconds();
      m_state = 1;
      Event(25, "[EVENT] GPS Connect.\t \n");
      m_sink->Post(GPS_POST_CONNECT, 0);
    }
  } else {
    ++m_connect;
  }
  Log(4, "connect. LAT:%3.5f, LON:%3.5f, SPD:%d %d %d %d\n", static_cast<double>(m_rmc.latitudeRaw),
      static_cast<double>(m_rmc.longitudeRaw), static_cast<int>(m_rmc.speedKmh), m_state, m_noData, m_connect);
}

void GpsReceiver::Co2Step() {
  // The first reading only starts the warm-up clock. Until state 2 the reported ppm stays 0, and
  // highest, lowest and level are not touched.
  if (m_co2.state == 0) {
    m_co2.ppm = 0;
    m_co2ReadyMs = m_sink->ElapsedMs();
    m_co2.state = 1;
    Event(25, "[EVENT] CO2 sensor Ready.\n");
    m_sink->Post(GPS_POST_CO2_READY, 0);
  } else if (m_co2.state == 1) {
    // The warm-up, on the elapsed clock.
    m_co2.ppm = 0;
    if ((m_sink->ElapsedMs() - m_co2ReadyMs) / 1000 > kCo2WarmUpSeconds) {
      m_co2.state = 2;
      Event(25, "[EVENT] CO2 sensor Conn.\n");
      m_sink->Post(GPS_POST_CO2_CONNECT, 0);
    }
  } else {
    int ppm = m_co2Ppm;
    m_co2.ppm = ppm;
    m_co2.level = Co2Level(ppm);
    if (ppm > m_co2.highest) m_co2.highest = ppm;
    // 0 in lowest means no value yet, so a reading of 0 is kept out; otherwise the next positive
    // reading would replace it.
    if (ppm > 0 && (m_co2.lowest == 0 || m_co2.lowest > ppm)) m_co2.lowest = ppm;
    // One post per change, however many levels it spans: parameter 0 for a rise, 1 for a fall.
    // From 900 to 3500 ppm goes from level 0 to 3 with a single post.
    if (m_co2.level > m_co2LastLevel) {
      m_co2LastLevel = m_co2.level;
      m_sink->Post(GPS_POST_CO2_UPDATE, 0);
    } else if (m_co2.level < m_co2LastLevel) {
      m_co2LastLevel = m_co2.level;
      m_sink->Post(GPS_POST_CO2_UPDATE, 1);
    }
  }
  Log(4, "CO2 sensor Conn. PPM: %d, %d, %d\n", m_co2.ppm, m_co2.state, m_noData);
}

void GpsReceiver::SupplyOff() {
  if (m_sink == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Cleared even when the receiver was already lost, so the next supply period synchronises the
  // time in any case.
  m_timeSynced = 0;
  if (m_state != 0) {
    Log(0, "GPS Power off. GPS status is not none yet. Set GPS status None.\n");
    int was = m_state;
    m_lastLoss = m_sink->WallSeconds();
    // Set to 0 before the event line, which therefore shows a count of 0.
    m_noData = m_connect = 0;
    LoseGps();
    Event(40, "[EVENT] GPS Disconnect(Power Off). %d %d\n", was, m_noData);
    m_sink->Post(GPS_POST_POWEROFF, 0);
  }
  if (m_co2.state != 0) {
    Log(0, "CO2 sensor Power off. CO2 sensor status is not none yet. Set CO2 sensor status None.\n");
    int was = m_co2.state;
    LoseCo2();
    Event(40, "[EVENT] CO2 sensor Disconn.(Power Off) %d %d\n", was, m_noData);
    m_sink->Post(GPS_POST_CO2_POWEROFF, 0);
  }
}

void GpsReceiver::GPSTimeSyncClear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_timeSynced = 0;
}

// The connection states and the time flag are not changed here; SupplyOff does that.
void GpsReceiver::PowerSwitched(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sens = GPS_SENSITIVITY{};
  if (!on) {
    m_distance = 0;
    m_maxSpeed = 0;
  }
}

void GpsReceiver::SetTimes(int64_t lastLoss, int64_t lastFix) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastLoss = lastLoss;
  m_lastFix = lastFix;
}

GpsReceiver::Snapshot GpsReceiver::Take() {
  // One lock for the whole copy, so state, fix and times belong to the same moment.
  std::lock_guard<std::mutex> lock(m_mutex);
  Snapshot s;
  s.state = m_state;
  s.rmcSeen = m_rmcSeen;
  s.rmc = m_rmc;
  s.snrTotal = m_gsv.total;
  s.snrAverage = m_gsv.average;
  s.snrStrongest = m_gsv.strongest;
  s.co2 = m_co2;
  s.lastLoss = m_lastLoss;
  s.lastFix = m_lastFix;
  s.distance = m_distance;
  s.maxSpeed = m_maxSpeed;
  return s;
}

void GpsReceiver::GetSensitivity(GPS_SENSITIVITY* out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state == 0) {
    *out = GPS_SENSITIVITY{};
  } else {
    *out = m_sens;
  }
  // A loss at 1000 and a fix at 1042 give 42. After a new loss at 1100 the difference is negative
  // and reads 0 until the next fix. This is filled in for state 0 too, over the emptied record.
  int64_t ttff = m_lastFix - m_lastLoss;
  out->ttff = ttff > 0 ? static_cast<int32_t>(ttff) : 0;
  out->state = static_cast<uint8_t>(m_state);
}

int GpsReceiver::State() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

int GpsReceiver::CO2State() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_co2.state;
}

int GpsReceiver::NoDataCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_noData;
}

uint64_t GpsReceiver::AddDistance(int kmh) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Same unit as the sum in ParseSentence; 0 or a negative value just reads the total.
  if (kmh > 0) m_distance += static_cast<uint64_t>(kmh);
  return m_distance;
}

uint32_t GpsReceiver::RaiseMaxSpeed(uint32_t kmh) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The maximum only goes up here, so passing 0 reads it unchanged.
  if (kmh > m_maxSpeed) m_maxSpeed = kmh;
  return m_maxSpeed;
}
