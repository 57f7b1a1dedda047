// Option files as anyone with a card may write them: empty, without digits,
// negative, too large, CR LF line ends, over-long lines, folders in a
// file's place, broken offsets, times and thresholds, an undeletable
// clear.txt and a calibration path that is not a plain file. Each keeps its
// row's default or changes nothing, and none reaches a timer or a driver
// unbounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/state/app_state.h"
#include "drivers/speaker.h"
#include "options_fixture.h"
#include "settings/settings.h"

namespace options_test {
namespace {

// The rows' checks read the application's shared state through this after the option files were
// handled.
APP_STATE& St() { return *AppGetState(); }

using BadOptionFiles = OptionsTest;

// Each row gives its name, the files written, the timers expected as id and milliseconds, the
// calls expected on other drivers and a further check. A refused period falls back to the default,
// as autoevent.txt does with 50 s, while one that is too large is held to a day: 86400 s * 1000 =
// 86400000 ms.
TEST_F(BadOptionFiles, APeriodOrLevelOutOfBoundsKeepsItsDefaultOrIsHeldToItsRange) {
  // The first line has 202 characters before its line end. If the reader handed its tail on as the
  // next line, autoTouchX would come from that tail and not from the 3 that follows.
  const std::string longLine = "5" + std::string(200, 'x') + "7\n3\n4\n";
  // The randomevent.txt periods are minimum + 7 % (maximum - minimum) seconds. Two bounds held to
  // a day are equal, so the defaults 10 and 50 apply: 10 + 7 % 40 = 17 s. With -5 and 60 only the
  // minimum is replaced: 10 + 7 % 50 = 17 s.
  Run({
      {"empty", {{"autoevent.txt", ""}}, {{20, 50000}}, {}, {}},
      {"no digits", {{"autoevent.txt", "abc\n"}}, {{20, 50000}}, {}, {}},
      {"negative", {{"autoevent.txt", "-5\n"}}, {{20, 50000}}, {}, {}},
      {"zero", {{"autoevent.txt", "0"}}, {{20, 50000}}, {}, {}},
      {"too large: a day", {{"autoevent.txt", "99999999999"}}, {{20, 86400000}}, {}, {}},
      {"CR LF and leading blanks", {{"autoevent.txt", "  20\r\n"}}, {{20, 20000}}, {}, {}},
      {"a folder of that name: present, with its defaults", {{"autoevent.txt/x", ""}}, {{20, 50000}}, {}, {}},
      {"randomevent.txt: bounds checked after they were held to a day",
       {{"randomevent.txt", "99999999999\n99999999999\n"}}, {{31, (10 + 7 % 40) * 1000}}, {}, {}},
      {"randomevent.txt: a negative minimum", {{"randomevent.txt", "-5\n60\n"}}, {{31, (10 + 7 % 50) * 1000}}, {}, {}},
      {"an over-long line is cut, not made the next line", {{"autotouch.txt", longLine}}, {{32, 5000}}, {},
       [] { EXPECT_EQ(St().autoTouchX * 10 + St().autoTouchY, 34); }},
      {"parktimeout.txt negative: none", {{"parktimeout.txt", "-5"}}, {}, {}, [] { EXPECT_EQ(St().parkTimeoutMs, 0); }},
      {"parktimeout.txt too large: a day in ms", {{"parktimeout.txt", "99999999999"}}, {}, {},
       [] { EXPECT_EQ(St().parkTimeoutMs, 86400000); }},
      {"autoadas.txt without digits: all off", {{"autoadas.txt", "abc\n-5\n\n"}}, {}, {}, {}},
      {"volume.txt negative: muted at 0, never a negative volume", {{"volume.txt", "-5"}}, {}, {},
       [this] {
         // The state and the mixer are both checked, because a negative number must not get
         // through to either.
         EXPECT_EQ(speaker_->GetVolume(), 0);
         EXPECT_EQ(Lineout(), "0");
       }},
      {"volume.txt without its line: no override", {{"volume.txt", ""}}, {}, {},
       [this] {
         // -1 stands for no override, which keeps an empty file apart from a volume of 0. The
         // mixer value 31 fits 50 * 63 / 100 with the fraction cut.
         EXPECT_EQ(St().volumeOverride, -1);
         EXPECT_EQ(Lineout(), "31") << "the start volume 50 stays";
       }},
      {"brightness.txt negative", {{"brightness.txt", "-5"}}, {}, {"lcdSetBrightness 0"}, {}},
      {"tempset.txt out of order", {{"tempset.txt", "95\n60\n"}}, {}, {},
       [this] { EXPECT_TRUE(log_->Has("tempset.txt is ignored: powerOff is not above powerOn.\n")); }},
      {"tempset.txt without digits: a threshold of 0 is refused", {{"tempset.txt", "abc\n"}}, {}, {}, {}},
      {"tempset.txt above what the sensor reports", {{"tempset.txt", "60\n500\n"}}, {}, {}, {}},
      {"timeset.txt with more after the time", {{"timeset.txt", "2030-12-31 23:59:59 x"}}, {}, {},
       [this] {
         // The file goes even though its time was refused, so the next start does not try the same
         // bad text again.
         EXPECT_FALSE(Has("timeset.txt"));
         EXPECT_TRUE(log_->Has("Timeset parsing error. time:2030-12-31 23:59:59 x\n"));
       }},
      {"timeset.txt on a day the month has not", {{"timeset.txt", "2024-02-30 10:00:00"}}, {}, {},
       [this] { EXPECT_FALSE(Has("timeset.txt")); }},
  });
}

// Offsets that do not parse and offsets out of range both have to leave the stored time zone alone
// and log what was refused.
TEST_F(BadOptionFiles, ABrokenGmtOffsetChangesNothing) {
  const int before = GetNetTimeZoneSettingValue();
  // Only the first case names just the offending character; the others log the whole text.
  const std::pair<const char*, const char*> cases[] = {
      {"+1x2", "Read GMT Time Error:x\n"},         {"12345", "Read GMT Time Error:12345\n"},
      {"+15", "Read GMT Time Error:+15\n"},         {"+09:60", "Read GMT Time Error:+09:60\n"},
      {"+9:300", "Read GMT Time Error:+9:300\n"},     {"014", "Read GMT Time Error:014\n"},
      {"+99999999999", "Read GMT Time Error:+99999999999\n"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    Fresh();
    // A name with a leading slash is a full path on the board, while a bare name lands in the
    // card's CONFIG folder. gmt.txt belongs in the card's root.
    Write("/mnt/mmc/gmt.txt", text);
    AppStartOptionCheck();
    EXPECT_EQ(GetNetTimeZoneSettingValue(), before);
    EXPECT_TRUE(log_->Has(error));
  }
  // Unlike the broken texts, a line with nothing in it counts as offset 0 and does set the zone.
  Fresh();
  Write("/mnt/mmc/gmt.txt", "\n");
  AppStartOptionCheck();
  EXPECT_EQ(GetNetTimeZoneSettingValue(), CompareTimeZoneValue(0)) << "an empty line is UTC";
}

// A clear.txt that stayed would be found again at the next start, so clearing and rebooting
// regardless would repeat at each start.
TEST_F(BadOptionFiles, AClearTxtThatCannotBeDeletedNeitherClearsNorReboots) {
  ::setenv("TSLIB_CALIBFILE", "/mnt/userdata/pointercal", 1);
  // Writing a file below it makes clear.txt a folder that is not empty, which a plain delete
  // cannot remove.
  Write("clear.txt/inside", "x");
  Write("/mnt/userdata/config.bin", "x");
  Write("/mnt/userdata/pointercal", "1 2 3");
  // The number of entries is compared before and after, so power entries made earlier do not
  // disturb the check.
  const size_t power = board_->Journal("power").size();
  AppStartOptionCheck();
  EXPECT_EQ(board_->Journal("power").size(), power) << "no reboot";
  EXPECT_TRUE(Has("/mnt/userdata/config.bin"));
  EXPECT_TRUE(Has("/mnt/userdata/pointercal"));
  EXPECT_TRUE(log_->Has("/mnt/mmc/CONFIG/clear.txt stays on the card: the settings are not cleared.\n"));
}

TEST_F(BadOptionFiles, TheCalibrationGoesOnlyAsAPlainFile) {
  ::setenv("TSLIB_CALIBFILE", "/mnt/userdata/pointercal", 1);
  // A folder of the name, with a file in it.
  Write("touch.txt");
  // The file inside makes the calibration path a folder; it would be lost if the removal were
  // recursive.
  Write("/mnt/userdata/pointercal/keep", "x");
  AppStartOptionCheck();
  // The request itself is used up although the calibration is kept.
  EXPECT_FALSE(Has("touch.txt"));
  EXPECT_TRUE(Has("/mnt/userdata/pointercal/keep"));
  EXPECT_TRUE(log_->Has("Touch calibration /mnt/userdata/pointercal is not a plain file. It is kept.\n"));

  // A link to a file elsewhere: neither the link nor its target goes.
  Fresh();
  Write("touch.txt");
  Write("/mnt/userdata/target", "x");
  // Both ends are host paths, because the link is made and resolved by the host's file system,
  // which knows nothing of the board's paths.
  ASSERT_EQ(::symlink(Host("/mnt/userdata/target").c_str(), Host("/mnt/userdata/pointercal").c_str()), 0);
  AppStartOptionCheck();
  EXPECT_TRUE(Has("/mnt/userdata/pointercal"));
  EXPECT_TRUE(Has("/mnt/userdata/target"));
  std::filesystem::remove(Host("/mnt/userdata/target"));
}

}  // namespace
}  // namespace options_test
