// The GPS receiver's states and the clock from GPS.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "device_fakes.h"
#include "drivers/gps_nmea.h"
#include "mem/bb_mem.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

using app_test::MarkRecording;
using events_test::DeviceTest;

constexpr int kDrive = 0;
constexpr int kPark = 1;

class GpsEventsTest : public DeviceTest {};

// Prompt 22 needs drive mode, both record statuses at 1 and gpsFixAnnounced at 0. A parked fix
// sets the flag silently, but a fix while stopped leaves it at 0, so a later one can still be
// announced. A disconnect clears the flag in both modes, with prompt 23 only in drive; switching
// the receiver off keeps the flag.
TEST_F(GpsEventsTest, TheReceiversStatesSetTheStatusTheLightAndTheFixPromptOncePerDrive) {
  struct Case {
    const char* what;
    int id;
    int mode;
    bool recording;
    int recorderStatus;  // CORREX_INFO's
    int announcedBefore;
    int status;
    std::vector<int> prompts;
    int announcedAfter;
  };
  const std::vector<Case> cases = {
      {"connect", APP_MSG_ID_UI_GPS_CONNECT, kDrive, true, 1, 1, 1, {}, 1},
      {"disconnect in drive", APP_MSG_ID_UI_GPS_DISCONNECT, kDrive, true, 1, 1, 0, {23}, 0},
      {"disconnect in park", APP_MSG_ID_UI_GPS_DISCONNECT, kPark, true, 1, 1, 0, {}, 0},
      {"receiver off", APP_MSG_ID_UI_GPS_POWEROFF, kDrive, true, 1, 1, 0, {}, 1},
      {"fix while driving", APP_MSG_ID_UI_GPS_RECEIVE_OK, kDrive, true, 1, 0, 2, {22}, 1},
      {"fix again", APP_MSG_ID_UI_GPS_RECEIVE_OK, kDrive, true, 1, 1, 2, {}, 1},
      {"fix while parked", APP_MSG_ID_UI_GPS_RECEIVE_OK, kPark, true, 1, 0, 2, {}, 1},
      {"fix while stopped", APP_MSG_ID_UI_GPS_RECEIVE_OK, kDrive, false, 1, 0, 2, {}, 0},
      {"fix before the recorder records", APP_MSG_ID_UI_GPS_RECEIVE_OK, kDrive, true, 0, 0, 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    F().latitude = 36.5f;
    F().longitude = 127.25f;
    F().speed = 61.0f;
    CORVAD_INFO* info = GetBlackBoxAppInfo();
    info->recordMode = c.mode;
    info->recordStatus = c.recording ? 1 : 0;
    AppGetRecordInfo()->recordStatus = c.recorderStatus;
    AppGetState()->gpsFixAnnounced = c.announcedBefore;
    EXPECT_EQ(Dispatch(c.id), 0);
    EXPECT_EQ(info->gpsStatus, c.status);
    EXPECT_EQ(F().gpsLed, std::vector<int>{c.status});
    EXPECT_EQ(PromptIds(), c.prompts);
    EXPECT_EQ(AppGetState()->gpsFixAnnounced, c.announcedAfter);
    // The position is expected after each kind of message, the disconnect and the power-off
    // included, not just after a fix.
    EXPECT_EQ(info->gpsLatitude, 36.5f);
    EXPECT_EQ(info->gpsLongitude, 127.25f);
    EXPECT_EQ(info->gpsSpeed, 61.0f);
  }
}

// ---- the clock from GPS ----

GPS_GPRMC Rmc(int year, int month, int day, int hour, int minute, int second) {
  GPS_GPRMC r;
  // Clears the fields that are not set below, since the whole record is later copied byte by byte
  // into a message block.
  std::memset(&r, 0, sizeof r);
  r.valid = 1;
  // The record holds two digits of the year: 2025 goes in as 25, 2099 as 99.
  r.year = static_cast<uint8_t>(year % 100);
  r.month = static_cast<uint8_t>(month);
  r.day = static_cast<uint8_t>(day);
  r.hour = static_cast<uint8_t>(hour);
  r.minute = static_cast<uint8_t>(minute);
  r.second = static_cast<uint8_t>(second);
  return r;
}

std::tm Tm(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so June 2025 is stored as 125 and 5.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::string Text(const std::tm& t) {
  // A four-digit year gives 19 characters plus the terminator. The format is that of
  // SyncCase::set, so the two compare as strings.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d-%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// The zone the process runs in, for one block.
class ProcessZone {
 public:
  explicit ProcessZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied, because the later setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Runs on an early return from a failed ASSERT too, so the zone does not leak into later tests.
  // A variable that was unset before is unset again rather than left empty.
  ~ProcessZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct SyncCase {
  const char* what;
  GPS_GPRMC rmc;
  bool driver;         // the GPS driver is there
  std::tm driverTime;  // its own time
  int option;          // GPS time sync setting
  int syncedBefore;
  std::string set;     // the local time handed to the clock, "" for none
  // A part of the line is enough; the second row, for one, leaves out its beginning.
  const char* line;    // a line of the log
};

// The settings' zone is +09:00.
std::vector<SyncCase> SyncCases() {
  // The later of the two UTC times wins and nine hours are added: 03:04:05 against the driver's
  // 03:04:06 gives 12:04:06 local. Without a driver the sentence counts alone, and 20:00 on 31
  // December 2024 becomes 05:00 on 1 January 2025. A sentence of 2019 is refused only when no
  // newer driver time replaces it.
  return {
      {"the driver's time is the newer", Rmc(2025, 6, 15, 3, 4, 5), true, Tm(2025, 6, 15, 3, 4, 6), 1, 0,
       "2025/06/15-12:04:06", "GPS Time. Old:2025/06/15-03:04:05 -> New:2025/06/15-03:04:06"},
      {"an RMC of 2019 on a driver clock of 2025", Rmc(2019, 3, 1, 0, 0, 0), true, Tm(2025, 1, 2, 10, 0, 0), 1, 0,
       "2025/01/02-19:00:00", "Old:2019/03/01-00:00:00 -> New:2025/01/02-10:00:00"},
      {"no driver time: the sentence, into the next year", Rmc(2024, 12, 31, 20, 0, 0), false, {}, 1, 0,
       "2025/01/01-05:00:00", "GPS Time Update. GMT:2024/12/31-20:00:00 -> LocalTime:2025/01/01-05:00:00"},
      {"after 2030", Rmc(2031, 5, 5, 1, 2, 3), false, {}, 1, 0, "2031/05/05-10:02:03", "GPS Time Update."},
      {"before 2020", Rmc(2019, 6, 1, 0, 0, 0), false, {}, 1, 0, "", "Year(2019) is out of range(2020~2099)"},
      {"the option off", Rmc(2025, 6, 15, 3, 4, 5), true, Tm(2025, 6, 15, 3, 4, 5), 0, 0, "",
       "GPS Time Sync is cancel because option is disable.(0)"},
      {"a second message", Rmc(2025, 6, 15, 3, 4, 5), true, Tm(2025, 6, 15, 3, 4, 5), 1, 1, "",
       "Already GPS time is synched."},
  };
}

class GpsClockTest : public DeviceTest {
 protected:
  // The clock that results does not depend on the zone the process runs in:
  // the same local time under UTC, Tokyo's and Berlin's rules (summer time
  // in June).
  void CheckInEveryZone(const std::vector<SyncCase>& cases) {
    // In a POSIX TZ string the offset is what must be added to reach UTC, so JST-9 is nine hours
    // ahead. A conversion that leaned on the process zone would give different results in the
    // three passes.
    for (const char* tz : {"UTC0", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
      ProcessZone zone(tz);
      for (const SyncCase& c : cases) {
        SCOPED_TRACE(std::string(tz) + ": " + c.what);
        Fresh();
        // Fresh resets the settings, so the option has to be saved after it, for each row.
        ASSERT_EQ(SaveSettingValue(129, c.option), 0);
        F().gps = c.driver;
        F().gpsTime = c.driverTime;
        F().latitude = 36.0f;
        AppGetState()->gpsTimeSynced = c.syncedBefore;
        void* block = bbMemAlloc(sizeof(GPS_GPRMC));
        std::memcpy(block, &c.rmc, sizeof c.rmc);
        EXPECT_EQ(Dispatch(APP_MSG_ID_UI_GPS_TIME_SYNC, 0, sizeof(GPS_GPRMC), block), 0);

        // The flag ends at 1 even where no clock is set: a refused year or a disabled option also
        // uses up the one synchronisation.
        EXPECT_EQ(AppGetState()->gpsTimeSynced, 1);
        EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
        EXPECT_EQ(GetBlackBoxAppInfo()->gpsLatitude, 36.0f);
        bool set = !c.set.empty();
        // Has to be an ASSERT, since element 0 is read next.
        ASSERT_EQ(F().clockSets.size(), set ? 1u : 0u);
        if (set) {
          EXPECT_EQ(Text(F().clockSets[0]), c.set);
        }
        // The follow-up steps belong to a set clock: clearing the reset mark, setting the
        // low-voltage limit and running the adjustment timer happen together or not at all.
        EXPECT_EQ(F().clockResetsCleared, set ? 1 : 0);
        EXPECT_EQ(F().lowVoltageLimits, set ? 1 : 0);
        EXPECT_EQ(IsTimerStart(APP_TIMER_ID_TIME_ADJUST), set ? 1 : 0);
      }
    }
  }
};

TEST_F(GpsClockTest, TheClockIsTheSentencesUtcPlusTheZoneWhateverTheProcessZone) { CheckInEveryZone(SyncCases()); }

// Past 2038: the emulated run's 32-bit time_t cannot hold it (host-only).
TEST_F(GpsClockTest, AYearPast2099OnceTheOffsetIsAddedSetsNoClock) {
  // The range is checked on the local year: 20:00 on 31 December 2099 plus nine hours falls in
  // 2100, so it is refused although the UTC year is still within range.
  CheckInEveryZone({{"past 2099 once the offset is added", Rmc(2099, 12, 31, 20, 0, 0), false, {}, 1, 0, "",
                     "Year(2100) is out of range(2020~2099)"}});
}

// Two broken messages are tried, one a byte too short and one with the full length but no block.
// Unlike a refused year, neither sets gpsTimeSynced, which is why the whole record after them
// still sets the clock.
TEST_F(GpsEventsTest, ASentenceWithoutItsWholeRecordIsInvalidAndLeavesTheClockToTheNextOne) {
  GPS_GPRMC rmc = Rmc(2025, 6, 15, 3, 4, 5);
  void* shortBlock = bbMemAlloc(sizeof rmc);
  std::memcpy(shortBlock, &rmc, sizeof rmc);
  Dispatch(APP_MSG_ID_UI_GPS_TIME_SYNC, 0, sizeof rmc - 1, shortBlock);
  Dispatch(APP_MSG_ID_UI_GPS_TIME_SYNC, 0, sizeof rmc, nullptr);
  EXPECT_EQ(log_->Count("app Ui msg : APP_MSG_ID_UI_GPS_TIME_SYNC - data is invalid.\n"), 2u) << log_->Text();
  EXPECT_EQ(AppGetState()->gpsTimeSynced, 0);
  EXPECT_TRUE(F().clockSets.empty());

  void* block = bbMemAlloc(sizeof rmc);
  std::memcpy(block, &rmc, sizeof rmc);
  Dispatch(APP_MSG_ID_UI_GPS_TIME_SYNC, 0, sizeof rmc, block);
  // The fake driver is present here and answers with a zeroed tm, which lies around 1900, so the
  // sentence's time is the newer one and is used.
  EXPECT_EQ(F().clockSets.size(), 1u);
}

// The four-hourly adjustment counts from the new time.
TEST_F(GpsEventsTest, ASetClockRestartsTheAdjustmentPeriod) {
  // With a period P the clock is set at P - 1000. At P the first timer would have expired, so
  // silence there proves the restart; the new one expires at 2P - 1000.
  StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_TIME_ADJUST_MS);
  Advance(APP_TIMER_TIME_ADJUST_MS - 1000);
  GPS_GPRMC rmc = Rmc(2025, 6, 15, 3, 4, 5);
  void* block = bbMemAlloc(sizeof rmc);
  std::memcpy(block, &rmc, sizeof rmc);
  Dispatch(APP_MSG_ID_UI_GPS_TIME_SYNC, 0, sizeof rmc, block);
  // Drops what was logged up to the setting of the clock, so the checks below see only the timer's
  // own line.
  log_->Clear();
  Advance(1000);
  Pump();
  EXPECT_FALSE(log_->Has("System Time Adjust")) << log_->Text();
  Advance(APP_TIMER_TIME_ADJUST_MS - 1000);
  Pump();
  EXPECT_TRUE(log_->Has("System Time Adjust")) << log_->Text();
}

}  // namespace
