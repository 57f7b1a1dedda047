// The log switch files at the first recording start of a run (and the
// second start, which reads nothing), systemlog.txt taking standard output
// and the console getting it back, the end of the text logs, and the debug
// switches written back to the card.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "drivers/log.h"
#include "options_fixture.h"
#include "support/text.h"
#include "timer/timer.h"

namespace options_test {
namespace {

using Calls = std::vector<std::string>;
APP_STATE& St() { return *AppGetState(); }
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }

using LogOptions = OptionsTest;

TEST_F(LogOptions, BootlogTxtOpensTheBootLogAtTheFirstCheckOnly) {
  Write("bootlog.txt");
  Info().bootCountOn = 1;
  EXPECT_EQ(AppLogOptionCheck(), 0);
  EXPECT_EQ(St().bootLogOn, 1);
  EXPECT_EQ(AppDevices().bootLogReady(), 1);
  EXPECT_EQ(Info().bootCount, 0) << "counted before the power-on record";
  std::string image = bbtest::ReadFile(Host("boot.log"));
  EXPECT_EQ(image.substr(0, 4), "0001");
  EXPECT_EQ(image.substr(72, 4), "BOOT");

  EXPECT_EQ(AppLogOptionCheck(), 1);
  EXPECT_TRUE(log_->Has("AppLogOptionCheck skip. already checked.\n"));
  EXPECT_EQ(bbtest::ReadFile(Host("boot.log")).substr(0, 4), "0001") << "one BOOT per run";

  AppStateResetRun();  // the next run reads the files again
  EXPECT_EQ(AppLogOptionCheck(), 0);
  EXPECT_EQ(Info().bootCount, 1);
}

TEST_F(LogOptions, TheTextLogsOpenAtTheFirstCheckAndAgainAfterEachStop) {
  for (const char* f : {"gpslog.txt", "co2log.txt", "voltagelog.txt", "templog.txt", "gsensorlog.txt",
                        "autowakeup.txt", "radar_debug.txt"}) {
    Write(f);
  }
  EXPECT_EQ(AppLogOptionCheck(), 0);
  const Calls feeds = {"gpsSetLog 1", "gpsSetCo2Log 1", "gsensorSetLog 1"};
  EXPECT_EQ(TakeCalls(), feeds);
  EXPECT_EQ(St().gpsLogOn + St().co2LogOn + St().voltageLogOn + St().tempLogOn + St().gsensorLogOn, 5);
  EXPECT_EQ(St().autoWakeup + St().radarDebug, 2);
  EXPECT_EQ(logDrv_->IsGpsEnable() + logDrv_->IsCO2Enable() + logDrv_->IsVoltageEnable() +
                logDrv_->IsTemperatureEnable() + logDrv_->IsGSensorEnable(),
            5);
  EXPECT_EQ(logDrv_->IsEnable(), 1) << "the voltage and temperature lines are sampled";
  EXPECT_EQ(AppDevices().bootLogReady(), 0) << "no bootlog.txt";

  // The recorder stopped: the logs close; the next start opens them again
  // without reading the card.
  AppLogOptionClose(0, 0);
  EXPECT_EQ(TakeCalls(), (Calls{"gpsSetLog 0", "gsensorSetLog 0"}));
  EXPECT_EQ(logDrv_->IsLogEnable(), 0);
  EXPECT_EQ(logDrv_->IsEnable(), 0);
  EXPECT_TRUE(bbtest::Has(bbtest::ReadFile(Host("gpslog.txt")), "End"));
  Fresh();  // a card without the files
  St().gpsLogOn = St().gsensorLogOn = 1;
  St().logOptionChecked = 1;
  EXPECT_EQ(AppLogOptionCheck(), 1);
  EXPECT_EQ(TakeCalls(), (Calls{"gpsSetLog 1", "gsensorSetLog 1"}));
  EXPECT_EQ(logDrv_->IsGpsEnable() + logDrv_->IsGSensorEnable(), 2);

  // The sleep test switches outlive the run, until the files are read again.
  St().autoWakeup = 1;
  AppStateResetRun();
  EXPECT_EQ(St().autoWakeup, 1);
  EXPECT_EQ(AppLogOptionCheck(), 0);
  EXPECT_EQ(St().autoWakeup, 0);
}

// Standard output as it was, whatever the test did with it.
class StdoutKept {
 public:
  StdoutKept() : saved_(::dup(STDOUT_FILENO)) {}
  ~StdoutKept() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

TEST_F(LogOptions, SystemlogTxtTakesStandardOutputUntilTheLogsClose) {
  StdoutKept kept;
  Write("/dev/console", "");
  Write("systemlog.txt", "before\n");
  ASSERT_EQ(AppLogOptionCheck(), 0);
  Say("in the system log\n");
  AppLogOptionClose(1, 1);  // the quick power-off keeps it
  Say("still there\n");
  AppLogOptionClose(0, 0);
  Say("on the console\n");
  EXPECT_EQ(bbtest::ReadFile(Host("systemlog.txt")), "before\nin the system log\nstill there\n");
  EXPECT_EQ(bbtest::ReadFile(Host("/dev/console")), "on the console\n");
}

TEST_F(LogOptions, ClosingWithTheTestsStopsTheEventAndTouchTimersOnly) {
  for (int t : {APP_TIMER_ID_AUTO_EVENT, APP_TIMER_ID_RANDOM_EVENT, APP_TIMER_ID_AUTO_TOUCH, APP_TIMER_ID_AUTO_RESET}) {
    StartTimer(t, 1000);
  }
  AppLogOptionClose(0, 0);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_AUTO_EVENT), 1);
  AppLogOptionClose(1, 0);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_AUTO_EVENT) + IsTimerStart(APP_TIMER_ID_RANDOM_EVENT) +
                IsTimerStart(APP_TIMER_ID_AUTO_TOUCH),
            0);
  EXPECT_EQ(IsTimerStart(APP_TIMER_ID_AUTO_RESET), 1);
}

TEST_F(LogOptions, TheDebugSwitchesGoBackToTheCardAsFiles) {
  const char* const kSwitchFiles[] = {"debug.txt", "bootlog.txt", "qvbootcount.txt", "autoevent.txt",
                                      "templog.txt", "gpslog.txt", "voltagelog.txt", "lcdon.txt",
                                      "isp_debug.txt", "tempon.txt"};
  // enable 0: every switch file goes, whatever the other bytes say.
  for (const char* f : kSwitchFiles) Write(f, "x");
  DEBUG_MODE& d = Info().debugMode;
  d = DEBUG_MODE{};
  d.bootlog = d.bootcount = d.autoevent = d.tempon = d.ispdebug = d.lcdon = d.voltlog = d.gpslog = 1;
  d.autoduration = 30;
  AppDebugSet();
  for (const char* f : kSwitchFiles) EXPECT_FALSE(Has(f)) << f;
  EXPECT_EQ(Info().debugMode.autoduration, 0) << "the record is cleared";

  // Every switch: made, the clears empty their log and keep it on.
  Fresh();
  Write("templog.txt", "old lines");
  Write("gpslog.txt", "old lines");
  Write("boot.log", "records");
  d = DEBUG_MODE{};
  d.enable = d.bootlog = d.bootcount = d.bootclear = d.autoevent = d.tempon = d.ispdebug = d.lcdon = 1;
  d.templog = d.tempclear = d.voltlog = d.gpsclear = 1;  // gpslog 0
  d.autoduration = 37;
  AppDebugSet();
  for (const char* f : {"debug.txt", "bootlog.txt", "qvbootcount.txt", "lcdon.txt", "isp_debug.txt", "tempon.txt",
                        "voltagelog.txt"}) {
    EXPECT_TRUE(Has(f)) << f;
  }
  EXPECT_EQ(bbtest::ReadFile(Host("autoevent.txt")), "37");
  EXPECT_EQ(bbtest::ReadFile(Host("templog.txt")), "") << "cleared, still on";
  EXPECT_FALSE(Has("gpslog.txt")) << "gpslog 0 switches it off, its clear notwithstanding";
  EXPECT_FALSE(Has("boot.log"));
}

TEST_F(LogOptions, TouchFileSaysWhetherItMadeTheFile) {
  EXPECT_EQ(AppTouchFile("/mnt/mmc/CONFIG/new.txt"), 0);
  EXPECT_EQ(AppTouchFile("/mnt/mmc/CONFIG/new.txt"), 1);
  EXPECT_EQ(AppTouchFile("/mnt/mmc/CONFIG/no/such/folder.txt"), -1);
  EXPECT_TRUE(log_->Has("AppTouchFile. /mnt/mmc/CONFIG/no/such/folder.txt file open error:2(No such file or directory)\n"));
}

}  // namespace
}  // namespace options_test
