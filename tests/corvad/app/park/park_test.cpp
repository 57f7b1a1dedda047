// Parking: the park time-out on the manual clock (the sleep mode, the auto
// wake-up and time-out options and the setting as one table, a time-out
// that continues, the disabled one), and the park-event record: its 128
// bytes, save and load and the counts continued, the first line kept,
// cleared in drive, deleted when the car drives again, the notice, and
// damaged files as a table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/ipc/app_records.h"
#include "app/park/app_park.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "settings/settings.h"
#include "settings_fixture.h"
#include "sim/sim_board.h"
#include "timer/timer.h"

namespace settings_test {
namespace {

using app_test::Posted;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

class ParkTimeout : public SettingsTest {
 protected:
  // Takes every posted message and drops the others, so each call answers only for the time since
  // the previous one.
  bool Expired() {
    for (const Posted& p : TakePosted()) {
      if (p.id == APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) return true;
    }
    return false;
  }
};

// The rows fix the order of precedence: the card's option wins over sleep mode, and sleep mode
// wins over the stored setting. The auto wake-up shortens the sleep-mode length from 80 s to 10 s.
TEST_F(ParkTimeout, ItsLengthAndItsExpiry) {
  struct Case {
    const char* name;
    int sleep;
    int autoWakeup;
    int optionMs;
    int parkOffLevel;
    // In milliseconds: level 2 is 24 * 3600 * 1000 = 86400000, and level 0 is 6 * 3600 * 1000 =
    // 21600000.
    int value;
  } cases[] = {
      {"the setting: 24 h", 0, 0, 0, 2, 86400000},
      {"the setting: 6 h", 0, 0, 0, 0, 21600000},
      {"sleep mode", 1, 0, 0, 2, 80000},
      {"sleep mode with the auto wake-up", 1, 1, 0, 2, 10000},
      {"the card's option over the setting", 0, 0, 120000, 2, 120000},
      {"the card's option over the sleep mode", 1, 1, 120000, 2, 120000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A time-out still running would be continued with its old length, so it has to end before the
    // row's values can take effect.
    AppEndParkTimeout();
    TakePosted();
    SetSleepMode(c.sleep);
    SetNetParkOffTimeSettingValue(c.parkOffLevel);
    St().autoWakeup = c.autoWakeup;
    St().parkTimeoutMs = c.optionMs;
    AppStartParkTimeout(1);
    EXPECT_TRUE(AppParkTimeoutRunning());
    EXPECT_EQ(AppParkTimeoutValue(), c.value);
    // Stops one millisecond short and then takes the last one, which pins the expiry exactly:
    // nothing at 79999, the message at 80000.
    Advance(static_cast<uint64_t>(c.value) - 1);
    EXPECT_FALSE(Expired());
    Advance(1);
    EXPECT_TRUE(Expired());
    EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT)) << "once";
  }
  St().autoWakeup = 0;
}

TEST_F(ParkTimeout, ASecondStartContinuesAndDriveStopsIt) {
  SetSleepMode(1);
  AppStartParkTimeout(1);
  Advance(50000);
  AppStartParkTimeout(1);
  EXPECT_TRUE(log_->Has("[Park Record] - Continue Park Time Out. Value - 80000"));
  // 50 s and 30 s make up the 80 s counted from the first start. Had the second start begun anew,
  // the expiry would come only at 130 s.
  Advance(30000);
  EXPECT_TRUE(Expired()) << "80 s after the first start";

  AppStartParkTimeout(1);
  // An argument of 0 means drive and ends the time-out. The 100 s that follow are longer than the
  // 80 s length, so a timer left running would be seen.
  AppStartParkTimeout(0);
  EXPECT_FALSE(AppParkTimeoutRunning());
  Advance(100000);
  EXPECT_FALSE(Expired());
  EXPECT_TRUE(log_->Has("[Drive Record] - Park Time Out Disable."));
}

TEST_F(ParkTimeout, AnAlwaysOnSettingDisablesItButItCountsAsSet) {
  SetNetParkOffTimeSettingValue(4);  // always on
  AppStartParkTimeout(1);
  EXPECT_TRUE(log_->Has("[Park Record] - Park Time Out Disable. Setting value is disble."));
  // Running does not mean that a timer is armed. With the always-on level the time-out counts as
  // set, with value 0, so the second start takes the path that continues it.
  EXPECT_TRUE(AppParkTimeoutRunning());
  EXPECT_EQ(AppParkTimeoutValue(), 0);
  EXPECT_FALSE(IsTimerStart(APP_TIMER_ID_PARK_TIMEOUT));
  AppStartParkTimeout(1);
  EXPECT_TRUE(log_->Has("[Park Record] - Continue Park Time Out. Value - 0"));
}

// ---- the park-event record ----

class ParkEvents : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The card has to be in before the old record is removed, since the record lives on it.
    // TearDown goes the other way round: file first, then card.
    ASSERT_EQ(Board().MountCard(), 0);
    std::filesystem::remove(File());
  }
  void TearDown() override {
    std::filesystem::remove(File());
    Board().UnmountCard();
    SettingsTest::TearDown();
  }
  // Builds a new object on each call. Mounting through one and unmounting through another works
  // because the card's state belongs to the board's root, not to the object.
  static bb::sim::Board Board() { return bb::sim::Board(bb::board::Root()); }
  static std::string File() { return bb::board::Path(kParkEventFile); }
  // Reads the raw bytes, zeros included. A missing file gives an empty string, so a size check
  // tells it from a cleared record.
  static std::string Bytes() {
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes;
  }
  static BB_TM Date(int y, int mo, int d, int h, int mi, int s) {
    // Members not set below stay zero, which matters because Same compares the whole structure
    // byte by byte.
    BB_TM t{};
    t.year = y;
    t.month = static_cast<uint8_t>(mo);
    t.day = static_cast<uint8_t>(d);
    t.hour = static_cast<uint8_t>(h);
    t.minute = static_cast<uint8_t>(mi);
    t.second = static_cast<uint8_t>(s);
    return t;
  }
  static bool Same(const BB_TM& a, const BB_TM& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  // Parked since start with these counts.
  static void Parked(const BB_TM& start, int g, int m) {
    // Mode 1 is park; AppParkEventSave writes counts only in this mode and clears the file in
    // drive.
    Info().recordMode = 1;
    Info().parkStartTime = start;
    St().parkGsensorCount = g;
    St().parkMotionCount = m;
  }
};

TEST_F(ParkEvents, TheRecordIsItsLinesAndZerosInExactly128Bytes) {
  char rec[kParkEventBytes];
  // The start line brings its own newline, as it is copied from an existing record when there is
  // one. The lines take 20 + 2 + 2 + 20 = 44 bytes, which leaves 84 zeros.
  size_t n = AppParkEventFormat(rec, "2024/03/05 22:10:00\n", 2, 0, Date(2024, 3, 6, 7, 0, 9));
  const std::string text = "2024/03/05 22:10:00\n2\n0\n2024/03/06 07:00:09\n";
  EXPECT_EQ(std::string(rec, n), text);
  EXPECT_EQ(std::string(rec, sizeof rec), text + std::string(kParkEventBytes - text.size(), '\0'));
  // Whatever the start line holds, the record stays within its bytes.
  n = AppParkEventFormat(rec, std::string(200, 'x').c_str(), 2147483647, -2147483647 - 1, Date(9999, 12, 31, 23, 59, 59));
  // The returned length leaves out the zeros, so a cut record reports 127 and its last byte
  // remains the terminator.
  EXPECT_EQ(n, kParkEventBytes - 1);
  EXPECT_EQ(rec[kParkEventBytes - 1], '\0');
}

TEST_F(ParkEvents, SavedAndLoadedTheCountingGoesOn) {
  const BB_TM start = Date(2024, 3, 5, 22, 10, 0);
  Parked(start, 2, 0);
  AppParkEventSave();
  std::string bytes = Bytes();
  ASSERT_EQ(bytes.size(), kParkEventBytes);
  // The start line takes 20 bytes and each one-digit count 2, so the time of saving begins at byte
  // 24 and the text ends at byte 44.
  EXPECT_EQ(bytes.compare(0, 24, "2024/03/05 22:10:00\n2\n0\n"), 0) << bytes;
  const BB_TM saved = AppParkEventParseDate(bytes.c_str() + 24);
  std::tm now{};
  Clock_GetSystemTimeTM(&now);
  // Only the year is compared, because the clock can move on between the save and this reading.
  EXPECT_EQ(saved.year, now.tm_year + 1900);
  EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos) << "zeros after the four lines";

  // The next start in park takes the period over.
  Info().parkStartTime = BB_TM{};
  // Wiped along with the start time, so the values checked after the load can only come from the
  // file.
  St().parkGsensorCount = 0;
  AppParkEventLoad(1);
  EXPECT_TRUE(Same(Info().parkStartTime, start));
  EXPECT_TRUE(Same(Info().parkEndTime, saved));
  EXPECT_EQ(Info().parkGsensorEventNum, 2);
  EXPECT_EQ(Info().parkMotionEventNum, 0);
  // The loaded counts go to two places: Info holds them for the notice, and the state holds them
  // so that new events add to them.
  EXPECT_EQ(St().parkGsensorCount, 2);
  EXPECT_EQ(St().parkMotionCount, 0);

  // One more motion event and a second save: the first line stays.
  Info().parkStartTime = Date(2024, 3, 6, 8, 0, 0);
  St().parkMotionCount = 1;
  AppParkEventSave();
  // The file keeps 5 March although Info now says 6 March: a save takes the first line from an
  // existing record and renews only the counts and the time.
  EXPECT_EQ(Bytes().compare(0, 24, "2024/03/05 22:10:00\n2\n1\n"), 0);

  // Driving again: the period closes, the file goes, the notice follows.
  AppParkEventUpdate();
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(Info().parkGsensorEventNum, 2);
  EXPECT_EQ(Info().parkMotionEventNum, 1);
  // The running counts are zero again, while Info still carries 2 and 1 for the notice.
  EXPECT_EQ(St().parkMotionCount, 0);
  EXPECT_EQ(AppParkEventNotiWithoutGUI(), 1);
  std::vector<Posted> posted = TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION);
  EXPECT_EQ(posted[0].param1, 2);
  EXPECT_EQ(posted[0].param2, 1);
  // Sending the notice uses up the period. None of the three terms is expected to be negative, so
  // one sum checks them together.
  EXPECT_EQ(Info().parkGsensorEventNum + Info().parkMotionEventNum + Info().parkStartTime.year, 0);
}

TEST_F(ParkEvents, NothingSavedWithoutEventsAndDriveClearsTheFile) {
  Parked(Date(2024, 3, 5, 22, 10, 0), 0, 0);
  AppParkEventSave();
  EXPECT_FALSE(std::filesystem::exists(File()));

  Write("2024/03/05 22:10:00\n2\n0\n2024/03/06 07:00:09\n");
  Info().recordMode = 0;
  AppParkEventSave();
  // A save in drive overwrites the record with 128 zeros and leaves the file in place; only
  // AppParkEventUpdate deletes it.
  EXPECT_EQ(Bytes(), std::string(kParkEventBytes, '\0'));

  // A drive start reads the file and clears it.
  Write("2024/03/05 22:10:00\n2\n0\n2024/03/06 07:00:09\n");
  AppParkEventLoad(0);
  // The counts still reach Info on a drive start, so the notice can report the parking that has
  // just ended.
  EXPECT_EQ(Info().parkGsensorEventNum, 2);
  EXPECT_EQ(St().parkGsensorCount, 0) << "not continued in drive";
  EXPECT_EQ(Bytes().substr(0, kParkEventBytes), std::string(kParkEventBytes, '\0'));
}

// The notice needs both setting 42 and at least one event of either kind. The counts are cleared
// even when nothing is posted, so old events cannot turn up in a later notice.
TEST_F(ParkEvents, TheNoticeOnlyWithTheSettingAndAnEvent) {
  struct Case {
    int setting;
    int g, m;
    int posted;
  } cases[] = {{1, 0, 0, 0}, {1, 0, 3, 1}, {0, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + "/" + std::to_string(c.g) + "/" + std::to_string(c.m));
    SaveSettingValue(42, c.setting);
    Info().parkGsensorEventNum = c.g;
    Info().parkMotionEventNum = c.m;
    EXPECT_EQ(AppParkEventNotiWithoutGUI(), c.posted);
    EXPECT_EQ(TakePosted().size(), static_cast<size_t>(c.posted));
    EXPECT_EQ(Info().parkGsensorEventNum + Info().parkMotionEventNum, 0) << "cleared either way";
  }
}

// A card file is outside input: what it holds must not wrap a date's bytes
// or make a count negative.
TEST_F(ParkEvents, DamagedFilesAsATable) {
  // A start line that does not hold a valid date loads as this all-zero one, while the counts
  // beside it are still taken.
  const BB_TM zero{};
  struct Case {
    const char* name;
    std::string file;
    // False for a file with fewer than four lines, which starts a new period from the present
    // time. Four lines of any content count as loaded, so the garbage row gives a zero date and
    // zero counts. Counts are held within range: -5 becomes 0 and 99999999999 becomes 2147483647.
    bool loaded;
    BB_TM start;
    int g, m;
  } cases[] = {
      {"three lines", "2024/03/05 22:10:00\n2\n0\n", false, zero, 0, 0},
      {"cleared", std::string(kParkEventBytes, '\0'), false, zero, 0, 0},
      {"month 13", "2024/13/05 22:10:00\n2\n1\n2024/03/06 07:00:09\n", true, zero, 2, 1},
      {"month 200 and hour 99", "2024/200/05 99:10:00\n1\n1\n2024/03/06 07:00:09\n", true, zero, 1, 1},
      {"negative counts", "2024/03/05 22:10:00\n-5\n-2147483648\n2024/03/06 07:00:09\n", true,
       Date(2024, 3, 5, 22, 10, 0), 0, 0},
      {"a count too large", "2024/03/05 22:10:00\n99999999999\n7\n2024/03/06 07:00:09\n", true,
       Date(2024, 3, 5, 22, 10, 0), 2147483647, 7},
      {"garbage", "\x01\xff garbage\nxx\n\n\xfe\n", true, zero, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.file);
    AppParkEventLoad(1);
    if (!c.loaded) {
      std::tm now{};
      Clock_GetSystemTimeTM(&now);
      EXPECT_EQ(Info().parkStartTime.year, now.tm_year + 1900) << "a new period";
    } else {
      EXPECT_TRUE(Same(Info().parkStartTime, c.start));
    }
    EXPECT_EQ(Info().parkGsensorEventNum, c.g);
    EXPECT_EQ(Info().parkMotionEventNum, c.m);
    EXPECT_EQ(St().parkGsensorCount, c.g);
  }
}

TEST_F(ParkEvents, AFirstLineLongerThan30CharactersGivesItsFirst30) {
  Write(std::string(60, '7') + "\n2\n0\n2024/03/06 07:00:09\n" + std::string(60, '\0'));
  Parked(Date(2024, 3, 6, 8, 0, 0), 3, 0);
  AppParkEventSave();
  // 30 characters, a newline and two counts of 2 bytes make 35. The 3 comes from the running
  // count, not from the 2 in the old file.
  EXPECT_EQ(Bytes().substr(0, 35), std::string(30, '7') + "\n3\n0\n");
}

}  // namespace
}  // namespace settings_test
