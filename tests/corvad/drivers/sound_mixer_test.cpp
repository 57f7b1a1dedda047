// The mixer functions, the speaker and the microphone on a simulated board:
// the values the board's mixer shows, the error codes of a mixer without
// an element or without its plugin (the next call tries again), three
// threads at once, and that the ALSA library of a board's program reaches
// no sound card of the host.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/alsa_mixer.h"
#include "drivers/device_drv.h"
#include "drivers/lcd.h"
#include "drivers/mic.h"
#include "drivers/speaker.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

constexpr const char* kLineout = "lineout volume";

class Mixer : public ::testing::Test {
 protected:
  void MakeBoard(const bb::sim::BoardOptions& options = {}) {
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    SetAlsaMixerClose();  // no handle of another board stays open
    log_.Clear();
  }
  void SetUp() override { MakeBoard(); }
  void TearDown() override {
    bb::drv::testing::Reset();
    SetAlsaMixerClose();
  }
  std::map<std::string, std::string> M() { return board_->board().Mixer(); }
  std::string Lineout() { return M()[kLineout]; }

  bbtest::LogCapture log_;
  std::unique_ptr<bb::sim::TempBoard> board_;
};

TEST_F(Mixer, TheSpeakersLevelsReachTheLineOut) {
  CSpeaker s(13, "Speaker Driver");
  // The start volume 50 on the range 0-63.
  EXPECT_EQ(Lineout(), "31");
  EXPECT_EQ(s.GetMute(), 0);
  struct Step {
    const char* what;
    std::function<int()> call;
    int result;
    const char* lineout;
    int mute;
  };
  const Step steps[] = {
      {"SetVolume(100)", [&] { return s.SetVolume(100); }, 0, "63", 0},
      {"SetVolume(0) mutes", [&] { return s.SetVolume(0); }, 0, "0", 1},
      {"Unmute at volume 0 skips", [&] { return s.Unmute(); }, 0, "0", 1},
      {"SetVolume(30) unmutes", [&] { return s.SetVolume(30); }, 0, "18", 0},
      {"Mute", [&] { return s.Mute(); }, 1, "0", 1},
      {"Mute again skips", [&] { return s.Mute(); }, 0, "0", 1},
      {"Unmute", [&] { return s.Unmute(); }, 1, "18", 0},
      {"SetTempVolume at the same level does nothing", [&] { return s.SetTempVolume(30); }, 0, "18", 0},
      {"SetTempVolume(80)", [&] { return s.SetTempVolume(80); }, 0, "50", 0},
      {"TempMute keeps the flags", [&] { s.TempMute(); return s.GetMute(); }, 0, "0", 0},
      {"TempUnmute", [&] { s.TempUnmute(); return s.GetMute(); }, 0, "50", 0},
      {"SetVolumeWithoutMute(0) leaves the flag", [&] { return s.SetVolumeWithoutMute(0); }, 0, "0", 0},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(st.call(), st.result) << st.what;
    EXPECT_EQ(Lineout(), st.lineout) << st.what;
    EXPECT_EQ(s.GetMute(), st.mute) << st.what;
  }
  EXPECT_EQ(s.GetVolume(), 0);
  EXPECT_TRUE(log_.Has("[Speaker Driver] Speaker Driver, ID:13, Dbg:0\n"));
  EXPECT_TRUE(log_.Has("Unmute. skip. volume(0) is zero or already unmute(1)\n"));
  EXPECT_TRUE(log_.Has("SetTempVolume(0). Volume - 80 \n"));
  // Muted, a temporary level sounds and the result tells that it was muted.
  s.SetVolume(40);
  s.Mute();
  EXPECT_EQ(s.SetTempVolume(40), 1);
  EXPECT_EQ(Lineout(), "25");
}

TEST_F(Mixer, TheMicrophonesLevelSwitchesTheCapturePath) {
  CMic mic(14, "Mic Driver");
  const std::map<std::string, std::string> on = {{"LADC input Mixer LINEINL", "on"},
                                                 {"ADC volume", "160"},
                                                 {"ADC input gain control", "10"},
                                                 {"AIF1 ADC timeslot 0 volume", "160"}};
  const std::map<std::string, std::string> off = {{"LADC input Mixer LINEINL", "off"},
                                                  {"ADC volume", "0"},
                                                  {"ADC input gain control", "0"},
                                                  {"AIF1 ADC timeslot 0 volume", "0"}};
  EXPECT_EQ(M(), on);
  mic.Mute();
  EXPECT_EQ(M(), off);
  EXPECT_EQ(mic.GetMute(), 1);
  mic.Unmute();
  EXPECT_EQ(M(), on);
  EXPECT_EQ(mic.SetVolume(0), 0);
  EXPECT_EQ(M(), off);
  EXPECT_EQ(mic.SetVolume(7), 0);  // any level above 0 is fully on
  EXPECT_EQ(M(), on);
  // The line switch, and the types that touch nothing.
  EXPECT_EQ(SetAlsaMute(2, 1), 0);
  EXPECT_EQ(M()["Line"], "on");
  EXPECT_EQ(SetAlsaMute(0, 0), 1);
  EXPECT_EQ(SetAlsaVolume(1, 50), 1);
  EXPECT_EQ(SetAlsaMixerMute(2, "no such element", 1), 6);
  auto after = M();
  EXPECT_EQ(after["Line"], "on");
  EXPECT_EQ(after.count(kLineout), 0u);
}

TEST_F(Mixer, AMissingElementFailsWithSixAndTheNextCallReopens) {
  bb::sim::BoardOptions options;
  options.mixerDrop = "ADC volume";
  MakeBoard(options);
  CMic mic(14, "Mic Driver");
  EXPECT_TRUE(log_.Has("[ALSA MIC] selem id find failed.........\n"));
  EXPECT_TRUE(log_.Has("SetVolume(6). Volume - 100 \n"));
  EXPECT_EQ(M()["LADC input Mixer LINEINL"], "on");  // the elements before it were set
  size_t closes = log_.Count("[ALSA] snd_mixer close !!!!");
  EXPECT_EQ(closes, 1u);
  EXPECT_EQ(mic.SetVolume(100), 6);
  EXPECT_EQ(log_.Count("[ALSA] snd_mixer close !!!!"), 2u);
  EXPECT_EQ(mic.GetVolume(), 100);  // the level stays for the next try
  // The speaker's element is there: a fresh mixer serves it.
  CSpeaker s(13, "Speaker Driver");
  EXPECT_EQ(Lineout(), "31");
}

TEST_F(Mixer, WithoutItsPluginTheMixerCannotBeAttached) {
  bb::sim::BoardOptions options;
  options.mixerPlugin = false;
  MakeBoard(options);
  CSpeaker s(13, "Speaker Driver");
  EXPECT_TRUE(log_.Has("SetVolume(3). Volume - 50 \n"));
  EXPECT_EQ(s.SetVolume(20), 3);  // tried again, still no mixer
  EXPECT_EQ(SetAlsaMixerOpen(), 3);
  EXPECT_EQ(s.GetVolume(), 20);
  EXPECT_TRUE(M().empty());
}

TEST_F(Mixer, ThreeThreadsUseTheOneHandleInTurn) {
  // The microphone's calls fail and close the mixer while the speaker and
  // the line switch use it.
  bb::sim::BoardOptions options;
  options.mixerDrop = "ADC volume";
  MakeBoard(options);
  constexpr int kCalls = 40;
  std::vector<int> speaker, mic, line;
  std::thread a([&] {
    for (int i = 0; i < kCalls; ++i) speaker.push_back(SetAlsaVolume(2, i % 2 ? 100 : 50));
  });
  std::thread b([&] {
    for (int i = 0; i < kCalls; ++i) mic.push_back(SetAlsaVolume(0, 100));
  });
  std::thread c([&] {
    for (int i = 0; i < kCalls; ++i) line.push_back(SetAlsaMute(2, i % 2));
  });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(speaker, std::vector<int>(kCalls, 0));
  EXPECT_EQ(mic, std::vector<int>(kCalls, 6));
  EXPECT_EQ(line, std::vector<int>(kCalls, 0));
  EXPECT_EQ(Lineout(), "63");
  EXPECT_EQ(M()["Line"], "on");
}

TEST_F(Mixer, ProgramEndAndUpgradeMuteTheSpeaker) {
  ASSERT_EQ(DeviceDrvCreateDriver(13), 1);
  ASSERT_EQ(DeviceDrvCreateDriver(12), 1);
  EXPECT_EQ(Lineout(), "31");
  DeviceDrvDestroy();
  EXPECT_EQ(Lineout(), "0");
  EXPECT_EQ(speakerDrv->GetMute(), 1);
  EXPECT_TRUE(log_.Has("[Lcd Driver] disable\n"));
  speakerDrv->Unmute();
  EXPECT_EQ(Lineout(), "31");
  DeviceDrvDestroyForFirmwareUpgrade();
  EXPECT_EQ(Lineout(), "0");
  EXPECT_FALSE(speakerDrv);
  EXPECT_TRUE(lcdDrv);  // the display stays for the upgrade
}

// The ALSA library of a board's program reads the board's configuration
// only: "default" is the board's mixer and a PCM that plays into nothing,
// and the host's cards are not there at all.
TEST_F(Mixer, NothingReachesTheHostsSoundCard) {
  const char* conf = std::getenv("ALSA_CONFIG_PATH");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(std::string(conf), board_->root() + "/etc/asound.conf");
  snd_ctl_t* ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, "default", 0), 0);
  snd_ctl_card_info_t* info;
  snd_ctl_card_info_alloca(&info);
  ASSERT_EQ(snd_ctl_card_info(ctl, info), 0);
  EXPECT_STREQ(snd_ctl_card_info_get_driver(info), "boardsim");
  snd_ctl_close(ctl);
  snd_pcm_t* pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0), 0);
  EXPECT_EQ(snd_pcm_type(pcm), SND_PCM_TYPE_NULL);
  snd_pcm_close(pcm);
  for (const char* host : {"hw:0", "plughw:0,0", "sysdefault", "pulse"}) {
    EXPECT_LT(snd_ctl_open(&ctl, host, 0), 0) << host;
    EXPECT_LT(snd_pcm_open(&pcm, host, SND_PCM_STREAM_PLAYBACK, 0), 0) << host;
  }
}

}  // namespace
