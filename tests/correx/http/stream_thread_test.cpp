// Thread "NetStreaming" over a pipeline on the manual media clock: each
// message of queue 8000 becomes one streaming control and one posted
// result; the roads that fail post -1, a track change and an unknown id
// post nothing, and a recorded file is only ever a card recording.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "ipc/ids_streamer.h"
#include "board/board.h"
#include "board/sim_state.h"
#include "ipc/ipc.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"
#include "media_support.h"
#include "record_net_internal.h"
#include "record_net_stream.h"
#include "records/network.h"
#include "support/log_capture.h"
#include "support/rtp_listener.h"

using namespace mediatest;

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
std::deque<int> g_posted;

void Post(int result) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_posted.push_back(result);
  g_cv.notify_all();
}

class StreamThread : public ::testing::Test {
 protected:
  void SetUp() override {
    NetLog().SetLevel(1);
    // Recordings are streamed only from a card that is mounted.
    for (const char* d : {"/proc", "/sim"}) std::filesystem::create_directories(bb::board::Root() + d);
    std::ofstream(bb::board::Root() + "/proc/mounts") << "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n";
    bb::board::sim::CardState card;
    card.present = true;
    card.freeMB = 1024;
    ASSERT_EQ(bb::board::sim::SaveCard(bb::board::Root(), card), 0);
    ASSERT_EQ(IPCMessageInit(0, "stream-test"), 1);
    IPCMessageClear(IPC_QUEUE_STREAMER);
    VRKBB_INIT_PARAM init{};
    init.videoCount = 1;
    ASSERT_EQ(VRKBB_Init(&h_, &init), 0);
    VRKBB_MEDIA_PARAM m = SmallMedia(1, 128, 72, 10);
    ASSERT_EQ(VRKBB_SetMedia(h_, &m), 0);
    card_.Fill(&start_.card[0]);
    ASSERT_EQ(VRKBB_Start(h_, &start_), 0);
    ASSERT_EQ(VRKBB_TestAdvance(h_, 2500), 0);  // one drive file closes
    ASSERT_EQ(RECORD_NET_StreamStart(h_, Post), 0);
    EXPECT_EQ(RECORD_NET_StreamStart(h_, Post), 0);  // once only
    port_ = bbtest::FreeRtpPort();
  }
  void TearDown() override {
    RECORD_NET_StreamStop();
    VRKBB_Stop(h_, 0);
    VRKBB_Deinit(h_);
  }

  // A recording of the card, closed.
  std::string Recording() {
    auto done = card_.DoneOf(1);
    if (done.empty()) return "";
    return done[0].path.substr(0, done[0].path.size() - 4) + ".avi";
  }

  NETWORK_STREAM_INFO Info(const char* address = "127.0.0.1") {
    NETWORK_STREAM_INFO s{};
    std::snprintf(s.ipaddress, sizeof s.ipaddress, "%s", address);
    s.port = port_;
    std::snprintf(s.interface, sizeof s.interface, "wlan0");
    std::snprintf(s.mount, sizeof s.mount, "live");
    s.video = 1;
    return s;
  }
  void Send(uint32_t id, const void* data, size_t length) {
    ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_STREAMER, id, data, length)), 1);
  }
  // The next posted result, or 99 when none came within ms.
  int Posted(int ms = 3000) {
    std::unique_lock<std::mutex> lock(g_mu);
    if (!g_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return !g_posted.empty(); })) return 99;
    int r = g_posted.front();
    g_posted.pop_front();
    return r;
  }
  VRKBB_STREAM_CONTROL Stream() {
    VRKBB_STREAM_CONTROL c{};
    VRKBB_TestGetStream(h_, &c);
    return c;
  }

  bb::media::testing::ManualMediaClock clock_;
  VRKBB_HANDLE h_ = nullptr;
  VRKBB_START_PARAM start_{};
  FakeCard card_;
  int port_ = 0;
  bbtest::LogCapture log_;
};

TEST_F(StreamThread, LiveStartStopAndTheRoadsThatPostNothing) {
  // A short description is traced and used as the whole record.
  NETWORK_STREAM_INFO s = Info();
  Send(IPC_MSG_ID_STREAMER_STARTLIVE, &s, 400);
  EXPECT_EQ(Posted(), 0);
  EXPECT_TRUE(log_.Has("IPC_MSG_ID_STREAMER_STARTLIVE: IPC size mismatch! (400 != 480)"));
  VRKBB_STREAM_CONTROL c = Stream();
  EXPECT_EQ(c.command, 1);
  EXPECT_EQ(c.channel, 0);  // the app's video 1 is the front camera
  EXPECT_EQ(c.port, port_);
  EXPECT_STREQ(c.address, "127.0.0.1");
  EXPECT_STREQ(c.interface, "wlan0");

  int32_t track = 0;
  Send(IPC_MSG_ID_STREAMER_CHANGEVODTRACK, &track, sizeof track);
  Send(IPC_MSG_ID_STREAMER_CHANGEVODTRACK, &track, 2);
  Send(8005, nullptr, 0);
  Send(IPC_MSG_ID_STREAMER_STOPLIVE, nullptr, 0);
  EXPECT_EQ(Posted(), 0);  // the stop's: nothing came before it
  EXPECT_EQ(Posted(300), 99);
  EXPECT_TRUE(log_.Has("IPC_MSG_ID_STREAMER_CHANGEVODTRACK: IPC size mismatch! (2 != 4)"));
  EXPECT_TRUE(log_.Has("bbStreamingMsgProc: Unknown IPC msg(1F45) received."));
  EXPECT_EQ(Stream().command, 4);
}

TEST_F(StreamThread, RefusedStartsPostMinusOne) {
  struct Case {
    const char* what;
    uint32_t id;
    NETWORK_STREAM_INFO info;
    const char* trace;
  };
  NETWORK_STREAM_INFO offBoard = Info("192.168.1.2"), noPort = Info(), outside = Info(), traversal = Info(),
                      stranger = Info(), missing = Info();
  noPort.port = 0;
  std::snprintf(outside.path, sizeof outside.path, "/etc");
  std::snprintf(outside.name, sizeof outside.name, "passwd");
  std::snprintf(traversal.path, sizeof traversal.path, "/mnt/mmc/INF/../../etc");
  std::snprintf(traversal.name, sizeof traversal.name, "passwd");
  std::snprintf(missing.path, sizeof missing.path, "/mnt/mmc/INF");
  std::snprintf(missing.name, sizeof missing.name, "20991231_235959_INF_1.avi");
  stranger.playlist = 0x7fff1234;  // a peer's word, never a pointer
  const Case cases[] = {
      {"live off the board", IPC_MSG_ID_STREAMER_STARTLIVE, offBoard, "LIVE start fail"},
      {"live without a port", IPC_MSG_ID_STREAMER_STARTLIVE, noPort, "LIVE start fail"},
      {"a file off the card", IPC_MSG_ID_STREAMER_STARTVOD, outside, "not a recording of the card"},
      {"a way out of the card", IPC_MSG_ID_STREAMER_STARTVOD, traversal, "not a recording of the card"},
      {"a missing recording", IPC_MSG_ID_STREAMER_STARTVOD, missing, "No such file!"},
      {"a play list of another process", IPC_MSG_ID_STREAMER_STARTVOD, stranger, "is not one of this process"},
  };
  for (const Case& k : cases) {
    log_.Clear();
    Send(k.id, &k.info, sizeof k.info);
    EXPECT_EQ(Posted(), -1) << k.what;
    EXPECT_TRUE(log_.Has(k.trace)) << k.what;
    EXPECT_NE(Stream().command, k.id == IPC_MSG_ID_STREAMER_STARTLIVE ? 1 : 2) << k.what;
  }
}

TEST_F(StreamThread, RecordedFileByNameOrByOwnPlayList) {
  const std::string file = Recording();
  ASSERT_FALSE(file.empty());
  const size_t slash = file.rfind('/');
  bbtest::RtpListener rtp(port_);
  NETWORK_STREAM_INFO s = Info();
  std::snprintf(s.path, sizeof s.path, "%s", file.substr(0, slash).c_str());
  std::snprintf(s.name, sizeof s.name, "%s", file.substr(slash + 1).c_str());
  Send(IPC_MSG_ID_STREAMER_STARTVOD, &s, sizeof s);
  EXPECT_EQ(Posted(), 0);
  EXPECT_EQ(Stream().command, 2);
  EXPECT_TRUE(rtp.WaitFor(1, 3000));
  Send(IPC_MSG_ID_STREAMER_STOPVOD, nullptr, 0);
  EXPECT_EQ(Posted(), 0);

  // A play list is taken only from this process, and only of recordings.
  const char* bad[] = {file.c_str(), "/mnt/mmc/CONFIG/config.bin"};
  EXPECT_EQ(RECORD_NET_VodListMake(bad, 2), 0u);
  const char* good[] = {file.c_str()};
  const uint32_t list = RECORD_NET_VodListMake(good, 1);
  ASSERT_NE(list, 0u);
  NETWORK_STREAM_INFO byList = Info();
  byList.playlist = list;
  Send(IPC_MSG_ID_STREAMER_STARTVOD, &byList, sizeof byList);
  EXPECT_EQ(Posted(), 0);
  EXPECT_STREQ(RECORD_NET_VodListCallback(0), file.c_str());
  EXPECT_EQ(RECORD_NET_VodListCallback(1), nullptr);
  RECORD_NET_VodListFree(list);
  Send(IPC_MSG_ID_STREAMER_STARTVOD, &byList, sizeof byList);
  EXPECT_EQ(Posted(), -1);  // freed: no longer one of ours
}

}  // namespace
