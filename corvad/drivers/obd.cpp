/*
 * Runs a lock-step conversation with a vehicle adapter over a serial line and keeps the latest
 * vehicle values. The adapter thread sends the command of the current step, and ParseOBDPacket
 * turns each line read into a code; a code equal to the step moves it on by two, up to step 12,
 * where broadcast lines are expected. ApplyBroadcast writes those into the display record under
 * m_recordMutex, and GetOBDDisplayInfo copies the record out. A second thread can feed the same
 * parser from a recorded file, setting m_enable to 0 so that the adapter thread leaves the line
 * alone.
 */
#include "drivers/obd.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "drivers/serial_port.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr SerialSetup kAdapterLine = {B115200, false, true, 0};  // 8N1, one line per read
// The serial read and the replay's fgets both leave one byte for the terminator, so a line holds
// at most 1023 characters.
constexpr size_t kReadSize = 1024;
constexpr uint64_t kRetryMs = 1000;     // between the stops while nothing answers
constexpr int kStopRetries = 2;         // after the first stop
constexpr uint64_t kSilenceMs = 2000;   // a command unanswered this long goes again
constexpr int kReplayMs = 1000;         // one replayed line a second
constexpr unsigned kNoPowerOffSeconds = 2592000;  // 30 days: the park-off time "always on"
constexpr int kHighVoltageMv = 18000;   // from here on a 24-V system

const char kDashes[] = "-------------------------------------------------------------";

// The kind picks the branch in ParseItem: kEngineSpeed is a number that may also be the letter E,
// kSwitch is ON or OFF, and kGear is one letter out of PRNDS.
enum ItemKind { kNumber, kEngineSpeed, kSwitch, kGear };
struct ItemSpec {
  const char* name;
  ItemKind kind;
  long long min, max;  // the range of a number, as the display record keeps it
};
// These indexes must follow the order of kItemSpecs. SendBroadcasting asks for the items in that
// order and ParseBroadcast reads them back by position.
enum { kSPD, kRPM, kBAT, kTDK, kACP, kFBK, kRLL, kLLL, kSWA, kGEP, kSBK };
// The number ranges are those of the record fields, so the casts in ApplyBroadcast cannot cut a
// value: a speed of 256 is refused, not stored as 0. ParseItem reads the ranges for kNumber and
// kEngineSpeed alone.
constexpr ItemSpec kItemSpecs[CObd::kItems] = {
    {"SPD", kNumber, 0, UINT8_MAX},          {"RPM", kEngineSpeed, 0, UINT16_MAX},
    {"BAT", kNumber, 0, UINT16_MAX},         {"TDK", kNumber, INT32_MIN, INT32_MAX},
    {"ACP", kNumber, 0, UINT8_MAX},          {"FBK", kSwitch, 0, 1},
    {"RLL", kSwitch, 0, 1},                  {"LLL", kSwitch, 0, 1},
    {"SWA", kNumber, INT32_MIN, INT32_MAX}, {"GEP", kGear, 0, 0},
    {"SBK", kSwitch, 0, 1},
};

// Eco classes by speed: rpm up to the first limit economical, up to the
// second moderate, above it wasteful.
struct EcoRow {
  int topSpeed;  // km/h, inclusive
  int economical, moderate;
};
// CalcurateEco takes the first row whose topSpeed is not below the speed, so the rows must stay in
// rising order; INT_MAX catches every speed over 120.
constexpr EcoRow kEcoRows[] = {
    {30, 1600, 2000}, {70, 1800, 2400}, {90, 2000, 2600}, {120, 2200, 2800}, {INT_MAX, 2400, 3000},
};
constexpr int kIdleModerateRpm = 900;  // standing: at most moderate

// The answers, by key.
struct AnswerSpec {
  const char* key;
  int ok, fail;
  const char* okText;
  // A printf format that takes the fail code and then the received value.
  const char* failText;
};
constexpr AnswerSpec kOkAnswers[] = {
    {"OBD+SBR+BRP", CObd::kStopOk, CObd::kStopFail, "Broadcasting Stop OK.\n", "Broadcasting Stop Fail(%d):%s\n"},
    {"OBD+INF+PWR", CObd::kPowerOk, CObd::kPowerFail, "Power Setting OK.\n", "Power Setting Fail(%d):%s\n"},
    {"OBD+SBR+BMC", CObd::kItemsOk, CObd::kItemsFail, "Broadcasting OK.\n", "Broadcasting Fail(%d):%s\n"},
    {"OBD+SBR+BRT", CObd::kStartOk, CObd::kStartFail, "Broadcasting Start OK.\n",
     "Broadcasting Start Fail(%d):%s\n"},
};

}  // namespace

// Holds one broadcast line between parsing and applying, so that a line that proves too short or
// too long leaves the record untouched.
struct CObd::Parsed {
  bool valid[kItems];
  long long value[kItems];
};

CObd::CObd(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_OBD") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

CObd::~CObd() {
  Destroying();
  // The replay thread works on this object, so it has to be joined before the members go away.
  CloseOBDSimulationLog();
}

void CObd::Init() {
  // Set before the thread starts, which uses it as the poll timeout and so gets to its retry
  // timers about once a second on a silent line.
  m_period = 1000;
  StartThread();
}

void CObd::Exit() {
  StopThread();
  CloseOBDSimulationLog();
}

void CObd::SetLogDrv(const std::shared_ptr<CLog>& log) {
  m_logDrv = log;
  m_hasLogDrv = log != nullptr;
}

void CObd::PushToLog(const char* line) {
  // The OBD text log is the log driver's; it takes the lines once it is
  // part of the build.
  (void)line;
}

// The battery answer of step 4 sets 12 or 24 here, and step 6 looks up its low-voltage limit by
// this type, so the battery must be asked before the power rule is sent.
void CObd::SetVoltageType(int type) {
  m_voltageType = type;
  DrvDebug(0, "Set OBD System Voltage Type:%d\n", type);
}

// Clears the vehicle values only; the adapter's version lives in m_version and survives.
void CObd::DataClear() {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  m_record = OBD_DIS_INFO{};
}

void CObd::GetOBDDisplayInfo(OBD_DIS_INFO* out) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  // m_ready is 0 during the handshake and -1 once the adapter is given up; both give zeros.
  if (m_ready.load() > 0) {
    *out = m_record;
    std::memcpy(out->version, m_version, sizeof out->version);
    out->valid = 1;
  } else {
    *out = OBD_DIS_INFO{};
  }
}

// --- values -----------------------------------------------------------------------------

int CObd::CalcurateEco(int rpm, int speed) {
  if (speed < 0) return 0;
  // Standing still is judged by the idle limit alone: 900 rpm gives 1, 901 gives 2.
  if (speed == 0) return rpm <= kIdleModerateRpm ? 1 : 2;
  // At 60 km/h the first row is passed over and the 70 row decides: 1800 rpm gives 0, 2400 gives 1
  // and 2401 gives 2.
  for (const EcoRow& row : kEcoRows) {
    if (speed > row.topSpeed) continue;
    if (rpm <= row.economical) return 0;
    return rpm <= row.moderate ? 1 : 2;
  }
  return 2;
}

// 69 must be tested apart because it lies below the running limit: 0 and 349 give 0, while 69 and
// 350 give 1.
int CObd::CheckACCStatus(uint16_t rpm) { return rpm == kEngineStoppedRpm || rpm > 349 ? 1 : 0; }

// An empty text passes, and so does a lone minus sign for type 0, which is why ReadDecimal rules
// out both itself.
int CObd::ValidationCheck(int type, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    bool ok = type == 0 ? (*c >= '0' && *c <= '9') || (*c == '-' && c == text) : (*c >= 'A' && *c <= 'Z');
    if (!ok) {
      DrvDebug(-1, "ValidationCheck Error. Type:%d, Char:%c Str:%s\n", type, *c, text);
      return 0;
    }
  }
  return 1;
}

bool CObd::ReadDecimal(const char* text, long long min, long long max, long long* out) {
  // Eleven characters hold every 32-bit value, so strtoll cannot overflow.
  const size_t len = std::strlen(text);
  // The longest value, -2147483648, has eleven characters. The character check is needed because
  // strtoll alone would accept leading spaces, a plus sign and trailing letters.
  if (len == 0 || len > 11 || std::strcmp(text, "-") == 0 || ValidationCheck(0, text) == 0) return false;
  *out = std::strtoll(text, nullptr, 10);
  // The value is stored before the range test, so *out counts only when the result is true.
  return *out >= min && *out <= max;
}

const char* CObd::GetOBDCmd(int i) { return i >= 0 && i < kItems ? kItemSpecs[i].name : nullptr; }

void CObd::SetDriveInfoRpm(int rpm) {
  if (rpm < m_rpmLow) m_rpmLow = static_cast<uint16_t>(rpm);
  else if (rpm > m_rpmHigh) m_rpmHigh = static_cast<uint16_t>(rpm);
}

void CObd::SetDriveInfoSpeed(int speed) {
  if (speed < m_speedLow) m_speedLow = static_cast<uint8_t>(speed);
  else if (speed > m_speedHigh) m_speedHigh = static_cast<uint8_t>(speed);
}

void CObd::SetDriveInfoDistance(int km) { m_lastDistance = km; }

// --- parsing ----------------------------------------------------------------------------

int CObd::ParseOBDPacket(const char* line) {
  // A line needs an equals sign ahead of its CR LF; text after the first CR LF is not looked at.
  const char* end = std::strstr(line, "\r\n");
  const char* eq = std::strchr(line, '=');
  if (end == nullptr || eq == nullptr || eq > end) {
    DrvDebug(-1, "Unknown OBD Message 1:%s\n", line);
    return kUnknown;
  }
  // For example, OBD+SRR+BAT=12500 gives the key OBD+SRR+BAT and the value 12500.
  const std::string key(line, static_cast<size_t>(eq - line));
  const std::string value(eq + 1, static_cast<size_t>(end - eq - 1));

  for (const AnswerSpec& a : kOkAnswers) {
    if (key != a.key) continue;
    if (value == "OK") {
      DrvDebug(0, "%s", a.okText);
      return a.ok;
    }
    DrvDebug(-1, a.failText, a.fail, value.c_str());
    // Fail codes are odd and steps are even, so a refusal cannot match the step and the adapter
    // thread repeats that step's command.
    return a.fail;
  }
  if (key == "OBD+INF+VER") {
    DrvDebug(0, "OBD Version:%s\n", value.c_str());
    // Without a comma, find returns npos and substr takes the whole value.
    const std::string fw = value.substr(0, value.find(','));
    // Only a version of exactly four characters fits with its terminator. One of another length
    // leaves m_version as it was, but the handshake still moves on.
    if (fw.size() == sizeof m_version - 1) {
      {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        std::memcpy(m_version, fw.c_str(), sizeof m_version);
      }
      DrvDebug(0, "OBD FW Version:%s\n", fw.c_str());
    }
    return kVersion;
  }
  if (key == "OBD+SRR+BAT") {
    long long mV;
    // An unreadable voltage gives code 5, which does not match step 4, so the battery is asked for
    // again.
    if (!ReadDecimal(value.c_str(), 0, INT32_MAX, &mV)) {
      DrvDebug(-1, "OBD Battery Fail(%d):%s\n", kBatteryFail, value.c_str());
      return kBatteryFail;
    }
    SetBattery(static_cast<int>(mV));
    // 17999 mV still selects 12, and 18000 mV selects 24.
    SetVoltageType(mV < kHighVoltageMv ? 12 : 24);
    DrvDebug(0, "OBD Battery:%d(System Voltage Type:%d)\n", m_battery.load(), m_voltageType.load());
    return kBatteryOk;
  }
  if (key == "OBD+SBR+MES") return ParseBroadcast(value.c_str());
  DrvDebug(-1, "Unknown OBD Message 2:%s\n", line);
  return kUnknown;
}

// A false result marks this one item as missing: ParseBroadcast still counts it, and
// ApplyBroadcast keeps the earlier value of its field.
bool CObd::ParseItem(int item, const char* text, Parsed* out) {
  const ItemSpec& spec = kItemSpecs[item];
  long long v = 0;
  bool valid = false;
  if (std::strcmp(text, "*") == 0 || std::strcmp(text, "X") == 0) {
    valid = false;  // the vehicle does not give it
  } else if (spec.kind == kEngineSpeed && std::strcmp(text, "E") == 0) {
    v = kEngineStoppedRpm;
    valid = true;
  } else if (spec.kind == kNumber || spec.kind == kEngineSpeed) {
    valid = ReadDecimal(text, spec.min, spec.max, &v);
  } else if (spec.kind == kSwitch) {
    if (ValidationCheck(1, text) != 0 && (std::strcmp(text, "ON") == 0 || std::strcmp(text, "OFF") == 0)) {
      // The second letter tells the two words apart: N in ON gives 1, F in OFF gives 0.
      v = text[1] == 'N' ? 1 : 0;
      valid = true;
    }
  } else if (std::strlen(text) == 1 && std::strchr("PRNDS", text[0]) != nullptr) {
    // The gear is kept as its character code, so D travels as 68 and becomes a letter again in the
    // record.
    v = text[0];
    valid = true;
  }
  if (!valid) {
    DrvDebug(3, "OBD Message Invalid %s:%s\n", spec.name, text);
    return false;
  }
  if (spec.kind == kGear) {
    DrvDebug(4, "OBD Message GEP:%c\n", static_cast<char>(v));
  } else {
    DrvDebug(4, "OBD Message %s:%lld\n", spec.name, v);
  }
  out->valid[item] = true;
  out->value[item] = v;
  return true;
}

// Expects exactly kItems values separated by commas and applies them only once the count is right.
// The word ERROR in place of any of them drops the whole line.
int CObd::ParseBroadcast(const char* value) {
  Parsed p = {};
  const char* at = value;
  int found = 0;
  while (found < kItems) {
    const char* comma = std::strchr(at, ',');
    const size_t len = comma != nullptr ? static_cast<size_t>(comma - at) : std::strlen(at);
    const std::string item(at, len);
    if (item == "ERROR") {
      DrvDebug(-1, "OBD Message - error message. Invalid:%s\n", item.c_str());
      return kBroadcastError;
    }
    // An empty item ends the scan, so a leading comma or two commas in a row leave found short and
    // the line is refused.
    if (item.empty()) break;
    ParseItem(found, item.c_str(), &p);
    ++found;
    if (comma == nullptr) {
      // Moves to the terminator, so that the test for leftover text finds nothing after a complete
      // line.
      at += len;
      break;
    }
    at = comma + 1;
  }
  if (found < kItems) {
    DrvDebug(-1, "Broadcasting Message is underlow error(%d):%d/%d\n", kBroadcastError, found, kItems);
    return kBroadcastError;
  }
  // Leftover text means a twelfth item. After a trailing comma nothing is left over, so the
  // character before has to be checked; it exists because eleven items have been passed.
  if (*at != '\0' || at[-1] == ',') {
    DrvDebug(-1, "Broadcasting Message is overlow error(%d):%s\n", kBroadcastError, at);
    return kBroadcastError;
  }
  ApplyBroadcast(p);
  return kBroadcast;
}

// Items missing from a line keep the value of an earlier one. The lock is held for the whole
// update, so a reader does not get a mix of two lines.
void CObd::ApplyBroadcast(const Parsed& p) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  OBD_DIS_INFO& r = m_record;
  auto has = [&p](int i) { return p.valid[i]; };
  auto val = [&p](int i) { return p.value[i]; };
  if (has(kSPD)) {
    r.speed = static_cast<uint8_t>(val(kSPD));
    SetDriveInfoSpeed(r.speed);
  }
  if (has(kRPM)) {
    const auto rpm = static_cast<uint16_t>(val(kRPM));
    // Takes the raw value: the 0 stored for a stopped engine below would read as ignition off.
    m_acc = CheckACCStatus(rpm);
    if (rpm == kEngineStoppedRpm) {
      r.rpm = 0;
      if (m_rpmLow > 0) m_rpmLow = 0;
    } else {
      r.rpm = rpm;
      SetDriveInfoRpm(rpm);
    }
  }
  if (has(kBAT)) {
    r.battery = static_cast<uint16_t>(val(kBAT));
    m_battery = r.battery;
  }
  if (has(kTDK)) {
    r.distance = static_cast<int32_t>(val(kTDK));
    SetDriveInfoDistance(r.distance);
  }
  if (has(kACP)) r.accelerator = static_cast<uint8_t>(val(kACP));
  if (has(kFBK)) r.footBrake = static_cast<uint8_t>(val(kFBK));
  // Both lamps must be known, since the two bits are written together: right and left both on give
  // 1 | 2 = 3.
  if (has(kRLL) && has(kLLL)) r.lamps = static_cast<uint8_t>(val(kRLL) | (val(kLLL) << 1));
  if (has(kSWA)) r.steering = static_cast<int32_t>(val(kSWA));
  if (has(kGEP)) r.gear = static_cast<char>(val(kGEP));
  if (has(kSBK)) r.sideBrake = static_cast<uint8_t>(val(kSBK));
  // Worked out after both fields are stored, and only when this line carried both, so the class
  // does not pair a new speed with an old engine speed.
  if (has(kSPD) && has(kRPM)) r.eco = static_cast<uint8_t>(CalcurateEco(r.rpm, r.speed));
  DrvDebug(3, "%d km/h, %d RPM, %d km, %d mVolt, ACP=%d, FBK=%d, LAMP:%d, SWA:%d, GEAR:%c, SBK:%d, ECO:%d\n", r.speed,
           r.rpm, r.distance, r.battery, r.accelerator, r.footBrake, r.lamps, r.steering, r.gear != 0 ? r.gear : '-',
           r.sideBrake, r.eco);
}

// --- commands -----------------------------------------------------------------------------

int CObd::SendCmd(int fd, const char* text) {
  const size_t len = std::strlen(text);
  // A negative descriptor is reported as a failed send without calling write.
  ssize_t n = fd >= 0 ? ::write(fd, text, len) : -1;
  if (n <= 0) {
    DrvDebug(-1, "Send Fail(%d):%s\n", static_cast<int>(n), text);
    return 0;
  }
  DrvDebug(1, "Send OK(%d):%s\n", static_cast<int>(n), text);
  return 1;
}

// In these commands "<" carries a value to set and "?" asks for one; the answer comes back under
// the same key with "=".
int CObd::SendStop(int fd) { return SendCmd(fd, "OBD+SBR+BRP<0\r\n"); }
int CObd::SendStart(int fd) { return SendCmd(fd, "OBD+SBR+BRT<1000\r\n"); }
int CObd::SendVersion(int fd) { return SendCmd(fd, "OBD+INF+VER?\r\n"); }
int CObd::SendBattery(int fd) { return SendCmd(fd, "OBD+SRR+BAT?\r\n"); }

// The broadcast values come back without names, so the order built here, SPD,RPM,BAT and on to
// SBK, is what gives them their meaning.
int CObd::SendBroadcasting(int fd) {
  std::string text = "OBD+SBR+BMC<";
  for (int i = 0; i < kItems; ++i) text += std::string(i > 0 ? "," : "") + kItemSpecs[i].name;
  return SendCmd(fd, (text + "\r\n").c_str());
}

int CObd::SendPower(int fd, int enable, unsigned mV, unsigned seconds) {
  // The longest text has 39 characters: 16 up to the first number, ten digits for each number, a
  // comma and CR LF.
  char text[64];
  if (enable != 0) {
    std::snprintf(text, sizeof text, "OBD+INF+PWR<ENB,%u,%u\r\n", mV, seconds);
  } else {
    std::snprintf(text, sizeof text, "OBD+INF+PWR<DIS,*,*\r\n");
  }
  return SendCmd(fd, text);
}

// A step has the number of the code that acknowledges its command. The result of a send is not
// passed on; the timers in Thread repeat a command that got no answer.
void CObd::SendStepCmd(int fd, int step) {
  switch (step) {
    case 0: SendStop(fd); break;
    case 2: SendVersion(fd); break;
    case 4: SendBattery(fd); break;
    case 6: {
      // The adapter cuts the vehicle supply as the device's own low-voltage
      // and park-off rules would. Rounded, so 11.9 V is 11900 mV.
      const float volts = GetLowBatteryVoltageValue(m_voltageType.load());
      // The float nearest to 11.9 lies just below it, so cutting off would give 11899. A limit of
      // 0 or less is sent as 0.
      const unsigned mV = volts > 0 ? static_cast<unsigned>(std::lround(volts * 1000.0)) : 0;
      const int parkOffMs = GetParkOffTimeValue();
      // The setting is in milliseconds and the command in seconds: 3600000 is sent as 3600.
      SendPower(fd, 1, mV, parkOffMs > 0 ? static_cast<unsigned>(parkOffMs / 1000) : kNoPowerOffSeconds);
      break;
    }
    case 8: SendBroadcasting(fd); break;
    case 10: SendStart(fd); break;
    // Nothing to send here: the adapter now broadcasts without being asked.
    case 12: break;
    default: DrvDebug(-1, "OBD Step error(%d).\n", step); break;
  }
}

// --- the adapter thread ---------------------------------------------------------------------

void CObd::Banner(int level, const char* word) {
  DrvDebug(level, DRV_RED "%s" DRV_END "\n", kDashes);
  DrvDebug(level, DRV_RED " %s " DRV_END "\n", word);
  DrvDebug(level, DRV_RED "%s" DRV_END "\n", kDashes);
}

// The step only grows, from 0 to 12 in twos. m_connected becomes 1 with the first acknowledged
// stop, or -1 when no line has come after the retries.
void CObd::Thread() {
  DrvDebug(0, "start Thread\n");
  int fd = OpenSerialLine(kDevice, kAdapterLine);
  if (fd < 0) {
    DrvDebug(-1, "device open failed. (%s)\n", kDevice);
    m_run = 0;
    DrvDebug(2, "end Thread\n");
    return;
  }
  // Times are taken before the command they time goes out.
  uint64_t lastLine = Clock_GetSystemElapseMSEC();
  uint64_t lastRetry = lastLine;
  SendStepCmd(fd, 0);
  int step = 0;  // connected and ready start at 0 with the driver
  bool answered = false;
  int retries = 0;

  while (m_run.load() != 0) {
    // While disabled, neither reading nor the retry timers run, so no command goes out until the
    // loop ends.
    if (m_enable.load() == 0) {
      if (Sleep(m_period) == 0) break;
      continue;
    }
    struct pollfd p = {fd, POLLIN, 0};
    int r = ::poll(&p, 1, m_period);
    // A poll interrupted by a signal is no error; that pass just goes on to the timers.
    if ((r < 0 && errno != EINTR) || (r > 0 && (p.revents & POLLIN) == 0)) {
      DrvDebug(-1, "poller error.\n");
      if (Sleep(m_period) == 0) break;  // a line in error is not polled in a loop
    } else if (r > 0) {
      char line[kReadSize];
      ssize_t n = ::read(fd, line, sizeof line - 1);
      if (n < 0) {
        DrvDebug(-1, "gps data read failed.\n");
      } else if (n > 0) {
        line[n] = '\0';
        lastLine = Clock_GetSystemElapseMSEC();
        // Any line counts, even an unknown one: from here on the adapter can no longer be declared
        // missing.
        answered = true;
        if (m_hasLogDrv.load() && m_log.load() == 1) PushToLog(line);
        int code = ParseOBDPacket(line);
        if (code == step && step < kBroadcast) {
          if (step == 0) {
            // The stop has been acknowledged, so old values are dropped and ready stays 0 until a
            // complete broadcast line arrives.
            DataClear();
            m_connected = 1;
            m_ready = 0;
            Banner(1, "OBD Connect");
          }
          step += 2;
          SendStepCmd(fd, step);
        } else if (code == kBroadcast && step == kBroadcast) {
          // The banner appears once, as later broadcast lines find ready at 1.
          if (m_ready.load() != 1) {
            m_connected = 1;
            m_ready = 1;
            Banner(0, "OBD Ready");
          }
        } else {
          // A refusal, an unknown line or an answer out of turn repeats the current command. A
          // broadcast line that still arrives at step 0, for example, triggers another stop.
          SendStepCmd(fd, step);
        }
      }
    }
    const uint64_t now = Clock_GetSystemElapseMSEC();
    if (!answered && m_connected.load() == 0) {
      if (now - lastRetry >= kRetryMs) {
        lastRetry = now;
        // With the first stop at 0 s, the repeats follow at about 1 s and 2 s, and the adapter is
        // given up at about 3 s.
        if (retries < kStopRetries) {
          ++retries;
          DrvDebug(0, "----->>>>> OBD Not response. retry(%d)\n", retries);
          SendStepCmd(fd, 0);
        } else {
          DataClear();
          // With this no longer 0, timed retries end, but the loop keeps reading, so a line that
          // comes later still gets the handshake going.
          m_connected = -1;
          m_ready = -1;
          Banner(0, "NO OBD");
        }
      }
    } else if (m_connected.load() == 1 && step < kBroadcast && now - lastLine >= kSilenceMs) {
      DrvDebug(0, "----->>>>> OBD Not command response. retry\n");
      // Restarts the silence time, so that the next repeat is another two seconds away.
      lastLine = now;
      SendStepCmd(fd, step);
    }
  }
  // Ends the broadcast whatever step was reached, and must come before the line is closed.
  SendStepCmd(fd, 0);
  ::close(fd);
  DrvDebug(2, "end Thread\n");
}

// --- replay ------------------------------------------------------------------------------------

void* CObd::SimulationMain(void* self) {
  static_cast<CObd*>(self)->SimulationThread();
  return nullptr;
}

// m_simStarted stays set even when the replay ends by itself, so CloseOBDSimulationLog has to be
// called before a new replay can start.
int CObd::OpenOBDSimulationLog() {
  std::lock_guard<std::mutex> lock(m_simMutex);
  if (m_simStarted.load() || ::access(bb::board::Path(kSimulationLog).c_str(), F_OK) != 0) return 0;
  DrvDebug(0, "-------------------\n");
  DrvDebug(0, "Run Simulation Mode\n");
  DrvDebug(0, "-------------------\n");
  // Must be set before the thread exists, since its loop ends on reading 0.
  m_simRun = 1;
  int rc = pthread_create(&m_simThread, nullptr, &CObd::SimulationMain, this);
  if (rc != 0) {
    m_simRun = 0;
    DrvDebug(-1, "simulation thread - create error:%d(%s)\n", rc, std::strerror(rc));
    return 0;
  }
  m_simStarted = true;
  DrvDebug(0, "simulation thread - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(m_simThread));
  return 1;
}

int CObd::CloseOBDSimulationLog() {
  std::lock_guard<std::mutex> lock(m_simMutex);
  StopFlag(m_simRun);
  // The exchange lets one call per started replay reach the join; joining the same thread twice is
  // undefined.
  if (!m_simStarted.exchange(false)) return 0;
  pthread_join(m_simThread, nullptr);
  DrvDebug(2, "simulation thread - destroy\n");
  return 1;
}

void CObd::SimulationThread() {
  const std::string file = bb::board::Path(kSimulationLog);
  FILE* f = std::fopen(file.c_str(), "re");
  if (f == nullptr) {
    DrvDebug(-1, "Simulation File(%s) Open Error:%d(%s)\n", kSimulationLog, errno, std::strerror(errno));
    return;
  }
  DrvDebug(0, "Simulation File(%s) Open. Simulation Start.\n", kSimulationLog);
  m_enable = 0;  // the adapter thread leaves the line alone
  // A replay has no handshake, so both states are set here for GetOBDDisplayInfo to hand out the
  // record.
  m_connected = 1;
  m_ready = 1;
  bool replayed = false;  // a line of this pass through the file
  char line[kReadSize];
  while (m_simRun.load() != 0) {
    // The end of the file closes it and opens it afresh, so the replay repeats until it is stopped
    // or the file cannot be opened.
    if (std::fgets(line, sizeof line, f) == nullptr) {
      std::fclose(f);
      f = nullptr;
      // A file without a line to replay is read again a second later, not
      // in a loop.
      if (!replayed && SleepWhile(kReplayMs, m_simRun) == 0) break;
      replayed = false;
      f = std::fopen(file.c_str(), "re");
      if (f == nullptr) {
        DrvDebug(-1, "Simulation File(%s) Re-Open Error:%d(%s)\n", kSimulationLog, errno, std::strerror(errno));
        break;
      }
      DrvDebug(0, "Simulation File(%s) Re-Open. Simulation Start.\n", kSimulationLog);
      continue;
    }
    // A bare CR LF is passed over without the one-second wait and does not count as replayed.
    if (std::strlen(line) < 3) continue;
    // fgets keeps the line end, which the parser needs: a recorded line without CR LF gives
    // kUnknown.
    DrvDebug(0, "OBD Simulation step:%d\n", ParseOBDPacket(line));
    replayed = true;
    if (SleepWhile(kReplayMs, m_simRun) == 0) break;
  }
  // f is null when opening the file again failed.
  if (f != nullptr) std::fclose(f);
  DrvDebug(2, "end ongps debug Thread\n");
}
