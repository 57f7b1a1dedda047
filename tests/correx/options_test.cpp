// The recorder's option files of the card's CONFIG folder, the record dump
// against its expected text, and the test script replayed on the test
// thread with its waits taken by the test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "recorder_harness.h"
#include "record_log.h"
#include "record_options.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace correx_test;

namespace {

// Creates the parent folders first, since an ofstream makes none, and replaces any earlier
// content. The stream is a temporary that closes at the end of the statement, so the text is in
// the file before an option check reads it.
void Put(const std::string& devicePath, const std::string& text) {
  fs::create_directories(fs::path(HostPath(devicePath)).parent_path());
  std::ofstream(HostPath(devicePath)) << text;
}

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCard(64ull << 20);
    // ResetCard empties only the card folders. This one lies outside them and would otherwise keep
    // a version file put there by OpdFileAndTuningVersion.
    fs::remove_all(HostPath("/mnt/blackbox/bin/isp-ini"));
  }
};

TEST_F(Options, CodecClock) {
  // The expected clocks are multiples of 24, rounded up and held between 312 and 1200: 313 is just
  // over 13 * 24 = 312 and gives 14 * 24 = 336, while 24 is raised to 312. Zero, negative, empty
  // or non-numeric text turns the custom clock off, but a missing file leaves it on at 408.
  struct Case {
    const char* file;  // nullptr: none
    int set, clock;
  } const cases[] = {
      {nullptr, 1, 408}, {"0\n", 0, 0},    {"24\n", 1, 312},  {"313\n", 1, 336},
      {"336", 1, 336},   {"400\n", 1, 408}, {"99999999999999999999\n", 1, 1200},
      {"abc\n", 0, 0},   {"", 0, 0},       {"-5\n", 0, 0},
  };
  // No CONFIG folder at all: the defaults.
  fs::remove_all(HostPath("/mnt/mmc/CONFIG"));
  RecordStartOptionCheck();
  EXPECT_EQ(Record_isp_get_debug_mode(), 0);
  EXPECT_STREQ(Record_isp_get_file_to_read(), "");
  EXPECT_EQ(RecordIsCustomClockSet(), 1);
  EXPECT_EQ(RecordGetCustomCodecCLK(), 408);
  EXPECT_EQ(RecordIsCodecTricky(), 1);
  for (const Case& c : cases) {
    // Removed before each case, so that the nullptr case really has no file and no case reads the
    // text of the one before.
    fs::remove(HostPath("/mnt/mmc/CONFIG/codec-clk.txt"));
    if (c.file) Put("/mnt/mmc/CONFIG/codec-clk.txt", c.file);
    RecordStartOptionCheck();
    EXPECT_EQ(RecordIsCustomClockSet(), c.set) << (c.file ? c.file : "none");
    EXPECT_EQ(RecordGetCustomCodecCLK(), c.clock) << (c.file ? c.file : "none");
  }
}

TEST_F(Options, ImageTuningDebugMode) {
  // A real file for the path cases to name: the expected values differ between a path that exists
  // and one that does not.
  Put("/mnt/mmc/CONFIG/lines.txt", "first\nsecond\n");
  struct Case {
    const char* file;  // nullptr: none
    int mode;
    const char* toRead;
  } const cases[] = {
      {nullptr, 0, ""},
      {"0\n", 1, ""},
      {"1\n", 1, ""},
      {"3\n", 3, ""},
      {"/mnt/mmc/CONFIG/lines.txt", 1, "/mnt/mmc/CONFIG/lines.txt"},
      {"/mnt/mmc/CONFIG/lines.txt\n", 1, ""},  // the line break is part of the name
      {"/mnt/mmc/CONFIG/none.txt", 1, ""},
  };
  // A path is handed on only when the whole text names an existing file; otherwise the mode is
  // still 1 but the path stays empty.
  for (const Case& c : cases) {
    fs::remove(HostPath("/mnt/mmc/CONFIG/isp_debug.txt"));
    if (c.file) Put("/mnt/mmc/CONFIG/isp_debug.txt", c.file);
    RecordStartOptionCheck();
    EXPECT_EQ(Record_isp_get_debug_mode(), c.mode) << (c.file ? c.file : "none");
    EXPECT_STREQ(Record_isp_get_file_to_read(), c.toRead) << (c.file ? c.file : "none");
  }
}

TEST_F(Options, OpdFileAndTuningVersion) {
  RecordStartOptionCheck();
  EXPECT_EQ(Record_isp_opd_path_get(), nullptr);
  EXPECT_EQ(Record_isp_tuning_ver_reload(0), nullptr);  // not in debug mode
  Put("/mnt/mmc/CONFIG/isp_debug.txt", "1\n");
  // The folder exists but is still empty, so the next check covers a search that finds nothing.
  fs::create_directories(HostPath("/mnt/mmc/isp_config"));
  RecordStartOptionCheck();
  EXPECT_EQ(Record_isp_opd_path_get(), nullptr);  // nothing found is none
  // The files are made out of name order. The expected one is first by name but second by
  // creation, so the result must not depend on which was written first.
  Put("/mnt/mmc/isp_config/b_opd_2.ini", "x");
  Put("/mnt/mmc/isp_config/a_opd_1.ini", "x");
  Put("/mnt/mmc/isp_config/opd.ini", "x");
  RecordStartOptionCheck();
  ASSERT_NE(Record_isp_opd_path_get(), nullptr);
  EXPECT_STREQ(Record_isp_opd_path_get(), "/mnt/mmc/isp_config/a_opd_1.ini");

  // The card's folder decides, and only with one version file.
  EXPECT_EQ(Record_isp_tuning_ver_reload(0), nullptr);
  // A built-in version file alone does not help while the card's isp_config folder exists: that
  // folder holds no version file yet, so the reload still gives nullptr.
  Put("/mnt/blackbox/bin/isp-ini/wdr/tuning_ver.txt", "WDR-7\n");
  EXPECT_EQ(Record_isp_tuning_ver_reload(1), nullptr);
  // The second line shows that only the first line becomes the version, without its line break.
  Put("/mnt/mmc/isp_config/isp_ver.txt", "K-1.4\nmore\n");
  ASSERT_NE(Record_isp_tuning_ver_reload(0), nullptr);
  EXPECT_STREQ(Record_isp_tuning_ver_get(), "K-1.4");
  // A second version file makes the choice ambiguous, so the reload refuses instead of picking
  // one.
  Put("/mnt/mmc/isp_config/old_ver.txt", "K-1.3\n");
  EXPECT_EQ(Record_isp_tuning_ver_reload(0), nullptr);
  // With the card's folder gone the built-in folder is used, and the argument picks the part: 1
  // reads the wdr file written above, 0 finds nothing.
  fs::remove_all(HostPath("/mnt/mmc/isp_config"));
  ASSERT_NE(Record_isp_tuning_ver_reload(1), nullptr);
  EXPECT_STREQ(Record_isp_tuning_ver_get(), "WDR-7");
  EXPECT_EQ(Record_isp_tuning_ver_reload(0), nullptr);  // no linear folder
  EXPECT_EQ(RecordTestROIGetNum(), 0);
}

TEST_F(Options, RecordDumpReadsAsItsExpectedText) {
  Recorder rec;
  RecordLog().SetLevel(3);
  bbtest::LogCapture log;
  {
    // The recorder's threads share this context, so it is filled under the lock. The block ends
    // the lock before RecordPrintInfo is called.
    auto lock = RecordContextLock();
    CORREX_INFO& i = RecordCtx().info;
    // Clears what starting the recorder left behind, so that fields not set below print as zero
    // and the text stays the same on every run.
    std::memset(&i, 0, sizeof i);
    std::snprintf(i.version, sizeof i.version, "0.20");
    i.recordStatus = 1;
    i.rearConnect[0] = 1;
    i.rearResolution[0] = 1;
    i.resolution.captureWidth[0] = 1920;
    i.fps.driveCapFPS[0] = 30;
    i.bitrate.driveFrontBitrate = 8000000;
    i.sdRatio[0].ratioDrive = 60;
    i.adas = 0x13;
    i.pip.front.width = 800;
    i.adasParam.ldwsDebug = 0x21;
    i.returnMute = 16;
    i.rtcTm.tm_sec = 15;
    i.rtcTm.tm_min = 30;
    i.rtcTm.tm_hour = 9;
    i.rtcTm.tm_mday = 4;
    i.rtcTm.tm_mon = 6;
    i.rtcTm.tm_year = 123;
  }
  RecordPrintInfo();
  // The dump's lines (the recorder's threads log beside it).
  std::string text;
  std::istringstream all(log.Text());
  for (std::string line; std::getline(all, line);)
    if (line.find("correxInfo.") != std::string::npos) text += line + "\n";
  std::ifstream golden(std::string(BB_TEST_SOURCE_DIR) + "/golden/print_info.txt");
  // Without this a missing file would compare as empty text. It also means that an updating run
  // needs an existing golden file.
  ASSERT_TRUE(golden.good());
  std::stringstream want;
  want << golden.rdbuf();
  // EXPECT rather than ASSERT, because a mismatch must not return before the next line can rewrite
  // the golden file.
  EXPECT_EQ(text, want.str());
  if (getenv("BB_UPDATE_GOLDEN")) std::ofstream(std::string(BB_TEST_SOURCE_DIR) + "/golden/print_info.txt") << text;
  RecordLog().SetLevel(1);
  // Drops the lines of the first dump, which would otherwise satisfy the search below.
  log.Clear();
  RecordPrintInfo();
  EXPECT_FALSE(log.Has("correxInfo."));  // only above level 2
}

// The test thread's waits, taken one at a time by the test.
struct Waits {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> seen;  // seconds, the stand-in's status then
  // How many waits may return: wait number n stays blocked until this is at least n. Guarded by
  // mu, as are seen and end.
  size_t allowed = 0;
  bool end = false;
};
Waits& W() {
  static Waits w;
  return w;
}
// Records the wait, wakes the test and blocks until the test lets this wait go. The first call
// makes seen.size() 1, which is above allowed = 0, so it blocks until allowed becomes 1. The
// result is false once end is set.
bool TestWait(int seconds) {
  Waits& w = W();
  std::unique_lock<std::mutex> lock(w.mu);
  w.seen.emplace_back(seconds, standin::GetStats().lastStatus);
  w.cv.notify_all();
  w.cv.wait(lock, [&] { return w.end || w.seen.size() <= w.allowed; });
  return !w.end;
}

// Builds the message as a head of two 32-bit words, count and index, then 12 bytes for each step:
// an 8-byte name field and a 32-bit number. A count of 0 means the real number of steps; another
// value lets a test claim a count that does not match the data.
std::vector<uint8_t> Script(std::vector<std::pair<const char*, uint32_t>> steps, uint32_t index = 0,
                            uint32_t count = 0) {
  std::vector<uint8_t> b(8 + 12 * steps.size(), 0);
  const uint32_t head[2] = {count ? count : static_cast<uint32_t>(steps.size()), index};
  std::memcpy(b.data(), head, 8);
  for (size_t i = 0; i < steps.size(); i++) {
    // Copies at most 7 characters into a zeroed 8-byte field, so the name is always terminated.
    std::strncpy(reinterpret_cast<char*>(&b[8 + 12 * i]), steps[i].first, 7);
    std::memcpy(&b[8 + 12 * i + 8], &steps[i].second, 4);
  }
  return b;
}

TEST_F(Options, TestScriptCyclesItsStepsAndRefusesHostileOnes) {
  Recorder rec;
  RecordTestSetWait(TestWait);
  // Hostile scripts: none of them starts the thread.
  auto big = Script({{"INF", 1}}, 0, 11);
  // Grown to 8 + 12 * 11 = 140 bytes to match the claimed 11 steps, so the length gives no reason
  // to refuse it and the count has to.
  big.resize(8 + 12 * 11);
  // In order: no steps, an index past the only step, too many steps, three steps claimed with two
  // present, and data shorter than the head.
  const std::vector<std::vector<uint8_t>> hostile = {
      Script({}, 0, 0), Script({{"INF", 1}}, 1), big, Script({{"INF", 1}, {"EVT", 1}}, 0, 3), {1, 0, 0, 0},
  };
  for (const auto& h : hostile) EXPECT_EQ(RecordTestScriptStart(h.data(), h.size()), -1);
  EXPECT_TRUE(W().seen.empty());

  auto script = Script({{"INF", 60}, {"EVT", 10}});
  rec.corvad->SendData(IPC_MSG_ID_CORREX_AUTO_RECORD_CHANGE, script.data(), script.size());
  Waits& w = W();
  {
    std::unique_lock<std::mutex> lock(w.mu);
    // Each wait is let go only after it has been seen, so the thread moves one step at a time.
    // wait_for gives up the mutex while it blocks, which lets TestWait add its entry.
    for (size_t step = 1; step <= 3; step++) {
      ASSERT_TRUE(w.cv.wait_for(lock, std::chrono::seconds(5), [&] { return w.seen.size() >= step; }));
      w.allowed = step;
      w.cv.notify_all();
    }
  }
  {
    std::lock_guard<std::mutex> lock(w.mu);
    // At least three, since letting the third wait go allows the thread to reach a fourth before
    // this lock is taken.
    ASSERT_GE(w.seen.size(), 3u);
    // Drive for 60 s, a G-sensor event for 10 s, and drive again.
    EXPECT_EQ(w.seen[0], (std::pair<int, int>{60, 1}));
    EXPECT_EQ(w.seen[1], (std::pair<int, int>{10, 2}));
    // A third wait of 60 s shows that the two-step script has gone back to its first step.
    EXPECT_EQ(w.seen[2].first, 60);
    // Must come before the stop: allowed is no longer raised, so a thread in its fourth wait would
    // stay blocked in TestWait.
    w.end = true;
  }
  w.cv.notify_all();
  RecordTestScriptStop();
  RecordTestSetWait(nullptr);
}

TEST_F(Options, TheTestThreadsWaitEndsAtOnceOnStop) {
  Recorder rec;
  auto script = Script({{"PRK", 3600}});
  ASSERT_EQ(RecordTestScriptStart(script.data(), script.size()), 0);
  // The status shows that the step has begun, so the stop meets a thread at work on its 3600 s
  // step and not one still starting.
  ASSERT_TRUE(bbtest::Eventually([] { return standin::GetStats().lastStatus == 16; }));
  auto begin = std::chrono::steady_clock::now();
  RecordTestScriptStop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

}  // namespace
