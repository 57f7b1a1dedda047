// The pipeline's network stream on loopback: a live stream of a recording
// pipeline as ffprobe receives it from the stream's description, its
// channel change and its end, and a recorded file sent picture for picture
// at its own rate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "board/board.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"
#include "media_support.h"
#include "support/rtp_listener.h"

using namespace mediatest;

namespace {

// The rear size differs from the front's so that the probed width and height tell which channel is
// being sent.
constexpr int kW = 128, kH = 72, kRearW = 96, kRearH = 54, kFps = 10;

std::string Sdp() { return bb::board::RuntimeDir() + "/stream.sdp"; }

// Fills a start request for loopback. The commands used in these tests are 1 for a live stream, 2
// for a recorded file, 3 for a change of track and 4 for a stop.
VRKBB_STREAM_CONTROL Control(int command, int port) {
  VRKBB_STREAM_CONTROL c{};
  c.command = command;
  c.mount = "live";
  c.port = port;
  std::snprintf(c.interface, sizeof c.interface, "wlan0");
  std::snprintf(c.address, sizeof c.address, "127.0.0.1");
  return c;
}

// Sets up a two-channel pipeline but does not start it, since the test of a recorded file needs it
// idle. start_ points the pipeline at card_, so TearDown closes the handle before card_ goes.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VRKBB_INIT_PARAM init{};
    init.videoCount = 2;
    ASSERT_EQ(VRKBB_Init(&h_, &init), 0);
    media_ = SmallMedia(2, kW, kH, kFps);
    media_.video[1].width = kRearW;
    media_.video[1].height = kRearH;
    card_.Fill(&start_.card[0]);
    ASSERT_EQ(VRKBB_SetMedia(h_, &media_), 0);
  }
  void TearDown() override { VRKBB_Deinit(h_); }

  VRKBB_HANDLE h_ = nullptr;
  VRKBB_MEDIA_PARAM media_{};
  VRKBB_START_PARAM start_{};
  FakeCard card_;
};

TEST_F(StreamTest, LiveStreamCarriesTheChannelsPicturesUntilStopped) {
  ASSERT_EQ(VRKBB_Start(h_, &start_), 0);
  const int port = bbtest::FreeRtpPort();
  ASSERT_NE(port, 0);
  VRKBB_STREAM_CONTROL live = Control(1, port);
  ASSERT_EQ(VRKBB_StreamingControl(h_, &live), 0);
  ASSERT_EQ(access(Sdp().c_str(), R_OK), 0);

  bbtest::ProbedStream front = bbtest::ProbeSdp(Sdp());
  EXPECT_EQ(front.codec, "h264");
  EXPECT_EQ(front.width, kW);
  EXPECT_EQ(front.height, kH);
  EXPECT_GE(front.frames, 5);

  // The rear camera from its next key picture.
  VRKBB_STREAM_CONTROL change{};
  // Only the command and the track are set: the running stream keeps its address and port, and the
  // same description file is probed again.
  change.command = 3;
  change.track = 1;
  ASSERT_EQ(VRKBB_StreamingControl(h_, &change), 0);
  VRKBB_STREAM_INFO info{};
  ASSERT_EQ(VRKBB_StreamingGetInfo(h_, &info), 0);
  EXPECT_EQ(info.channel, 1);
  EXPECT_EQ(info.width, kRearW);
  bbtest::ProbedStream rear = bbtest::ProbeSdp(Sdp());
  EXPECT_EQ(rear.width, kRearW);
  EXPECT_EQ(rear.height, kRearH);
  EXPECT_GE(rear.frames, 5);

  // A stop ends the packets and the description; the recording goes on.
  {
    // Bound only now, after both probes have ended, as they receive on the same port. Packets must
    // arrive before the stop, or the silence after it would prove nothing.
    bbtest::RtpListener rtp(port);
    ASSERT_TRUE(rtp.Bound());
    ASSERT_TRUE(rtp.WaitFor(5, 5000));
    VRKBB_STREAM_CONTROL stop{};
    stop.command = 4;
    ASSERT_EQ(VRKBB_StreamingControl(h_, &stop), 0);
    EXPECT_NE(access(Sdp().c_str(), F_OK), 0);
    const size_t atStop = rtp.Count();
    // Five pictures' time at 10 fps, enough for a stream that goes on to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(rtp.Count(), atStop);
  }
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  EXPECT_FALSE(card_.DoneOf(1).empty());
}

TEST_F(StreamTest, RecordedFileIsSentPictureForPictureAtItsRate) {
  std::string file;
  {
    // Recording runs on the manual clock, which ends with this block after its pipeline. The
    // sending below is then timed against real time.
    bb::media::testing::ManualMediaClock clock;
    VRKBB_HANDLE rec = nullptr;
    VRKBB_INIT_PARAM init{};
    init.videoCount = 1;
    ASSERT_EQ(VRKBB_Init(&rec, &init), 0);
    VRKBB_MEDIA_PARAM m = SmallMedia(1, kW, kH, kFps);
    ASSERT_EQ(VRKBB_SetMedia(rec, &m), 0);
    ASSERT_EQ(VRKBB_Start(rec, &start_), 0);
    ASSERT_EQ(VRKBB_TestAdvance(rec, 2000), 0);
    ASSERT_EQ(VRKBB_Stop(rec, 0), 0);
    VRKBB_Deinit(rec);
    auto done = card_.DoneOf(1);
    ASSERT_FALSE(done.empty());
    // The card is told the .tmp name; the closed file has the same name with .avi.
    file = done[0].path.substr(0, done[0].path.size() - 4) + ".avi";
  }
  const int frames = FfProbe(Host(file)).frames;
  // Two seconds at 10 fps make about 20 pictures, with one allowed to be missing at the edge.
  ASSERT_GE(frames, 19);

  const int port = bbtest::FreeRtpPort();
  // Listens before the command is given, so the first packets are not lost and the picture count
  // can be exact.
  bbtest::RtpListener rtp(port);
  ASSERT_TRUE(rtp.Bound());
  VRKBB_STREAM_CONTROL vod = Control(2, port);
  vod.path = file.c_str();
  auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(VRKBB_StreamingControl(h_, &vod), 0);  // the pipeline need not run
  rtp.WaitQuiet(800, 10000);
  auto took = std::chrono::steady_clock::now() - begin;

  std::vector<uint32_t> pictures = rtp.Pictures();
  EXPECT_EQ(static_cast<int>(pictures.size()), frames);
  // RTP timestamps are 32-bit and may wrap, so each is compared by its unsigned distance from the
  // first: from 0xfffff000 to 0x00001328 is still 9000.
  for (size_t i = 1; i < pictures.size(); i++) EXPECT_GT(pictures[i] - pictures[0], pictures[i - 1] - pictures[0]);
  // Ten pictures a second: the last one 90000 / 10 ticks a picture after the first.
  EXPECT_NEAR(static_cast<double>(pictures.back() - pictures.front()), (frames - 1) * 9000.0, 9000.0);
  EXPECT_GE(rtp.KeyPictures(), 2u);
  // With 20 pictures the sending must take at least 1800 ms; a file pushed out as fast as it can
  // be read would fail.
  EXPECT_GE(took, std::chrono::milliseconds((frames - 2) * 100));

  // A file has one video stream: no other track, and nothing but files.
  VRKBB_STREAM_CONTROL track{};
  track.command = 3;
  track.track = 1;
  EXPECT_EQ(VRKBB_StreamingControl(h_, &track), VRKBB_ERR_PARAM);
  vod.path = "/mnt/mmc/INF";
  EXPECT_EQ(VRKBB_StreamingControl(h_, &vod), VRKBB_ERR_PARAM);
}

TEST_F(StreamTest, OnlyLoopbackTargetsAndRealPorts) {
  // The pipeline runs, so a refusal below can only come from the address or the port.
  ASSERT_EQ(VRKBB_Start(h_, &start_), 0);
  struct Case {
    const char* address;
    int port;
  };
  // A LAN address, a multicast group, ports below and above the valid range, a host name in place
  // of a numeric address, and an empty address.
  for (const Case& c : {Case{"192.168.1.2", 5004}, Case{"224.1.1.1", 9010}, Case{"127.0.0.1", 0},
                        Case{"127.0.0.1", 70000}, Case{"localhost", 5004}, Case{"", 5004}}) {
    VRKBB_STREAM_CONTROL live = Control(1, c.port);
    std::snprintf(live.address, sizeof live.address, "%s", c.address);
    EXPECT_EQ(VRKBB_StreamingControl(h_, &live), VRKBB_ERR_PARAM) << c.address << ":" << c.port;
  }
  // A refused request must not leave a stream description behind.
  EXPECT_NE(access(Sdp().c_str(), F_OK), 0);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

}  // namespace
