// The player on recordings of the project's own pipeline: what it reads of
// the files, the clock under pause, seeks and jumps, the end of the
// stream, the pictures on the board's video layer (layout, z-order, zoom),
// the capture, a picture file, and a recording damaged in its middle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "board/board.h"
#include "media/vrkplayer.h"
#include "recording_maker.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"
#include "support/log_capture.h"

namespace {

using mediatest::CameraOfRegion;

// Collects the player's events. The callback may come from another thread, so got is touched only
// under mu, and each event wakes the waiters to count again.
struct Events {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, int64_t>> got;  // event, value

  static void Cb(VRKPLAYER_HANDLE, void* user, int, int event, int64_t value) {
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(e->mu);
    e->got.emplace_back(event, value);
    e->cv.notify_all();
  }
  int Count(int event) {
    std::lock_guard<std::mutex> lock(mu);
    int n = 0;
    for (auto& g : got) n += g.first == event;
    return n;
  }
  // Counts from the start of the test, not from the call: got is never cleared, so waiting for a
  // second end of stream takes a count of 2. An event that came before the call counts too, so
  // none is missed.
  bool Wait(int event, int count, int ms) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      int n = 0;
      for (auto& g : got) n += g.first == event;
      return n >= count;
    });
  }
};

// A path longer than its slot is cut by snprintf, and the slots after the given paths stay empty
// from the zeroed struct. More than one path turns multidec on.
VRKPLAYER_MEDIA_PARAM Media(const std::vector<std::string>& paths, bool picture = false) {
  VRKPLAYER_MEDIA_PARAM m{};
  for (size_t i = 0; i < paths.size(); ++i) std::snprintf(m.path[i], sizeof m.path[i], "%s", paths[i].c_str());
  m.count = static_cast<int32_t>(paths.size());
  m.multidec = paths.size() > 1 ? 1 : 0;
  m.picture = picture ? 1 : 0;
  m.reusedec = 1;
  return m;
}

VRKPLAYER_DISPLAY_PARAM Window(int ch, int x, int y, int w, int h, int z, int enable = 1) {
  VRKPLAYER_DISPLAY_PARAM d{};
  d.screenW = 480;
  d.screenH = 320;
  d.x = x, d.y = y, d.w = w, d.h = h;
  d.zorder = z;
  d.enable = enable;
  d.channel = ch;
  return d;
}

// Each test starts with a fresh board holding a front and a rear recording of five seconds, and a
// player with no media set. TearDown closes the player while events_ and the board still exist, so
// a late callback finds its target alive.
class PlayerTest : public ::testing::Test {
 protected:
  static bb::sim::BoardOptions Options() {
    bb::sim::BoardOptions o;
    o.cardMounted = true;
    o.resources = false;
    return o;
  }
  void SetUp() override {
    std::string error;
    files_ = mediatest::MakeRecording(spec_, &error);
    ASSERT_EQ(files_.size(), 2u) << error;
    h_ = VRKPLAYER_Init(Events::Cb, &events_);
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    if (h_ != nullptr) VRKPLAYER_Deinit(h_);
  }
  int64_t Pos() {
    // Stays -1 when the call fails, which no expected position equals.
    int64_t ms = -1;
    EXPECT_EQ(VRKPLAYER_GetPlayPos(h_, &ms), 0);
    return ms;
  }
  // Reads the whole layer file anew on each call, so two calls may see different pictures unless
  // the player is paused.
  uint32_t Layer(int x, int y) { return mediatest::VideoLayerNow(board_.root())(x, y); }
  int Camera(int x, int y, int w, int h) {
    return CameraOfRegion(mediatest::VideoLayerNow(board_.root()), x, y, w, h);
  }
  // Plays paused from a position, so the picture and clock hold still.
  void PlayPausedAt(int64_t ms) {
    // Seek is refused while nothing plays, so Play has to come first; pausing before the seek
    // keeps the clock at ms. The wait ends once pixel (240, 10) holds video, so a layout used with
    // this helper must cover that point.
    ASSERT_EQ(VRKPLAYER_Play(h_), 0);
    ASSERT_EQ(VRKPLAYER_Pause(h_), 0);
    ASSERT_EQ(VRKPLAYER_Seek(h_, 1, ms), 0);
    ASSERT_TRUE(bbtest::Eventually([&] { return Layer(240, 10) != mediatest::kNoVideo; }, 10000));
  }

  // Front full screen below, rear in the top-right quarter above, paused
  // at ms: the layer shows both.
  void ShowsFrontWithRearInset(int64_t ms) {
    VRKPLAYER_DISPLAY_PARAM rear = Window(1, 240, 0, 240, 160, 2), front = Window(0, 0, 0, 480, 320, 1);
    // The last argument 1 starts a new layout and drops the earlier windows; 0 adds a window to
    // the current one. With 1 in both calls only the front would remain.
    ASSERT_EQ(VRKPLAYER_SetDisplay(h_, 1, &rear, 1), 0);
    ASSERT_EQ(VRKPLAYER_SetDisplay(h_, 0, &front, 0), 0);
    PlayPausedAt(ms);
    // The first region lies wholly within the inset (x from 240, y below 160), the second below it
    // where only the front is drawn. Waiting for both avoids judging a layer on which just one
    // channel has arrived.
    ASSERT_TRUE(bbtest::Eventually(
        [&] { return Camera(300, 20, 120, 100) == 2 && Camera(20, 180, 200, 60) == 1; }, 5000));
  }

  // Declared first, so the board exists before the other members and is removed after them.
  bb::sim::TempBoard board_{Options()};
  mediatest::RecordingSpec spec_;
  std::vector<std::string> files_;
  Events events_;
  VRKPLAYER_HANDLE h_ = nullptr;
};

TEST_F(PlayerTest, MediaInformationOfEachFile) {
  VRKPLAYER_MEDIA_PARAM m = Media(files_);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  EXPECT_EQ(m.zoomSupport, 1);
  for (int i = 0; i < 2; ++i) {
    VRKPLAYER_MEDIA_INFO info{};
    ASSERT_EQ(VRKPLAYER_GetMediaInfo(h_, i, &info), 0);
    EXPECT_EQ(info.videoTracks, 1);
    EXPECT_EQ(info.track[0].width, spec_.width);
    EXPECT_EQ(info.track[0].height, spec_.height);
    // Fifty pictures at 10 fps.
    EXPECT_EQ(info.durationMs, 5000);
    EXPECT_EQ(info.track[0].durationMs, 5000);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_NEAR(info.audioDurationMs, 5000, 300);
  }
  VRKPLAYER_MEDIA_INFO info{};
  EXPECT_EQ(VRKPLAYER_GetMediaInfo(h_, 2, &info), VRKPLAYER_ERR_PARAM);
  int64_t ms = 0;
  EXPECT_EQ(VRKPLAYER_GetDuration(h_, &ms), 0);
  EXPECT_EQ(ms, 5000);

  // Not a recording, not there, no end within its slot: no media.
  std::ofstream(bb::board::Path("/mnt/mmc/INF/junk.avi")) << "RIFF....AVI junk";
  // A good media was set above, and a refused SetMedia must not leave it in use: the later calls
  // report a state error, not the old recording's data.
  for (const char* p : {"/mnt/mmc/INF/junk.avi", "/mnt/mmc/INF/none.avi", "/mnt/mmc/INF"}) {
    VRKPLAYER_MEDIA_PARAM bad = Media({p});
    EXPECT_EQ(VRKPLAYER_SetMedia(h_, &bad), VRKPLAYER_ERR_MEDIA) << p;
    EXPECT_EQ(VRKPLAYER_GetMediaInfo(h_, 0, &info), VRKPLAYER_ERR_STATE) << p;
    EXPECT_EQ(VRKPLAYER_Play(h_), VRKPLAYER_ERR_STATE) << p;
  }
  VRKPLAYER_MEDIA_PARAM full = Media({});
  // The count is set by hand because Media got no paths; the memset then fills the slot to its
  // last byte, leaving no terminating zero.
  full.count = 1;
  std::memset(full.path[0], 'a', sizeof full.path[0]);
  EXPECT_EQ(VRKPLAYER_SetMedia(h_, &full), VRKPLAYER_ERR_PARAM);
}

TEST_F(PlayerTest, TheClockHoldsWhilePausedAndJumpsStayWithinTheRecording) {
  VRKPLAYER_MEDIA_PARAM m = Media(files_);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  EXPECT_EQ(VRKPLAYER_Seek(h_, 1, 1000), VRKPLAYER_ERR_STATE) << "nothing plays";
  ASSERT_EQ(VRKPLAYER_Play(h_), 0);
  ASSERT_TRUE(events_.Wait(VRK_EVT_START, 1, 5000));
  // Lets the clock run first, so that the held position is not simply the start.
  ASSERT_TRUE(bbtest::Eventually([&] { return Pos() >= 300; }, 5000));
  ASSERT_EQ(VRKPLAYER_Pause(h_), 0);
  const int64_t held = Pos();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Pos(), held);

  struct Step {
    const char* what;
    int64_t arg;
    int64_t expect;
  };
  // The steps build on each other while paused: 2500 + 1000 = 3500, 3500 - 1200 = 2300, and 2300 -
  // 9000 stops at 0. The order must stay, as must the final 4000, from which the jump past the end
  // starts.
  for (const Step& s : {Step{"seek", 2500, 2500}, Step{"forward", 1000, 3500}, Step{"rewind", 1200, 2300},
                        Step{"rewind", 9000, 0}, Step{"seek", -5, 0}, Step{"seek", 4000, 4000}}) {
    int rc = std::strcmp(s.what, "seek") == 0      ? VRKPLAYER_Seek(h_, 1, s.arg)
             : std::strcmp(s.what, "forward") == 0 ? VRKPLAYER_Forward(h_, s.arg)
                                                   : VRKPLAYER_Rewind(h_, s.arg);
    EXPECT_EQ(rc, 0) << s.what;
    EXPECT_EQ(Pos(), s.expect) << s.what << " " << s.arg;
  }
  EXPECT_EQ(events_.Count(VRK_EVT_EOS), 0);
  // Past the end: the position stops at the duration and the end comes once.
  ASSERT_EQ(VRKPLAYER_Forward(h_, 60000), 0);
  EXPECT_EQ(Pos(), 5000);
  ASSERT_TRUE(events_.Wait(VRK_EVT_EOS, 1, 5000));
  // Resuming at the end must neither move the clock nor send a second end event; the short sleep
  // gives either one time to show.
  ASSERT_EQ(VRKPLAYER_Resume(h_), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Pos(), 5000);
  EXPECT_EQ(events_.Count(VRK_EVT_EOS), 1);

  ASSERT_EQ(VRKPLAYER_Stop(h_, 0), 0);
  EXPECT_EQ(Pos(), 0);
  EXPECT_TRUE(events_.Wait(VRK_EVT_STOP, 1, 5000));
  EXPECT_EQ(Layer(240, 160), mediatest::kNoVideo) << "no video after the stop";
}

TEST_F(PlayerTest, PlayingRunsToTheEndOfTheStreamOnce) {
  spec_.seconds = 1;
  // A stem of its own keeps these files apart from the five-second ones SetUp made in the same
  // folder.
  spec_.stem = "20240101_111111_INF";
  files_ = mediatest::MakeRecording(spec_);
  ASSERT_EQ(files_.size(), 2u);
  VRKPLAYER_MEDIA_PARAM m = Media(files_);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  ASSERT_EQ(VRKPLAYER_Play(h_), 0);
  ASSERT_TRUE(events_.Wait(VRK_EVT_EOS, 1, 10000));
  EXPECT_EQ(Pos(), 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(events_.Count(VRK_EVT_EOS), 1);
  EXPECT_EQ(events_.Count(VRK_EVT_ERR), 0);
  // A new play runs again.
  ASSERT_EQ(VRKPLAYER_Play(h_), 0);
  EXPECT_TRUE(events_.Wait(VRK_EVT_EOS, 2, 10000));
}

TEST_F(PlayerTest, WindowsLieInZOrderAndTheLayerHoldsNoVideoElsewhere) {
  VRKPLAYER_MEDIA_PARAM m = Media(files_);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  ShowsFrontWithRearInset(2000);
  // The front above: it covers the inset.
  VRKPLAYER_DISPLAY_PARAM rear = Window(1, 240, 0, 240, 160, 1), front = Window(0, 0, 0, 480, 320, 2);
  // The front starts the new layout and the rear is added below it. The layer is read without a
  // wait, so SetDisplay must have redrawn the paused picture by the time it returns.
  ASSERT_EQ(VRKPLAYER_SetDisplay(h_, 0, &front, 1), 0);
  ASSERT_EQ(VRKPLAYER_SetDisplay(h_, 1, &rear, 0), 0);
  EXPECT_EQ(Camera(300, 20, 120, 100), 1);
  // A new layout of the rear alone, half off the screen: the rest holds no
  // video.
  rear = Window(1, 360, 200, 240, 160, 1);
  // Of the 240 x 160 window at (360, 200) only 120 x 120 pixels are on the screen, and its last
  // visible pixel is (479, 319). A zero top byte there means video, as kNoVideo has 0xff in it.
  ASSERT_EQ(VRKPLAYER_SetDisplay(h_, 1, &rear, 1), 0);
  EXPECT_EQ(Camera(370, 210, 100, 100), 2);
  EXPECT_EQ(Layer(100, 100), mediatest::kNoVideo);
  EXPECT_EQ(Layer(479, 319) >> 24, 0u) << "clipped at the screen's edge";
  // /dev/fb0 is the GUI's: untouched.
  std::string fb;
  std::ifstream f(board_.root() + "/dev/fb0", std::ios::binary);
  fb.assign(std::istreambuf_iterator<char>(f), {});
  EXPECT_EQ(fb, std::string(480 * 320 * 4, '\0'));
}

TEST_F(PlayerTest, TheVideoTracksOfOneFileAreItsChannels) {
  const std::string both = "/mnt/mmc/INF/20240101_101010_INF_B.avi";
  // Only the video streams are mapped and they are copied unchanged, which is why the joined file
  // reports no audio below.
  ASSERT_EQ(bbtest::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", bb::board::Path(files_[0]), "-i",
                         bb::board::Path(files_[1]), "-map", "0:v", "-map", "1:v", "-c", "copy",
                         bb::board::Path(both)})
                .code(),
            0);
  // Chunks named 01dc belong to the second stream; finding them shows that the joined file really
  // holds two tracks before the player is judged on it.
  ASSERT_NE(bbtest::ReadFile(bb::board::Path(both)).find("01dc"), std::string::npos);
  VRKPLAYER_MEDIA_PARAM m = Media({both});
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  VRKPLAYER_MEDIA_INFO info{};
  ASSERT_EQ(VRKPLAYER_GetMediaInfo(h_, 0, &info), 0);
  EXPECT_EQ(info.videoTracks, 2);
  EXPECT_EQ(info.track[1].width, spec_.width);
  EXPECT_EQ(info.hasAudio, 0);
  ShowsFrontWithRearInset(3000);
}

TEST_F(PlayerTest, ZoomShowsAPartOfThePrimaryPictureAndALayoutEndsIt) {
  VRKPLAYER_MEDIA_PARAM m = Media({files_[0]});
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  PlayPausedAt(0);
  EXPECT_EQ(Camera(0, 100, 480, 100), 1);
  // The left tenth of the front picture at time 0 is its first bar (white).
  VRKPLAYER_ZOOM_RECT zoom = {2, 30, 14, 30};
  ASSERT_EQ(VRKPLAYER_Zoom(h_, &zoom), 0);
  // Accepts each colour byte from 0xf0 up, which leaves room for coding loss: 0xf5f2f8 passes,
  // 0xffefff does not. Pixels without video fail.
  auto white = [](uint32_t c) { return (c & 0xf0f0f0) == 0xf0f0f0 && c <= 0xffffff; };
  EXPECT_TRUE(white(Layer(240, 160))) << std::hex << Layer(240, 160);
  // Far to the right, where the whole picture shows another bar; white here means that the first
  // bar was stretched over the screen.
  EXPECT_TRUE(white(Layer(470, 10))) << std::hex << Layer(470, 10);
  VRKPLAYER_DISPLAY_PARAM full = Window(0, 0, 0, 480, 320, 1);
  ASSERT_EQ(VRKPLAYER_SetDisplay(h_, 0, &full, 1), 0);
  EXPECT_FALSE(white(Layer(470, 160))) << "whole picture again";
}

TEST_F(PlayerTest, CaptureWritesTheShownPictureAsAJpeg) {
  VRKPLAYER_MEDIA_PARAM m = Media(files_);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  // The folder does not exist yet either, so the state has to be checked before the path.
  EXPECT_EQ(VRKPLAYER_Capture(h_, "/mnt/mmc/JPEG/a.jpg", 70), VRKPLAYER_ERR_STATE) << "nothing shown";
  PlayPausedAt(1000);
  ::mkdir(bb::board::Path("/mnt/mmc/JPEG").c_str(), 0755);
  ASSERT_EQ(VRKPLAYER_Capture(h_, "/mnt/mmc/JPEG/a.jpg", 70), 0);
  bbtest::Result probe = bbtest::Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=codec_name,width,height", "-of", "csv=p=0",
                                      bb::board::Path("/mnt/mmc/JPEG/a.jpg")});
  // The size is the screen's 480 x 320, not the recording's 160 x 96: the capture takes the
  // composed layer.
  EXPECT_EQ(probe.out, "mjpeg,480,320\n");
  EXPECT_EQ(VRKPLAYER_Capture(h_, "/mnt/mmc/NOFOLDER/a.jpg", 70), VRKPLAYER_ERR_IO);
  // Nothing but the picture is left beside it.
  int files = 0;
  // A temporary file left by the capture would raise the count to 2.
  for (const auto& e : std::filesystem::directory_iterator(bb::board::Path("/mnt/mmc/JPEG"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // The picture mode shows a JPEG full screen.
  VRKPLAYER_MEDIA_PARAM pic = Media({"/mnt/mmc/JPEG/a.jpg"}, true);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &pic), 0);
  // Setting new media clears the old picture from the layer at once, so the picture seen after
  // Play can only be the JPEG.
  EXPECT_EQ(Layer(240, 160), mediatest::kNoVideo);
  ASSERT_EQ(VRKPLAYER_Play(h_), 0);
  EXPECT_NE(Layer(240, 160), mediatest::kNoVideo);
  EXPECT_EQ(VRKPLAYER_Pause(h_), VRKPLAYER_ERR_STATE);
  EXPECT_EQ(VRKPLAYER_ExtractFrame(h_, nullptr), VRKPLAYER_ERR_NOT_SUPPORTED);
}

TEST_F(PlayerTest, ARecordingDamagedInItsMiddleGivesTheErrorEvent) {
  // Pictures of the third second overwritten, their chunk headers kept.
  const std::string host = bb::board::Path(files_[0]);
  std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), {});
  size_t pos = 0, seen = 0;
  // Finds pictures by searching for the chunk id and stepping over the 8 bytes of id and size,
  // without walking the AVI lists.
  while ((pos = data.find("00dc", pos)) != std::string::npos) {
    uint32_t size = 0;
    std::memcpy(&size, &data[pos + 4], 4);
    // Matches 21 to 30 are the pictures from 2000 to 2900 ms at 10 fps. Tiny chunks are left
    // alone, and the last test keeps the overwriting inside the buffer should the size be
    // nonsense.
    if (++seen > 20 && seen <= 30 && size > 16 && pos + 8 + size <= data.size()) {
      // The first five bytes of each picture stay. The filler is fixed, starting with 120 for i =
      // 5, so every run does the same damage.
      for (uint32_t i = 5; i < size; ++i) data[pos + 8 + i] = static_cast<char>((i * 73 + 11) & 0xff);
    }
    pos += 8;
  }
  // Back to the start after reading, so the same number of bytes goes over the old ones and no
  // chunk moves.
  f.seekp(0);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  f.close();
  VRKPLAYER_MEDIA_PARAM m = Media(files_);
  ASSERT_EQ(VRKPLAYER_SetMedia(h_, &m), 0);
  ASSERT_EQ(VRKPLAYER_Play(h_), 0);
  ASSERT_TRUE(events_.Wait(VRK_EVT_ERR, 1, 10000));
  // The player is still running and may append events while the list is read.
  std::lock_guard<std::mutex> lock(events_.mu);
  for (auto& e : events_.got) {
    if (e.first == VRK_EVT_ERR) {
      EXPECT_LT(e.second, 0);
    }
  }
}

}  // namespace
