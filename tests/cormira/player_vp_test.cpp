// The player wrapper against a recording fake of the player: the layout
// table, the display calls a layout makes, the media parameters, the
// media information it reads, the frame request and the events it hands
// to the process's queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_player.h"
#include "ipc/ids_cormira.h"
#include "ipc/ipc.h"
#include "player_layout.h"
#include "player_paths.h"
#include "player_vp.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace cormira_test {
namespace {

// An entry as F (full screen) or Q (inset) and its z-order, lower case when
// off, "." when not set.
std::string Layout(int count, int type) {
  VIDEO_SETTING s = GetPlayPipPositionValue(count, type);
  std::string out;
  for (const VIDEO_SETTING_ENTRY& e : s.entry) {
    if (!out.empty()) out += " ";
    // Zero width alone decides that an entry is not set; its other fields are then ignored.
    if (e.w == 0) {
      out += ".";
      continue;
    }
    // Any other rectangle becomes '?', which no expected string contains, so a wrong position or
    // size fails the comparison.
    char kind = e.x == 0 && e.y == 0 && e.w == 480 && e.h == 320 ? 'F' : e.x == 240 && e.y == 0 && e.w == 240 && e.h == 160 ? 'Q' : '?';
    // Adding 32 turns F into f and Q into q, marking an entry that has a place but is switched
    // off.
    out += static_cast<char>(e.enable ? kind : kind + ('a' - 'A'));
    out += std::to_string(e.zorder);
  }
  return out;
}

// Types that share a layout share a row. For type 3 with three channels, "F1 F3 f2 ." means that
// the second entry lies on top at z 3, the third has z 2 but is off, and the fourth is not set.
// With one channel the result is the same for all listed types.
TEST(PlayerLayout, EveryTypeForOneToFourChannels) {
  struct Row {
    std::vector<int> types;
    const char* byCount[4];  // 1, 2, 3, 4 channels
  };
  const Row rows[] = {
      {{2}, {"F2 F1 . .", "F2 F1 . .", "F3 F1 F2 .", "F4 F1 F3 F2"}},
      {{1, 5, 6}, {"F2 F1 . .", "Q2 F1 . .", "Q2 F1 . .", "Q2 F1 . ."}},
      {{3}, {"F2 F1 . .", "F1 F2 . .", "F1 F3 f2 .", "F1 F4 f2 f3"}},
      {{7}, {"F2 F1 . .", "F1 F2 F3 f3", "F1 F2 F3 f3", "F1 F2 F4 f3"}},
      {{8, 11, 13}, {"F2 F1 . .", "Q1 F2 . .", "Q1 F2 . .", "Q1 F2 . ."}},
      {{10}, {"F2 F1 . .", "F1 F3 F2 F4", "F1 F3 F2 F4", "F1 F3 F2 F4"}},
      {{0, 4, 9, 12, 14, -1}, {"F2 F1 . .", "F1 Q2 . .", "F1 Q2 . .", "F1 Q2 . ."}},
  };
  for (const Row& r : rows) {
    for (int type : r.types) {
      for (int count = 1; count <= 4; ++count) {
        EXPECT_EQ(Layout(count, type), r.byCount[count - 1]) << "type " << type << ", " << count << " channels";
      }
    }
  }
}

class Wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // Assigning a fresh value resets the one shared object in place. It has to happen before the
    // wrapper starts, or a failure set by an earlier test could reach the start-up.
    Fake() = FakePlayer{};
    ASSERT_EQ(PLAYER_VP_Init(), 1);
    // Drops the lines of the start-up itself, so that tests can compare the complete list of
    // calls.
    Fake().Clear();
  }
  void TearDown() override { PLAYER_VP_DeInit(); }
  bbtest::LogCapture log_;
};

TEST_F(Wrapper, TheMainChannelFirstThenTheOthers) {
  struct Case {
    int count, type;
    std::vector<std::string> calls;
  };
  // The star marks the main channel, which comes first. For two recordings of type 0 the layout is
  // "F1 Q2": entry 1 has the higher z, so the inset is laid out before the full-screen entry 0.
  // Type 10 with four gives "F1 F3 F2 F4", hence entry 3 and then 0, 1, 2. With no recordings
  // there is still one call, all zeros.
  const Case cases[] = {
      // One recording with type 3 shows full screen at z 2.
      {1, 3, {"SetDisplay 0* 0,0 480x320 z2 on [0 480 320] ch0"}},
      {2, 0, {"SetDisplay 1* 240,0 240x160 z2 on [0 480 320] ch1", "SetDisplay 0 0,0 480x320 z1 on [0 480 320] ch0"}},
      {2, 2, {"SetDisplay 0* 0,0 480x320 z2 on [0 480 320] ch0", "SetDisplay 1 0,0 480x320 z1 on [0 480 320] ch1"}},
      // Two recordings with type 7: entry 2 is the main one and has no
      // recording, so its channel gets nothing but zeros.
      {2, 7,
       {"SetDisplay 2* 0,0 0x0 z0 off [0 0 0] ch0", "SetDisplay 0 0,0 480x320 z1 on [0 480 320] ch0",
        "SetDisplay 1 0,0 480x320 z2 on [0 480 320] ch1"}},
      // Three or four: the main, the largest, then the rest in order.
      {3, 3,
       {"SetDisplay 1* 0,0 480x320 z3 on [0 480 320] ch1", "SetDisplay 0 0,0 480x320 z1 on [0 480 320] ch0",
        "SetDisplay 2 0,0 480x320 z2 off [0 480 320] ch2"}},
      {4, 10,
       {"SetDisplay 3* 0,0 480x320 z4 on [0 480 320] ch3", "SetDisplay 0 0,0 480x320 z1 on [0 480 320] ch0",
        "SetDisplay 1 0,0 480x320 z3 on [0 480 320] ch1", "SetDisplay 2 0,0 480x320 z2 on [0 480 320] ch2"}},
      {0, 2, {"SetDisplay 0* 0,0 0x0 z0 off [0 0 0] ch0"}},
  };
  for (const Case& c : cases) {
    Fake().Clear();
    EXPECT_EQ(PLAYER_VP_SetDisplay(c.count, c.type), 1);
    // Compares whole lists, so a call too many or in another order fails as well as a wrong value.
    EXPECT_EQ(Fake().calls, c.calls) << c.count << " channels, type " << c.type;
  }
  // Playing with the display set lays it out first.
  Fake().Clear();
  EXPECT_EQ(PLAYER_VP_Play(1, 2, 1), 0);
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetDisplay 0* 0,0 480x320 z2 on [0 480 320] ch0", "Play"}));
  Fake().Clear();
  EXPECT_EQ(PLAYER_VP_Play(1, 2, 0), 0);
  EXPECT_EQ(Fake().calls, std::vector<std::string>{"Play"});
}

TEST_F(Wrapper, MediaParametersOfOneToFiveFiles) {
  char paths[5][64] = {"/mnt/mmc/INF/a_1.avi", "/mnt/mmc/INF/a_2.avi", "", "/mnt/mmc/INF/a_3.avi",
                       "/mnt/mmc/INF/a_4.avi"};
  // A single file is copied to every path slot and played without multidec.
  PLAYER_VP_SetParam(paths, 1, 0);
  EXPECT_EQ(Fake().media.count, 1);
  EXPECT_EQ(Fake().media.multidec, 0);
  for (const auto& slot : Fake().media.path) EXPECT_STREQ(slot, "/mnt/mmc/INF/a_1.avi");
  EXPECT_EQ(Fake().media.reusedec, 1);

  // Five files are cut to the first four slots: a_1, a_2, an empty one and a_3. The empty one is
  // skipped and the rest close up, so a_3 moves from index 3 to 2, the count is 3 and a_4 is never
  // used.
  PLAYER_VP_SetParam(paths, 5, 0);
  EXPECT_TRUE(log_.Has("filenum(5) is over than VRKPLAYER_MAX_TRACK(4)"));
  EXPECT_EQ(Fake().media.multidec, 1);
  EXPECT_EQ(Fake().media.count, 3) << "the empty slot counts as none";
  EXPECT_STREQ(Fake().media.path[2], "/mnt/mmc/INF/a_3.avi");
  EXPECT_STREQ(Fake().media.path[3], "");
  // The zoom-support value in this line is the 1 that the fake wrote into the parameters during
  // the call.
  EXPECT_TRUE(log_.Has("multidec: 1, reusedec: 1, zoom-support: 1"));

  PLAYER_VP_SetParam(paths, 1, 1);
  EXPECT_EQ(Fake().media.picture, 1);
}

TEST_F(Wrapper, MediaInformationOfOneFileAndOfSeveral) {
  VRKPLAYER_MEDIA_INFO one{};
  // With one file, the channels are its video tracks and the length is that of the file as a
  // whole.
  one.durationMs = 60000;
  one.videoTracks = 2;
  one.track[0] = {1920, 1080, {}, 0, {}};
  one.track[1] = {1280, 720, {}, 0, {}};
  Fake().info = {one};
  int ch = 0, w[4] = {}, h[4] = {}, total = 0;
  ASSERT_EQ(PLAYER_VP_GetInfo(1, &ch, w, h, &total), 1);
  EXPECT_EQ(ch, 2);
  EXPECT_EQ(total, 60000);
  EXPECT_EQ(w[1], 1280);
  EXPECT_EQ(h[0], 1080);

  // Several: the shortest of every file's track and, where it has sound,
  // of its sound.
  VRKPLAYER_MEDIA_INFO a{}, b{};
  a.track[0] = {640, 360, {}, 5000, {}};
  a.hasAudio = 1;
  a.audioDurationMs = 4900;
  b.track[0] = {320, 180, {}, 4950, {}};
  b.audioDurationMs = 100;  // not counted without the flag
  Fake().info = {a, b};
  // The length is the least of 5000, 4900 and 4950; the 100 of b does not count because its sound
  // flag is unset. Each file is one channel here, so index 1 holds the size of b's first track.
  ASSERT_EQ(PLAYER_VP_GetInfo(2, &ch, w, h, &total), 1);
  EXPECT_EQ(ch, 2);
  EXPECT_EQ(total, 4900);
  EXPECT_EQ(w[1], 320);
  EXPECT_EQ(h[1], 180);
  // Only index 0 has an entry now, so asking for the second file fails and the whole query returns
  // 0.
  Fake().info = {a};
  EXPECT_EQ(PLAYER_VP_GetInfo(2, &ch, w, h, &total), 0) << "a file without information";
}

TEST_F(Wrapper, LengthAndPositionAndTheirOppositeSenses) {
  // The value is 4294967296 + 5000, so the check below shows that only the low 32 bits reach the
  // int.
  Fake().duration = 0x1'0000'1388;  // the low 32 bits: 5000
  Fake().position = 1234;
  int len = 0, pos = 0;
  EXPECT_EQ(PLAYER_VP_GetLen(&len), 1);
  EXPECT_EQ(len, 5000);
  // Success is 1 for the length but 0 for the position, and failure is the other way round, so
  // callers cannot share one check.
  EXPECT_EQ(PLAYER_VP_GetPos(&pos), 0);
  EXPECT_EQ(pos, 1234);
  Fake().result = VRKPLAYER_ERR_STATE;
  EXPECT_EQ(PLAYER_VP_GetLen(&len), 0);
  EXPECT_EQ(PLAYER_VP_GetPos(&pos), 1);
  EXPECT_TRUE(log_.Has("GetLen Error - End"));
  EXPECT_NE(PLAYER_VP_Pause(), 0);
  EXPECT_TRUE(log_.Has("Play - VRKPLAYER_Pause error"));
  Fake().result = 0;
  Fake().Clear();
  // Distances given as negative numbers reach the player without their sign.
  PLAYER_VP_FF(1, -2000, 0);
  PLAYER_VP_Rewind(1, -3000, 0);
  PLAYER_VP_Seek(700);
  // Step 1 passes on the offset and the last pair, 480x320. Step 0 with the same numbers sends an
  // empty rectangle, so the step alone decides whether the view is zoomed.
  PLAYER_VP_Zoom(CORMIRA_ZOOM{1, 2, 360, 190, 1920, 1080, 1200, 700, 480, 320});
  PLAYER_VP_Zoom(CORMIRA_ZOOM{0, 2, 360, 190, 1920, 1080, 1200, 700, 480, 320});
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Forward 2000", "Rewind 3000", "Seek 1 700", "Zoom 360,190 480x320",
                                                     "Zoom 0,0 0x0"}));
}

TEST_F(Wrapper, AFrameRequestOfAnyOtherSizeIsRefused) {
  // Filling with 7 makes each byte that the wrapper changes stand out.
  std::vector<uint8_t> request(380, 7);
  PLAYER_VP_GetThumbnail(request.data(), 380);
  EXPECT_TRUE(log_.Has("PLAYER_VP_GetThumbnail: Invalid argsize (380)"));
  PLAYER_VP_GetThumbnail(nullptr, 184);
  // Checked after both refusals, the wrong size and the null pointer, to show that neither got as
  // far as the player.
  EXPECT_TRUE(Fake().Calls("ExtractFrame").empty());
  PLAYER_VP_GetThumbnail(request.data(), 184);
  ASSERT_EQ(Fake().frameRequest.size(), 184u);
  // The wrapper sets byte 172 to 1 in a copy of its own: the neighbouring byte is still 7, and so
  // is byte 172 of the caller's request.
  EXPECT_EQ(Fake().frameRequest[172], 1);
  EXPECT_EQ(Fake().frameRequest[171], 7);
  EXPECT_EQ(request[172], 7) << "the message is left as it came";
}

TEST_F(Wrapper, EventsGoToTheProcesssQueue) {
  bb::sim::BoardOptions o;
  o.resources = false;
  bb::sim::TempBoard board(o);
  IPCMessageInit(0, "wrapper-test");
  struct Row {
    int event;
    int64_t value;
    uint32_t id;  // 0: nothing sent
    uint32_t length;
  };
  // Id 3019 serves two events: a position event carries no data, an error carries its code in 4
  // bytes, and the length tells them apart. The unknown 0x55 sends nothing and is only logged, in
  // hexadecimal.
  const Row rows[] = {{VRK_EVT_NONE, 0, 0, 0},   {VRK_EVT_START, 0, 3027, 0},   {VRK_EVT_STOP, 0, 0, 0},
                      {VRK_EVT_EOS, 0, 3029, 0}, {VRK_EVT_POS, 0, 3019, 0},     {VRK_EVT_DFLOW, 0, 0, 0},
                      {VRK_EVT_ERR, -22, 3019, 4}, {0x55, 0, 0, 0}};
  for (const Row& r : rows) {
    PLAYER_VP_Cb(nullptr, nullptr, 0, r.event, r.value);
    IPC_MESSAGE m;
    // Takes the single message a row may cause, so the next row starts with an empty queue and a 0
    // there really means that nothing was sent.
    int got = IPCMessageReceive(&m, IPC_QUEUE_CORMIRA);
    if (r.id == 0) {
      EXPECT_EQ(got, 0) << "event " << r.event;
      continue;
    }
    ASSERT_EQ(got, 1) << "event " << r.event;
    EXPECT_EQ(m.id, r.id);
    EXPECT_EQ(m.length, r.length);
    if (r.length == 4) {
      int32_t code = 0;
      std::memcpy(&code, m.data, 4);
      EXPECT_EQ(code, r.value);
    }
  }
  EXPECT_TRUE(log_.Has("CB - Unknown event : 55"));
}

TEST(PlayerPaths, ACaptureGoesOnlyToAPlainJpegNameInAJpegFolder) {
  struct Case {
    const char* path;
    bool ok;
  };
  // The refused paths each break one rule: the ending must be lower-case .jpg, the name may not
  // start with a dot or hold a space or a further folder, and the folder must be exactly JPEG
  // under an absolute card path. Dots and dashes inside the name are fine.
  const Case cases[] = {
      {"/mnt/mmc/JPEG/20240101_101010_USR_1.jpg", true}, {"/mnt/mmc1/JPEG/a-b.c.jpg", true},
      {"/mnt/mmc/JPEG/x.JPG", false},  {"/mnt/mmc/JPEG/.jpg", false},          {"/mnt/mmc/JPEG/..x.jpg", false},
      {"/mnt/mmc/JPEG/a/b.jpg", false}, {"/mnt/mmc/JPEG/a b.jpg", false},      {"/mnt/mmc/INF/a.jpg", false},
      {"/mnt/mmc/JPEGx/a.jpg", false},  {"/tmp/a.jpg", false},                 {"mnt/mmc/JPEG/a.jpg", false},
      {"/mnt/mmc/JPEG/a.jpg.png", false}, {"", false},
  };
  for (const Case& c : cases) {
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", c.path);
    EXPECT_EQ(PlayerCapturePathUsable(text, sizeof text), c.ok) << c.path;
  }
  // Builds a path that looks right at both ends, with 14 bytes of folder and .jpg in bytes 252 to
  // 255, but has no terminating zero in the buffer. Only the missing end can make it fail.
  char full[256];
  std::memset(full, 'a', sizeof full);
  std::memcpy(full, "/mnt/mmc/JPEG/", 14);
  std::memcpy(full + 252, ".jpg", 4);
  EXPECT_FALSE(PlayerCapturePathUsable(full, sizeof full)) << "no end within 256";
}

}  // namespace
}  // namespace cormira_test
