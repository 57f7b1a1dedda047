// The prompt catalogue: every id in every selectable language names a file
// of the generated prompt tree (on a board that has its prompts), each a
// 16-kHz mono PCM WAV with sound in it, with the catalogue's exceptions;
// and the request gate and family as tables, against a player that only
// notes what it is asked.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/prompts/app_prompts.h"
#include "app/prompts/app_wav_table.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

// The prompt cases below put this root in front of their paths. The upgrade prompts are written
// out in full there because they live outside it.
constexpr const char* kRes = "/mnt/blackbox/res/tavenor_wifi_no_lcd";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, so a missing prompt has to be caught by the caller's check of the WAV header.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The null check runs for each id in each language, while a file is opened only the first time its
// path turns up. The board is built with its prompts, since the paths are looked up in its tree.
TEST(PromptCatalogue, EveryIdOfEveryLanguageIsASpokenFileOfTheBoard) {
  bb::sim::BoardOptions options;
  options.prompts = true;
  bb::sim::TempBoard board(options);
  bb::settings::testing::Reset();
  std::set<std::string> checked;
  for (int language : {0, 1, 2, 3}) {
    // An assertion, because after a refused language the loop would go on testing the paths of the
    // previous one.
    ASSERT_EQ(SetLanguageTypeValue(language), 0);
    for (int id = 0; id < APP_WAV_COUNT; ++id) {
      const char* path = GetWavPathByIndex(id);
      ASSERT_NE(path, nullptr) << id;
      // Many ids share a file between languages. Id 123, for instance, is read in the pass for
      // language 0 and skipped in passes 1, 2 and 3, because its path is already in the set.
      if (!checked.insert(path).second) continue;
      bb::sim::WavInfo w = bb::sim::ReadWavInfo(Read(board->Path(path)));
      // Without a RIFF header the fields checked next mean nothing, so the test stops here.
      ASSERT_TRUE(w.riff) << path;
      EXPECT_EQ(w.format, 1) << path;
      EXPECT_EQ(w.rate, 16000) << path;
      EXPECT_EQ(w.channels, 1) << path;
      EXPECT_EQ(w.bits, 16) << path;
      // At 16000 samples a second this asks for more than 480 samples, which rules out a file that
      // is little more than a header.
      EXPECT_GT(w.Seconds(), 0.03) << path;
      // A file of near silence would pass all the format checks above, so the loudest sample has
      // to exceed 1000 as well.
      EXPECT_GT(w.peak, 1000) << path << " is silent";
    }
  }
  // Id 190 still has a path in the table of the next test, so 191 is the first one past the end
  // and -1 the last one before the start. The two extremes would show up index arithmetic that
  // overflows.
  for (int id : {-1, 191, INT_MAX, INT_MIN}) EXPECT_EQ(GetWavPathByIndex(id), nullptr) << id;
}

TEST(PromptCatalogue, TheLanguageAndFolderRules) {
  bb::settings::testing::Reset();
  const std::string res = kRes;
  struct Case {
    int language;
    int id;
    std::string path;
  };
  // The rows sit on the edges of the id ranges. 104 and 175 are the first and last speed-camera
  // prompts, which ignore the language, and 176 and 181 lie in the upgrade folder, which has a
  // folder for each language. Ids 187 and 188 are the exception: in language 0 they have no
  // language folder, in 1 and 3 they do.
  const Case cases[] = {
      {0, 0, res + "/wav/kor/start_system.wav"},
      {1, 5, res + "/wav/eng/start_park.wav"},
      {2, 55, res + "/wav/chi/1KHz.wav"},
      {3, 91, res + "/wav/jap/clock_12.wav"},
      {0, 187, res + "/wav/on_autopark.wav"},
      {0, 188, res + "/wav/off_autopark.wav"},
      {1, 187, res + "/wav/eng/on_autopark.wav"},
      {3, 188, res + "/wav/jap/off_autopark.wav"},
      {2, 104, res + "/safecam_qlm/wav/on.wav"},
      {0, 108, res + "/safecam_qlm/wav/distance_unit/feets/Fixed_Camera_900_feet_Ahead.wav"},
      {1, 123, res + "/safecam_qlm/wav/Fixed_Camera_Ahead.wav"},
      {2, 134, res + "/safecam_qlm/wav/distance_unit/yards/Red_Light_and_Speed_Camera_300_yards_Ahead.wav"},
      {3, 144, res + "/safecam_qlm/wav/distance_unit/meters/Speed_Camera_300_meters_Ahead.wav"},
      {0, 150, res + "/safecam_qlm/wav/speed_unit/mph/Speed_limit_is_10mile_per_hour.wav"},
      {1, 175, res + "/safecam_qlm/wav/speed_unit/kmh/Speed_limit_is_130kilometer_per_hour.wav"},
      {0, 176, "/mnt/blackbox/upgrade/kor/start_system.wav"},
      {2, 181, "/mnt/blackbox/upgrade/chi/system_reset.wav"},
      {1, 190, res + "/wav/eng/rcws.wav"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetLanguageTypeValue(c.language), 0);
    EXPECT_EQ(GetWavPathByIndex(c.id), c.path) << c.language << "/" << c.id;
  }
  // The speed-camera prompts are the same in every language; the French
  // table exists but no language value selects it.
  for (int id = 104; id <= 175; ++id) {
    // Korean is the reference, so the loop starts at 1. It goes by table index and not by the
    // stored setting, and so reaches the French table too.
    for (int language = 1; language < APP_WAV_LANGUAGES; ++language) {
      EXPECT_STREQ(AppWavPath(language, id), AppWavPath(APP_WAV_KOR, id)) << id;
    }
  }
  EXPECT_EQ(std::string(AppWavPath(APP_WAV_FRE, 0)), res + "/wav/fre/start_system.wav");
  EXPECT_NE(SetLanguageTypeValue(4), 0);  // the store keeps the four languages
  // The number of tables is itself the first index out of range, and must give null instead of
  // reading past the last table.
  EXPECT_EQ(AppWavPath(APP_WAV_LANGUAGES, 0), nullptr);
}

// ---- the requests ----

struct Asked {
  std::vector<std::vector<int>> plays;  // id1, id2, id3, volume, high priority
  // Each entry is the name of the call and its arguments, separated by blanks, as in "wait 0" or
  // "delete 2 104 107".
  std::vector<std::string> calls;
  // What the fake driver answers as its volume. It comes back as the volume of requests that do
  // not bring their own.
  int speakerVolume = 50;
};
// The fake player's lambdas capture nothing and so cannot see the fixture. They reach its record
// through this pointer, which is valid only between SetUp and TearDown.
Asked* g_asked = nullptr;

std::string N(int v) { return std::to_string(v); }
// Notes a call of the fake player; true.
bool Note(const std::string& call) {
  // The constant result lets a lambda note a call and choose its answer in one expression.
  g_asked->calls.push_back(call);
  return true;
}

// Puts a noting player into the device table and leaves the entries it does not replace at their
// defaults. Each test gets a new fixture, and with it an empty record, reset settings and a reset
// run state.
class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked = &asked_;
    APP_DEVICES d = AppDefaultDevices();
    d.speakerVolume = [] { return g_asked->speakerVolume; };
    d.speakerSetMute = [] { return Note("mute"); };
    d.audioPlay = [](int a, int b, int c, int v, bool high) {
      g_asked->plays.push_back({a, b, c, v, high ? 1 : 0});
      // Answers the number of plays noted so far. The tests empty the list before each case, so
      // one accepted request gives 1.
      return static_cast<int>(g_asked->plays.size());
    };
    d.audioDirectPlay = [](int id, int v) { return Note("direct " + N(id) + " " + N(v)); };
    d.audioDirectPlay2 = [](int id) { return Note("direct2 " + N(id)); };
    d.audioBusy = [] { return true; };
    // Note is true, so this answers 0. The stop functions are still expected to return 1, which
    // shows that their result is not simply the player's.
    d.audioWait = [](int wait) { return Note("wait " + N(wait)) ? 0 : 1; };
    d.audioStop = [] { return Note("stop"); };
    d.audioAutoMute = [](int on) { return Note("automute " + N(on)) ? on : 0; };
    // The answer is -1, a value the delete functions are expected to hand back unchanged. The kind
    // is 0 for one prompt, 1 for AppDeleteAllWav and 2 for a range.
    d.audioDelete = [](int kind, int first, int last) {
      return Note("delete " + N(kind) + " " + N(first) + " " + N(last)) ? -1 : 0;
    };
    old_ = AppSetDevices(d);
    bb::settings::testing::Reset();
    AppStateResetRun();
    AppDebugInit();
  }
  // The old table goes back first, so that no noting lambda is installed any more when the pointer
  // turns null.
  void TearDown() override {
    AppSetDevices(old_);
    g_asked = nullptr;
  }

  bb::sim::TempBoard board_;  // the settings store's files
  Asked asked_;
  APP_DEVICES old_;
  bbtest::LogCapture log_;
};

// The rows pin down the order of the checks. Quick power-off refuses first, even during a volume
// test; a driver volume of 0 then refuses without a log line. Once the settings are loaded,
// guidance off or a stored volume of 0 refuses too, unless a volume test is running.
TEST_F(Requests, TheGateAsATable) {
  struct Case {
    const char* what;
    bool quickPowerOff, loaded;
    // speakerSetting is a step and not a volume: step 1 appears in the log as s-volume:60, while
    // the volume:50 beside it is the driver's.
    int speakerSetting, voiceMent, volumeTest, driverVolume;
    int result;
    const char* log;  // "" for none
  };
  const Case cases[] = {
      {"settings not loaded: plays even with prompts off", false, false, 0, 0, 0, 50, 1, ""},
      {"loaded, volume and guidance on", false, true, 1, 1, 0, 50, 1, ""},
      {"loaded, guidance off", false, true, 1, 0, 0, 50, 0,
       "AppPlayWav(id:4, volume:50) load:1, ment:0, s-volume:60\n"},
      {"loaded, stored volume 0", false, true, 0, 1, 0, 50, 0,
       "AppPlayWav(id:4, volume:50) load:1, ment:1, s-volume:0\n"},
      {"the volume test lets it through", false, true, 0, 0, 1, 50, 1, ""},
      {"quick power-off refuses", true, false, 1, 1, 1, 50, 0,
       "AppPlayWav Skipped. Set quick power off. id:4, priority:0\n"},
      {"speaker driver at 0: nothing, no line", false, false, 1, 1, 0, 0, 0, ""},
      {"quick power-off comes before the volume", true, true, 1, 1, 0, 0, 0, "Skipped"},
  };
  for (const Case& c : cases) {
    bb::settings::testing::Reset();
    if (c.loaded) SettingBackupLoad();
    // The values are set after the load, so that the load cannot replace them.
    SetSpeakerVolumeSettingValue(c.speakerSetting);
    SetVoiceMentValue(c.voiceMent);
    AppGetState()->quickPowerOff = c.quickPowerOff ? 1 : 0;
    AppGetState()->volumeTest = c.volumeTest;
    // Assigning in place keeps g_asked valid, because it still points at the same member.
    asked_ = Asked{};
    asked_.speakerVolume = c.driverVolume;
    // Cleared last, since the rows without a line demand an empty log and loading the settings may
    // write to it.
    log_.Clear();
    EXPECT_EQ(AppPlayWav(4, 0), c.result) << c.what;
    EXPECT_EQ(asked_.plays.size(), c.result == 1 ? 1u : 0u) << c.what;
    if (*c.log != '\0') {
      EXPECT_TRUE(log_.Has(c.log)) << c.what << "\n" << log_.Text();
    } else {
      // Stricter than the other branch, which only looks for its text somewhere in the log: here
      // nothing at all may have been written.
      EXPECT_EQ(log_.Text(), "") << c.what;
    }
  }
}

TEST_F(Requests, TheFamilyBuildsItsRequests) {
  struct Case {
    const char* what;
    std::function<int()> call;
    std::vector<int> play;  // empty: nothing asked
  };
  // Ids that are not given arrive as -1. The last number is a flag made from the priority: 1 and 2
  // give 1, while 0 and -1 give 0. Volume 0 stops AppPlayWavVolume, but AppPlayWavRequest passes
  // it on as it is.
  const Case cases[] = {
      {"AppPlayWav at the speaker's volume", [] { return AppPlayWav(22, 0); }, {22, -1, -1, 50, 0}},
      {"an alarm and its announcement ahead of the queue", [] { return AppPlayWavs(47, 18, -1, 1); },
       {47, 18, -1, 50, 1}},
      {"at a volume of its own", [] { return AppPlayWavVolume(109, 80, 0); }, {109, -1, -1, 80, 0}},
      {"three at a volume", [] { return AppPlayWavsVolume(1, 2, 3, 30, 2); }, {1, 2, 3, 30, 1}},
      {"files", [] { return AppPlayWavFiles(7, -1, -1, 10, -1); }, {7, -1, -1, 10, 0}},
      {"volume 0 asks nothing", [] { return AppPlayWavVolume(109, 0, 0); }, {}},
      {"the request itself at priority 1", [] { return AppPlayWavRequest(5, 6, -1, 0, 1); }, {5, 6, -1, 0, 1}},
  };
  for (const Case& c : cases) {
    asked_.plays.clear();
    EXPECT_EQ(c.call(), c.play.empty() ? 0 : 1) << c.what;
    if (c.play.empty()) {
      EXPECT_TRUE(asked_.plays.empty()) << c.what;
    } else {
      // An assertion, because the next line reads the first entry.
      ASSERT_EQ(asked_.plays.size(), 1u) << c.what;
      EXPECT_EQ(asked_.plays[0], c.play) << c.what;
    }
  }
}

// The lists of calls are compared whole, so their order counts: the mute has to follow the wait or
// the stop. Any extra call fails the row as well.
TEST_F(Requests, WaitsStopsAndDeletions) {
  struct Case {
    std::function<int()> call;
    int result;
    std::vector<std::string> calls;
    const char* log;
  };
  // The number after "wait" tells the callers apart: 0 for the plain stop, 1 for power-off, 2 with
  // the battery check and 3 for AppPlayWait. Muting depends on a non-zero argument, as the
  // power-off row with 2 shows. Deleting a single prompt sends its id as both first and last. The
  // two direct players return nothing, so their lambdas supply the 0.
  const Case cases[] = {
      {[] { return AppPlayStopWait(1); }, 1, {"wait 0", "mute"}, "AppPlayStopWait - Mute:1\n"},
      {[] { return AppPlayStopWait(0); }, 1, {"wait 0"}, "AppPlayStopWait - Mute:0\n"},
      {[] { return AppPowerOffPlayStopWait(2); }, 1, {"wait 1", "mute"}, "AppPowerOffPlayStopWait - Mute:2\n"},
      {[] { return AppPlayStopNoWait(1); }, 1, {"stop", "mute"}, "AppPlayStopNoWait - Mute:1\n"},
      {[] { return AppPlayStopWaitWithBatteryCheck(0); }, 1, {"wait 2"}, "AppPlayStopWait - Mute:0\n"},
      {[] { return AppPlayWait(); }, 1, {"wait 3"}, "AppPlayWait\n"},
      {[] { return AppPlayAutoMute(1); }, 1, {"automute 1"}, ""},
      {[] { return AppDeleteWav(39); }, -1, {"delete 0 39 39"}, ""},
      {[] { return AppDeleteAllWav(39); }, -1, {"delete 1 39 39"}, ""},
      {[] { return AppDeleteRangeWav(104, 107); }, -1, {"delete 2 104 107"}, ""},
      {[] { AppDirectPlayWav(8); return 0; }, 0, {"direct 8 50"}, ""},
      {[] { AppDirectPlayWav2(1); return 0; }, 0, {"direct2 1"}, ""},
      {[] { return AppPlayBusy() ? 1 : 0; }, 1, {}, ""},
  };
  for (const Case& c : cases) {
    asked_.calls.clear();
    log_.Clear();
    EXPECT_EQ(c.call(), c.result) << c.log;
    EXPECT_EQ(asked_.calls, c.calls) << c.log;
    // An empty text means here that the log is not looked at.
    if (*c.log != '\0') {
      EXPECT_TRUE(log_.Has(c.log)) << log_.Text();
    }
  }
}

}  // namespace
