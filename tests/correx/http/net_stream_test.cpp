// The phone app's streams on the board: curl asks the recorder, corvad's
// stand-in passes the requests on as corvad does (1176 to 8000, 1178 to
// 8001, 1182 to 4057, 1183 to 8003), and ffprobe and an RTP receiver on
// loopback judge what arrives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "board/board.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_streamer.h"
#include "ipc/ipc.h"
#include "net_harness.h"
#include "support/rtp_listener.h"

namespace fs = std::filesystem;
using bbtest::CorvadStandIn;

namespace {

std::string Sdp() { return bb::board::RuntimeDir() + "/stream.sdp"; }

CorvadStandIn::Answer PassOn(uint32_t queue, uint32_t id) {
  return [queue, id](const IPC_MESSAGE& m) {
    IPCMessageSend(IpcMakeMessage(queue, id, m.data, m.length));
    return std::vector<IPC_MESSAGE>{};
  };
}

class NetStream : public bbtest::NetServerTest {
 protected:
  void SetUp() override {
    ::setenv("BB_SIM_CAMERA_SIZE", "128x72", 1);
    NetServerTest::SetUp();
    corvad_.DriveTheRecorder();
    corvad_.SetAnswer(1176, PassOn(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STARTLIVE));
    corvad_.SetAnswer(1178, PassOn(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STOPLIVE));
    corvad_.SetAnswer(1182, PassOn(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_NETWORK_VOD_START));
    corvad_.SetAnswer(1183, PassOn(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STOPVOD));
    corvad_.Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
    ASSERT_TRUE(corvad_.WaitReport(1095)) << ServerOutput();
    Login();
    // The session outlives the test (its end would stop the streams).
    ASSERT_EQ(Get("/keepalive?timeout=2400").status, 200);
    port_ = bbtest::FreeRtpPort();
    ASSERT_NE(port_, 0);
  }
  std::string Target() const {
    return "ipaddress=127.0.0.1&port=" + std::to_string(port_) + "&mount=live";
  }
  int port_ = 0;
};

TEST_F(NetStream, LiveViewReachesTheReceiverUntilStopped) {
  ASSERT_EQ(Get("/startliveview?" + Target() + "&video=1").status, 200) << ServerOutput();
  bbtest::ProbedStream s = bbtest::ProbeSdp(Sdp());
  EXPECT_EQ(s.codec, "h264");
  EXPECT_EQ(s.width, 128);
  EXPECT_EQ(s.height, 72);
  EXPECT_GE(s.frames, 5);

  bbtest::RtpListener rtp(port_);
  ASSERT_TRUE(rtp.Bound());
  ASSERT_TRUE(rtp.WaitFor(10, 5000));
  ASSERT_EQ(Get("/stopliveview").status, 200);
  rtp.WaitQuiet(300, 3000);
  const size_t atStop = rtp.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(rtp.Count(), atStop);
  EXPECT_FALSE(fs::exists(Sdp()));

  // A target the board may not send to fails the request.
  EXPECT_EQ(Get("/startliveview?ipaddress=10.0.0.1&port=5004&mount=live&video=1").status, 400);
  EXPECT_EQ(Get("/startliveview?ipaddress=127.0.0.1&port=0&mount=live&video=1").status, 400);
}

TEST_F(NetStream, RecordedFileComesPictureForPictureInOrder) {
  StopForFileAccess();  // the drive file closes
  std::string name;
  for (const auto& e : fs::directory_iterator(Card("/mnt/mmc/INF")))
    if (e.path().extension() == ".avi") name = e.path().filename();
  ASSERT_FALSE(name.empty());
  std::string out;
  FILE* p = ::popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                     "-of default=nw=1:nk=1 '" + Card("/mnt/mmc/INF/" + name) + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  int frames = 0;
  ASSERT_EQ(std::fscanf(p, "%d", &frames), 1);
  ::pclose(p);
  ASSERT_GT(frames, 0);

  bbtest::RtpListener rtp(port_);
  ASSERT_TRUE(rtp.Bound());
  ASSERT_EQ(Get("/startrecordvod?path=/mnt/mmc/INF&name=" + name + "&" + Target() + "&video=1").status, 200)
      << ServerOutput();
  rtp.WaitQuiet(1000, 120000);
  std::vector<uint32_t> pictures = rtp.Pictures();
  EXPECT_EQ(static_cast<int>(pictures.size()), frames);
  for (size_t i = 1; i < pictures.size(); i++) EXPECT_GT(pictures[i] - pictures[0], pictures[i - 1] - pictures[0]);
  ASSERT_EQ(Get("/stoprecordvod").status, 200);
}

}  // namespace
