/*
 * Runs the option files against a simulated board with some real drivers, while other device calls
 * are replaced by lambdas that append text to one shared list. SetUp installs the board, drivers
 * and hooks, then ends in Fresh, which Run calls again before each table row so that rows do not
 * see each other's files, timers or messages. Run writes the row's files, runs the start check,
 * compares the noted calls and lets the row look at the state. Only then does Periods move the
 * manual clock, because measuring lets timers expire and takes their messages off the queue.
 */
#include "options_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/power/app_power.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/alsa_mixer.h"
#include "drivers/device_drv.h"
#include "drivers/led.h"
#include "drivers/log.h"
#include "drivers/rtc.h"
#include "drivers/speaker.h"
#include "drivers/temp_rules.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "settings/settings.h"
#include "timer/timer.h"
#include "timer/timer_testing.h"

namespace options_test {

namespace fs = std::filesystem;

namespace {

// Kept at file level because the noting lambdas capture nothing. It outlives a single test, so
// Fresh empties it through TakeCalls.
std::vector<std::string> g_calls;

void Note(const std::string& call) { g_calls.push_back(call); }
std::string N(int v) { return std::to_string(v); }

// Replaces only the members assigned here. Whatever else the caller's table holds stays, which is
// why SetUp passes in a copy of the current devices.
void NoteTheRest(APP_DEVICES& d) {
  d.batterySetLowVoltageEvent = [](int on) {
    Note("lowVoltageEvent " + N(on));
    return true;
  };
  d.tempSetEvent = [](int on) {
    Note("tempEvent " + N(on));
    return true;
  };
  d.tempSetOperation = [](const TEMP_INFO& t) {
    Note("tempSetOperation " + N(t.powerOn) + " " + N(t.powerOff) + " " + N(t.lcdOn) + " " + N(t.lcdOff) + " " +
         N(t.clockDown) + " " + N(t.clockUp));
    return true;
  };
  d.rearCamEnable = [] {
    Note("rearCamEnable");
    return true;
  };
  d.lcdSetBrightness = [](int v) {
    Note("lcdSetBrightness " + N(v));
    return true;
  };
  d.gpsSetLog = [](int on) {
    Note("gpsSetLog " + N(on));
    return true;
  };
  d.gpsSetCo2Log = [](int on) {
    Note("gpsSetCo2Log " + N(on));
    return true;
  };
  d.gsensorSetLog = [](int on) {
    Note("gsensorSetLog " + N(on));
    return true;
  };
  d.gpsOpenSimulationLog = [] {
    Note("gpsOpenSimulationLog");
    return true;
  };
  d.gpsSetAlwaysPowerOn = [](int on) {
    Note("gpsSetAlwaysPowerOn " + N(on));
    return true;
  };
  d.audioResourceTest = [](int v) {
    Note("audioResourceTest " + N(v));
    return true;
  };
  // Answers 1 without a note, so polling the card adds nothing to a row's expected calls.
  d.sdReady = [](int) { return 1; };
}

void Drain(int queue) {
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, queue) > 0) {
  }
}

}  // namespace

void OptionsTest::SetUp() {
  AppTest::SetUp();
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  board_ = std::make_unique<bb::sim::Board>(bb::board::Root());
  if (!bb::board::IsMounted("/mnt/mmc")) {
    // A failed ASSERT returns from SetUp here, before any driver has been put in its slot.
    ASSERT_EQ(board_->MountCard(), 0);
  }
  SetAlsaMixerClose();
  speaker_ = std::make_shared<CSpeaker>(13, "Speaker Driver");
  speakerDrv.Set(speaker_);
  led_ = std::make_shared<CLed>(5, "Led Driver");
  led_->Enable();
  led_->Begin();
  ledDrv.Set(led_);
  logDrv_ = std::make_shared<CLog>(20, "Log Driver", LOG_SOURCES{});
  logDrv.Set(logDrv_);
  rtc_ = std::make_shared<CRtc>(10, "RTC Driver");
  rtcDrv.Set(rtc_);
  APP_DEVICES d = AppDevices();
  NoteTheRest(d);
  AppSetDevices(d);
  AppPowerSetWait([](int) {});
  // A fixed number makes random periods predictable: a range of 10 to 50 s gives 10 + 7 % 40 = 17
  // s.
  AppOptionSetRandom([]() -> unsigned { return 7; });
  // Has to come after speaker_ is made, since Fresh sets its volume.
  Fresh();
}

void OptionsTest::TearDown() {
  AppOptionSetRandom(nullptr);
  AppPowerSetWait(nullptr);
  ::unsetenv("TSLIB_CALIBFILE");
  speakerDrv.Clear();
  ledDrv.Clear();
  logDrv.Clear();
  rtcDrv.Clear();
  logDrv_.reset();
  SetAlsaMixerClose();
  Drain(2000);
  AppTest::TearDown();
}

void OptionsTest::Fresh() {
  if (!bb::board::IsMounted("/mnt/mmc")) {  // after a reboot
    ASSERT_EQ(board_->MountCard(), 0);
  }
  KillAllTimer();
  SystemMessageClear(0);
  Sent();
  Drain(2000);
  AppStateResetRun();
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  info->recordMode = 0;
  info->recordStatus = 0;
  info->debugMode = DEBUG_MODE{};
  for (const char* f : {"CONFIG", "isp_config", "delete_list.txt", "open.txt", "wifion.txt", "wifipwron.txt",
                        "gmt.txt"}) {
    // remove_all accepts a path that does not exist, and takes CONFIG away with its contents. The
    // empty folder is made again below.
    fs::remove_all(board_->CardPath(f));
  }
  fs::create_directories(board_->CardPath("CONFIG"));
  fs::remove_all(Host("/mnt/userdata/pointercal"));
  fs::remove_all(Host("/mnt/userdata/config.bin"));
  speaker_->SetVolume(50);
  ClearSettingUpdate();
  // Emptied at the end, so that calls and log lines caused by the reset steps above do not count
  // towards the next row.
  TakeCalls();
  log_->Clear();
}

void OptionsTest::Run(const std::vector<OptionCase>& cases, std::vector<std::string>* covered) {
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // Set after Fresh, which puts the mode back to 0.
    GetBlackBoxAppInfo()->recordMode = c.recordMode;
    for (const auto& [where, text] : c.files) {
      Write(where, text);
      // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
      // "/mnt/mmc/open.txt" gives "open.txt".
      if (covered != nullptr) covered->push_back(where.substr(where.rfind('/') + 1));
    }
    EXPECT_EQ(AppStartOptionCheck(), 1);
    std::vector<std::string> calls = TakeCalls();
    calls.erase(std::remove(calls.begin(), calls.end(), "gpsOpenSimulationLog"), calls.end());
    EXPECT_EQ(calls, c.calls);
    if (c.check) c.check();
    // At least 400 s are watched, so a timer the row does not name also shows up. A longer
    // expected period widens this: 600000 gives 601000.
    uint64_t horizon = 400000;
    for (const auto& [id, ms] : c.periods) horizon = std::max<uint64_t>(horizon, ms + 1000);
    EXPECT_EQ(Periods(horizon), c.periods);
  }
}

// Card paths go to the card itself, mounted or not.
std::string OptionsTest::Host(const std::string& where) const {
  static const std::string kCard = "/mnt/mmc/";
  // A bare name such as "autoevent.txt" lands in the card's CONFIG folder.
  if (where[0] != '/') return board_->CardPath("CONFIG/" + where);
  if (where.compare(0, kCard.size(), kCard) == 0) return board_->CardPath(where.substr(kCard.size()));
  return bb::board::Path(where);
}

void OptionsTest::Write(const std::string& where, const std::string& text) {
  fs::create_directories(fs::path(Host(where)).parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // code under test reads it.
  std::ofstream(Host(where), std::ios::binary) << text;
}

void OptionsTest::MakeFolder(const std::string& where) { fs::create_directories(Host(where)); }

bool OptionsTest::Has(const std::string& where) const {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as present.
  return fs::symlink_status(Host(where), ec).type() != fs::file_type::not_found;
}

std::vector<std::string> OptionsTest::TakeCalls() {
  std::vector<std::string> out;
  out.swap(g_calls);
  return out;
}

std::map<int, uint64_t> OptionsTest::Periods(uint64_t horizonMs) {
  std::map<int, uint64_t> first;
  const uint64_t start = clock_->NowMs();
  // The clock jumps from expiry to expiry, and the first one past the horizon ends the loop. The
  // clock is left where it stopped.
  while (clock_->AdvanceToNextExpiry() && clock_->NowMs() - start <= horizonMs) {
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, APP_MSG_TYPE_UI) > 0) {
      // Only the first expiry counts: a 3000 ms timer comes back at 6000 and 9000, which must not
      // replace its period.
      if (m.id == APP_MSG_ID_UI_TIMER && first.count(m.param1) == 0) first[m.param1] = clock_->NowMs() - start;
      // The receiver owns the payload, so it is freed for other messages as well as the timers'.
      bbMemFree(m.payload);
    }
  }
  return first;
}

std::vector<IPC_MESSAGE> OptionsTest::Received(int queue) {
  std::vector<IPC_MESSAGE> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, queue) > 0) out.push_back(m);
  return out;
}

std::string OptionsTest::Lineout() const { return board_->Mixer()["lineout volume"]; }

}  // namespace options_test
