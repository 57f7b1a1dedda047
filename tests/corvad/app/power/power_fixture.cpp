/*
 * Swaps the device table and the wait hook for the length of a test, so that power code runs
 * against answers held in one Fake and leaves a record of what it did. The table's lambdas capture
 * nothing and reach that state through the globals below: commands append a line to calls, while
 * queries return a field or the next queued value. SetUp resets the globals before it installs the
 * hooks, and TearDown removes the hooks before the base fixture goes.
 */
#include "power_fixture.h"

#include <algorithm>
#include <cstdio>

#include "app/power/app_power.h"
#include "app/shell/app_debug.h"
#include "timer/timer.h"

namespace power_test {

namespace {

Fake g_fake;
std::vector<int> g_waits;
// Borrowed from clock_, not owned. The wait hook dereferences it unchecked, so the hook must be
// gone before this is cleared.
bb::timer::testing::ManualClock* g_clock = nullptr;

// Callers pass as many ints as fmt has %d; snprintf ignores the surplus zeros. Text past 95
// characters is cut.
void Note(const char* fmt, int a = 0, int b = 0, int c = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  g_fake.calls.emplace_back(buf);
}

// Keeps the last value in place: {1, 0} answers 1, 0, 0 and so on. An empty queue answers with the
// fallback.
int Next(std::deque<int>& q, int empty) {
  if (q.empty()) return empty;
  int v = q.front();
  if (q.size() > 1) q.pop_front();
  return v;
}

APP_DEVICES FakeTable() {
  // Entries not replaced below keep their default behaviour.
  APP_DEVICES d = AppDefaultDevices();
  d.sdReady = [](int) { return g_fake.sdReady; };
  d.bootLogPush = [](int final, int type, int code) {
    Note("bootLogPush %d %d %d", final, type, code);
    return true;
  };
  d.ledSetStatusMode = [](int mode) {
    Note("ledSetStatusMode %d", mode);
    return true;
  };
  d.lcdIsTurnOff = [] { return g_fake.lcdOff; };
  d.lcdTurnOn = [] {
    Note("lcdTurnOn");
    g_fake.lcdOff = false;
    return true;
  };
  d.lcdTurnOff = [] {
    Note("lcdTurnOff");
    g_fake.lcdOff = true;
    return true;
  };
  d.lcdInit = [] {
    Note("lcdInit");
    return true;
  };
  d.batteryEnable = [] {
    Note("batteryEnable");
    return true;
  };
  d.batteryDisable = [] {
    Note("batteryDisable");
    return true;
  };
  d.batteryAcc = [] { return g_fake.acc; };
  d.batterySetAcc = [](int acc) {
    Note("batterySetAcc %d", acc);
    g_fake.acc = acc;
    return true;
  };
  d.batteryHwAcc = [] { return Next(g_fake.hwAcc, 0); };
  d.batteryHwDcInit = [] { return g_fake.hwDc; };
  d.batteryDcRaw = [] { return g_fake.dcRaw; };
  d.batteryVoltage = [] { return g_fake.voltage; };
  d.batteryVoltageType = [] { return g_fake.voltageType; };
  d.batteryParkKey = [] { return g_fake.parkKey; };
  d.batterySetLowVoltageEvent = [](int on) {
    Note("batterySetLowVoltageEvent %d", on);
    return true;
  };
  d.temperature = [] { return g_fake.temperature; };
  d.tempSetEvent = [](int on) {
    Note("tempSetEvent %d", on);
    return true;
  };
  d.gsensorDisable = [] {
    Note("gsensorDisable");
    return true;
  };
  d.gsensorSleep = [] {
    Note("gsensorSleep");
    return true;
  };
  d.gsensorWakeup = [] { return Next(g_fake.impact, 0); };
  d.rtcReadChip = [](struct tm* t) {
    // Takes precedence over chipOk and is worked out anew on each read, so repeated wake-ups keep
    // seeing the same lead.
    if (g_fake.chipAheadS >= 0) {
      time_t s = Clock_GetSystemTime() + g_fake.chipAheadS;
      localtime_r(&s, t);
      return true;
    }
    if (g_fake.chipOk) *t = g_fake.chip;
    return g_fake.chipOk;
  };
  d.rtcSetSystemTime = [](struct tm* t, int writeChip) {
    Note("rtcSetSystemTime %d %d", t->tm_year + 1900, writeChip);
    // mktime normalises the struct it is given, so it works on a copy and the caller's stays as it
    // was.
    std::tm copy = *t;
    Clock_SetSystemTime(std::mktime(&copy));
    return 1;
  };
  d.ledSetSecurityMode = [](int mode) {
    Note("ledSetSecurityMode %d", mode);
    return true;
  };
  d.gpsPower = [](bool on, int mode, int cold) {
    Note("gpsPower %d %d %d", on ? 1 : 0, mode, cold);
    return true;
  };
  d.rearCamPower = [](bool on) {
    Note("rearCamPower %d", on ? 1 : 0);
    return true;
  };
  d.audioAutoMute = [](int on) {
    Note("audioAutoMute %d", on);
    return on;
  };
  d.sdWriteProtectCheck = [](int) { return g_fake.writeProtect; };
  // The prompt player: each prompt the gate let through is a log line, so
  // tests see it among the road's own lines.
  d.speakerVolume = [] { return 3; };
  d.audioPlay = [](int id1, int, int, int, bool) {
    AppDebug(-1, "%s\n", PromptLine(id1).c_str());
    return 1;
  };
  return d;
}

}  // namespace

std::string PromptLine(int id) { return "prompt played: " + std::to_string(id) + ";"; }

bool Fake::Saw(const std::string& call) const { return Count(call) > 0; }

size_t Fake::Count(const std::string& call) const {
  // Compares whole lines, arguments included: "gpsPower 0" does not count "gpsPower 0 3 0".
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

Fake& PowerTest::F() { return g_fake; }
std::vector<int>& PowerTest::Waits() { return g_waits; }

void PowerTest::SetUp() {
  AppTest::SetUp();
  g_fake = Fake{};
  g_waits.clear();
  saved_ = AppSetDevices(FakeTable());
  // The road's waits pass on the manual clock, at once.
  g_clock = clock_.get();
  AppPowerSetWait([](int ms) {
    g_waits.push_back(ms);
    g_clock->Advance(static_cast<uint64_t>(ms));
  });
}

void PowerTest::TearDown() {
  AppPowerSetWait(nullptr);
  g_clock = nullptr;
  AppSetDevices(saved_);
  AppTest::TearDown();
}

bool PowerTest::InOrder(const std::vector<std::string>& parts) const {
  std::string text = log_->Text();
  size_t at = 0;
  for (const std::string& p : parts) {
    size_t found = text.find(p, at);
    if (found == std::string::npos) return false;
    // Resumes after the match, so parts cannot overlap and a part listed twice must be logged
    // twice.
    at = found + p.size();
  }
  return true;
}

}  // namespace power_test
