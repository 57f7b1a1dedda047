// The voice-prompt player: its queue as a table, and the player on a
// simulated board, whose aplay stand-in journals each play with the
// mixer's line-out level (one at a time, in queue order, at the request's
// volume, the speaker muted again, the stop, the direct plays), and the
// waits on the program's clock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "drivers/alsa_mixer.h"
#include "drivers/audio.h"
#include "drivers/device_drv.h"
#include "drivers/speaker.h"
#include "process/process.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"

namespace {

using namespace std::chrono_literals;
using bb::sim::SoundPlayed;
using bbtest::Eventually;

// The prompt files of these tests.
std::map<int, std::string> g_paths;
const char* TestPath(int id) {
  auto it = g_paths.find(id);
  return it == g_paths.end() ? nullptr : it->second.c_str();
}

constexpr double kShort = 0.12;

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_AUDIO", "4", 1);
    SetAlsaMixerClose();
    g_paths.clear();
    AddPrompt(1, "/mnt/blackbox/wav/turn_off.wav", bb::sim::MakeWav(kShort));
    for (int id : {2, 3, 4, 6}) {
      AddPrompt(id, "/mnt/blackbox/wav/p" + std::to_string(id) + ".wav", bb::sim::MakeWav(kShort));
    }
    AddPrompt(5, "/mnt/blackbox/wav/long.wav", bb::sim::MakeWav(30));  // outlasts every test
    AddPrompt(49, "/mnt/blackbox/wav/power_off_ring.wav", bb::sim::MakeWav(kShort));
    g_paths[150] = "/mnt/blackbox/wav/none.wav";  // no such file
    DeviceDrvSetWavPathSource(&TestPath);
    speaker_ = std::make_shared<CSpeaker>(13, "Speaker Driver");
  }
  void TearDown() override {
    if (audio_) audio_->Stop();
    audio_.reset();
    bb::drv::testing::Reset();
    DeviceDrvSetWavPathSource(nullptr);
    SetAlsaMixerClose();
  }

  void AddPrompt(int id, const std::string& path, const std::string& bytes) {
    g_paths[id] = path;
    ::mkdir(board_->Path("/mnt/blackbox/wav").c_str(), 0755);
    std::ofstream(board_->Path(path), std::ios::binary) << bytes;
  }
  CAudio& Start() {
    audio_ = std::make_shared<CAudio>(0, speaker_, "Audio Driver");
    return *audio_;
  }
  bool PlayedOut(CAudio& a) {
    return Eventually([&] { return a.Empty() == 0 && a.PlayStatus() == CAudio::kIdle; }, 10000);
  }
  std::vector<SoundPlayed> Sounds() { return bb::sim::SoundsPlayed(board_.board()); }
  std::vector<std::string> Paths() {
    std::vector<std::string> p;
    for (const auto& s : Sounds()) p.push_back(s.path);
    return p;
  }
  std::string Lineout() { return board_->Mixer()["lineout volume"]; }
  // No play began before the one before it had ended.
  static void ExpectOneAtATime(std::vector<SoundPlayed> sounds) {
    std::sort(sounds.begin(), sounds.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    for (size_t i = 1; i < sounds.size(); ++i) {
      EXPECT_GE(sounds[i].at, sounds[i - 1].at + sounds[i - 1].seconds - 1e-3) << sounds[i].path;
    }
  }

  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
  std::shared_ptr<CSpeaker> speaker_;
  std::shared_ptr<CAudio> audio_;
};

std::vector<int> Ids(const std::vector<WAV_FILE>& q) {
  std::vector<int> ids;
  for (const WAV_FILE& w : q) ids.push_back(w.id1);
  return ids;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST_F(Player, TheQueueAsATable) {
  // Without its thread the player only queues.
  bb::drv::testing::FailNextThreadCreate();
  CAudio& a = Start();
  struct Case {
    const char* what;
    std::vector<int> before;
    std::function<int(CAudio&)> op;
    int result;
    std::vector<int> after;
  };
  auto w = [](int id, int volume = 50) { return WAV_FILE{id, -1, -1, volume}; };
  const Case cases[] = {
      {"two prompts of one request", {}, [](CAudio& q) { return q.Play({5, 56, -1, 70}); }, 2, {5, 56}},
      {"a full queue drops its head", Range(100, 119), [&](CAudio& q) { return q.Play(w(7)); }, 20,
       [] { auto v = Range(101, 119); v.push_back(7); return v; }()},
      {"high priority goes to the head in its order", {4, 5},
       [](CAudio& q) { return q.HighPriorityPlay({47, 18, -1, 80}); }, 4, {47, 18, 4, 5}},
      {"high priority into a full queue loses the newest", Range(100, 119),
       [&](CAudio& q) { return q.HighPriorityPlay(w(9)); }, 20, [] { auto v = Range(100, 118); v.insert(v.begin(), 9); return v; }()},
      {"delete takes the first match only", {40, 39, 39}, [&](CAudio& q) { return q.Delete(w(39)); }, 1, {40, 39}},
      {"delete without a match", {40}, [&](CAudio& q) { return q.Delete(w(39)); }, 1, {40}},
      {"delete-all keeps the others", {39, 39, 40, 39}, [&](CAudio& q) { return q.DeleteAll(w(39, 0)); }, 1, {40}},
      {"delete-range takes the bounds too", {103, 104, 110, 105, 106, 107, 108},
       [&](CAudio& q) { return q.DeleteRange(w(104), w(107)); }, 1, {103, 110, 108}},
      {"delete-range with reversed bounds", {104, 105}, [&](CAudio& q) { return q.DeleteRange(w(107), w(104)); }, 1,
       {104, 105}},
      {"delete on an empty queue", {}, [&](CAudio& q) { return q.Delete(w(1)); }, -1, {}},
      {"delete-all on an empty queue", {}, [&](CAudio& q) { return q.DeleteAll(w(1)); }, -1, {}},
      {"delete-range on an empty queue", {}, [&](CAudio& q) { return q.DeleteRange(w(1), w(9)); }, -1, {}},
      {"pop from an empty queue", {}, [](CAudio& q) { WAV_FILE out{7, 7, 7, 7}; q.QueuePop(&out); return out.id1 + out.volume; }, -1, {}},
  };
  for (const Case& c : cases) {
    a.Clear();
    for (int id : c.before) a.Play(w(id));
    EXPECT_EQ(c.op(a), c.result) << c.what;
    EXPECT_EQ(Ids(a.Queued()), c.after) << c.what;
  }
  a.Clear();
  a.Play({5, 56, -1, 70});
  for (const WAV_FILE& q : a.Queued()) EXPECT_EQ((std::vector<int>{q.id2, q.id3, q.volume}), (std::vector<int>{-1, -1, 70}));
  EXPECT_TRUE(log_.Has("[Audio Driver] [QUEUE] Queue Overflow - top:19, id:7, volume:50\n"));
}

TEST_F(Player, PromptsPlayOneAtATimeInQueueOrderAtTheirVolume) {
  CAudio& a = Start();
  a.Disable();  // the enable flag does not gate playback
  a.Play({2, 3, -1, 80});
  a.Play({4, -1, -1, 30});
  ASSERT_TRUE(PlayedOut(a));
  auto sounds = Sounds();
  ASSERT_EQ(Paths(), (std::vector<std::string>{g_paths[2], g_paths[3], g_paths[4]}));
  EXPECT_EQ(sounds[0].lineout, "50");  // 80 % of 63
  EXPECT_EQ(sounds[1].lineout, "50");
  EXPECT_EQ(sounds[2].lineout, "18");
  EXPECT_NEAR(sounds[0].seconds, kShort, 0.01);
  ExpectOneAtATime(sounds);
  // The thread form of the player; the unmuted speaker keeps the last level.
  EXPECT_EQ(board_->Journal("tool")[0], "aplay -twav " + g_paths[2]);
  EXPECT_EQ(Lineout(), "18");
  EXPECT_EQ(a.GetPlayID(), -1);
  EXPECT_TRUE(log_.Has("Play : aplay -v -t wav " + g_paths[4] + "\n"));
  EXPECT_TRUE(log_.Has("Stop - id:4, volume:30\n"));
}

TEST_F(Player, AMutedSpeakerIsMutedAgainAfterEachPrompt) {
  speaker_->Mute();
  CAudio& a = Start();
  a.Play({2, -1, -1, 60});
  ASSERT_TRUE(PlayedOut(a));
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0].lineout, "37");
  EXPECT_EQ(Lineout(), "0");
  EXPECT_EQ(speaker_->GetMute(), 1);
  EXPECT_EQ(speaker_->GetVolume(), 50);  // the user's level is untouched
}

TEST_F(Player, TheSpeakerFollowsThePromptsUnlessHeldOn) {
  CAudio& a = Start();
  EXPECT_EQ(a.SpeakerOn(), 0);
  a.Play({5, -1, -1, 50});
  ASSERT_TRUE(Eventually([&] { return Sounds().size() == 1; }));
  EXPECT_EQ(a.SpeakerOn(), 1);  // mode 1: on while a prompt plays
  a.SpeakerControl(1);
  EXPECT_EQ(a.SpeakerOn(), 1) << "not cleared while a prompt plays";
  a.Stop();
  ASSERT_TRUE(PlayedOut(a));
  EXPECT_EQ(a.SpeakerOn(), 0);
  a.SpeakerControl(0);  // a playback screen: held on
  EXPECT_EQ(a.SpeakerOn(), 1);
  a.Play({2, -1, -1, 50});
  ASSERT_TRUE(PlayedOut(a));
  EXPECT_EQ(a.SpeakerOn(), 1);
  a.SpeakerDisable();  // no effect in mode 0
  EXPECT_EQ(a.SpeakerOn(), 1);
  a.SpeakerControl(1);
  EXPECT_EQ(a.SpeakerOn(), 0);
}

TEST_F(Player, PowerOffPromptsAndDirectPlaysAreSynchronous) {
  CAudio& a = Start();
  a.Play({1, 49, 2, 40});
  ASSERT_TRUE(PlayedOut(a));
  auto tools = board_->Journal("tool");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0], "aplay -t wav " + g_paths[1]);
  EXPECT_EQ(tools[1], "aplay -t wav " + g_paths[49]);
  EXPECT_EQ(tools[2], "aplay -twav " + g_paths[2]);

  // A direct play returns once its prompt has played.
  auto start = std::chrono::steady_clock::now();
  a.DirectPlay({3, 4, 6, 100});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  ASSERT_EQ(Sounds().size(), 4u);
  EXPECT_EQ(Sounds()[3].path, g_paths[3]);  // ids 2 and 3 of the request are not played
  EXPECT_EQ(Sounds()[3].lineout, "63");
  // DirectPlay2 plays prompt 1 at the level it finds.
  a.DirectPlay2(1);
  ASSERT_EQ(Sounds().size(), 5u);
  EXPECT_EQ(Sounds()[4].path, g_paths[1]);
  EXPECT_EQ(Sounds()[4].lineout, "63");
  EXPECT_TRUE(log_.Has("DirectPlay2 ID: 1, " + g_paths[1] + "\n"));
  EXPECT_TRUE(log_.Has("DirectPlay2 End\n"));
}

TEST_F(Player, RefusedAndMissingPromptsAreSkipped) {
  CAudio& a = Start();
  a.Play({150, 191, -1, 50});
  a.Play({2, -1, -1, 0});  // queued, dropped at its turn
  a.Play({3, -1, -1, 50});
  ASSERT_TRUE(PlayedOut(a));
  EXPECT_EQ(Paths(), (std::vector<std::string>{g_paths[3]}));
  EXPECT_TRUE(log_.Has("File is not exist. ID:150, volume:50, path:" + g_paths[150] + "\n"));
  EXPECT_TRUE(log_.Has("File is not exist. ID:191, volume:50, path:\n"));
  EXPECT_FALSE(log_.Has("ID:2, volume:0"));

  a.DirectPlay({-3, -1, -1, 50});
  EXPECT_TRUE(log_.Has("Invalid Audio ID:-3\n"));
  a.DirectPlay({2, -1, -1, 0});
  EXPECT_TRUE(log_.Has("Invalid Audio ID:2\n"));
  a.DirectPlay2(2);
  EXPECT_FALSE(log_.Has("DirectPlay2 ID"));
  // While a prompt plays a direct play does nothing.
  a.Play({5, -1, -1, 50});
  ASSERT_TRUE(Eventually([&] { return Sounds().size() == 2; }));
  log_.Clear();
  a.DirectPlay({2, -1, -1, 50});
  a.DirectPlay2(1);
  EXPECT_EQ(log_.Text().find("DirectPlay"), std::string::npos);
  EXPECT_EQ(Sounds().size(), 2u);
  EXPECT_EQ(a.GetPlayID(), 5);

}

TEST_F(Player, StopEndsItsOwnPlayerOnly) {
  // Another aplay on the board, not this player's.
  pid_t other = bb::board::Spawn({"/usr/bin/aplay", "-twav", g_paths[5]});
  ASSERT_GT(other, 0);
  ASSERT_TRUE(Eventually([&] { return Sounds().size() == 1; }));
  ASSERT_TRUE(Eventually([&] { return AppIsRunning("aplay") == other; }));  // found by its name

  CAudio& a = Start();
  EXPECT_EQ(a.Stop(), 1);  // nothing of its own plays
  a.Play({5, 2, -1, 50});
  ASSERT_TRUE(Eventually([&] { return Sounds().size() == 2; }));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a.Stop(), 1);
  ASSERT_TRUE(PlayedOut(a));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  auto sounds = Sounds();
  ASSERT_EQ(sounds.size(), 2u);  // the queued prompt 2 went with the queue
  EXPECT_FALSE(sounds[0].stopped);
  EXPECT_TRUE(sounds[1].stopped);
  EXPECT_TRUE(log_.Has("Play Stopped\n"));
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0);  // still playing
  ::kill(other, SIGTERM);
  ::waitpid(other, nullptr, 0);
}

TEST_F(Player, DirectPlaysAndTheThreadNeverRunTwoPlayers) {
  for (int id : {2, 3, 4, 6}) AddPrompt(id, g_paths[id], bb::sim::MakeWav(0.04));
  CAudio& a = Start();
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        a.Play({2 + t, -1, -1, 50});
        a.DirectPlay({6, -1, -1, 50});
      }
    });
  }
  for (auto& c : callers) c.join();
  ASSERT_TRUE(PlayedOut(a));
  auto sounds = Sounds();
  EXPECT_GE(sounds.size(), 12u);
  ExpectOneAtATime(sounds);
}

TEST_F(Player, WaitsRunOnTheProgramsClock) {
  bb::timer::testing::ManualClock clock;
  CAudio& a = Start();
  // Idle and empty: at once, without a poll.
  EXPECT_EQ(a.WaitEnd(), 1);
  EXPECT_EQ(a.WaitEndWithBatteryCheck(nullptr), 1);
  EXPECT_FALSE(log_.Has("run Audio Wait"));

  // Nothing starts: WaitPlay gives up after 200 ms.
  auto play = std::async(std::launch::async, [&] { return a.WaitPlay(); });
  ASSERT_TRUE(Eventually([&] { return log_.Has("Wait Play. Top:0, Status:0\n"); }));  // its start is taken
  EXPECT_EQ(play.wait_for(150ms), std::future_status::timeout);
  clock.Advance(200);
  EXPECT_EQ(play.get(), 0);
  EXPECT_TRUE(log_.Has("Wait Play...time out.\n"));

  // A prompt that does not end: WaitEnd gives up after 30 s.
  a.Play({5, 2, -1, 50});
  EXPECT_EQ(a.WaitPlay(), 1) << "the prompt's start is seen within a poll";
  ASSERT_TRUE(Eventually([&] { return a.PlayStatus() == CAudio::kPlaying; }));
  auto end = std::async(std::launch::async, [&] { return a.WaitEnd(); });
  ASSERT_TRUE(Eventually([&] { return log_.Has("Wait Stop. Top:1, Status:1\n"); }));
  clock.Advance(29999);
  EXPECT_EQ(end.wait_for(300ms), std::future_status::timeout);
  clock.Advance(1);
  EXPECT_EQ(end.get(), 0);
  EXPECT_TRUE(log_.Has("Wait Stop...time out.\n"));
  EXPECT_EQ(a.Empty(), 1);  // the time-out leaves the queue

  // The external supply goes: the battery wait ends while prompts wait.
  static std::atomic<int> dc{1};
  auto battery = std::async(std::launch::async, [&] { return a.WaitEndWithBatteryCheck([] { return dc.load(); }); });
  EXPECT_EQ(battery.wait_for(250ms), std::future_status::timeout);
  dc = 0;
  EXPECT_EQ(battery.get(), 1);
  EXPECT_EQ(a.Empty(), 1);
}

// A prompt put at the head is waited for alone: the prompt playing before
// it and itself, not the queue behind (the phone's volume test holds the
// state machine no longer than that).
TEST_F(Player, TheWaitForTheHeadEndsWithItsPromptNotWithTheQueue) {
  AddPrompt(7, "/mnt/blackbox/wav/half.wav", bb::sim::MakeWav(0.5));
  AddPrompt(8, "/mnt/blackbox/wav/second.wav", bb::sim::MakeWav(1.0));
  CAudio& a = Start();
  EXPECT_EQ(a.WaitHeadEnd(), 1) << "nothing at the head: at once";
  a.Play({7, -1, -1, 50});
  for (int i = 0; i < 4; ++i) a.Play({8, -1, -1, 50});
  a.HighPriorityPlay({2, -1, -1, 80});
  EXPECT_EQ(a.WaitHeadEnd(), 1);
  std::vector<std::string> paths = Paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), g_paths[2]), paths.end()) << "the ring has played";
  EXPECT_GE(a.Empty(), 3) << "the prompts behind it still wait";
}

TEST_F(Player, APromptAfterTheSpeakerLeftTheRegistrySetsTheLiveSpeaker) {
  // A firmware upgrade deletes the speaker driver and keeps the player.
  speaker_.reset();
  ASSERT_EQ(DeviceDrvCreateDriver(13), 1);
  ASSERT_EQ(DeviceDrvCreateDriver(0), 1);
  speakerDrv->Mute();
  DeviceDrvDestroyDriver(13);
  ASSERT_FALSE(speakerDrv);
  audioDrv->Play({2, -1, -1, 70});
  ASSERT_TRUE(Eventually([&] { return Sounds().size() == 1 && audioDrv->PlayStatus() == CAudio::kIdle; }, 10000));
  EXPECT_EQ(Sounds()[0].lineout, "44");
  EXPECT_EQ(Lineout(), "0");
}

}  // namespace
