// The posters to corvad's state machine and the senders to the other
// programs' queues: what each puts on its queue, read back from the queue.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_shell.h"
#include "app/state/app_msg_ids.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "test_root.h"

namespace {

// Works on the real queues: a test calls a sender, then receives from the queue that the sender
// should have used.
class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvad_test::ResetRoot();
    ASSERT_EQ(IPCMessageInit(1, "test"), 1);
    SystemMessageInit(43214321, "test");
    // A message left by an earlier test would break the count of exactly one in TakeOne.
    for (int q : {1000, 2000, 3000, 4000, 5000, 7000, 8000, 9000}) IPCMessageClear(q);
    SystemMessageClear(0);
    // Besides clearing old values this sets recordStatus to 0; at -1 the user data callback holds
    // its samples back.
    std::memset(AppGetRecordInfo(), 0, sizeof(CORREX_INFO));
  }

  // The one message on queue; fails when there is none or more than one.
  static IPC_MESSAGE TakeOne(int queue) {
    IPC_MESSAGE m;
    // Filled with a non-zero pattern first, so that data bytes the receive did not write cannot
    // pass for zeros in ZeroFrom.
    std::memset(&m, 0xAA, sizeof m);
    EXPECT_EQ(IPCMessageReceive(&m, queue), 1) << "nothing on queue " << queue;
    IPC_MESSAGE extra;
    EXPECT_EQ(IPCMessageReceive(&extra, queue), 0) << "more than one message on queue " << queue;
    return m;
  }

  // Looks from the given offset to the end of the data area; an offset equal to the size leaves
  // nothing to check and gives true.
  static bool ZeroFrom(const IPC_MESSAGE& m, size_t from) {
    for (size_t i = from; i < IPC_MESSAGE_DATA_SIZE; ++i)
      if (m.data[i] != 0) return false;
    return true;
  }

  // Neighbouring bytes differ by 7 modulo 256, so a shifted or partly copied block shows up. Seed
  // 3 gives 4, 11, 18 and so on.
  static std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + 1);
    return v;
  }
};

// The length is what the message states and can differ from the payload's size: connect with 96
// and no data still says 96, while the streaming answer with 4 and no data says 0.
struct SendCase {
  const char* name;
  std::function<void()> send;
  uint32_t queue;
  uint32_t id;
  uint32_t length;
  std::vector<uint8_t> payload;  // the data bytes that must lead; zeros after
};

TEST_F(SenderTest, EachSenderPutsItsIdLengthAndPayloadOnItsQueue) {
  std::vector<uint8_t> user = Bytes(358, 3);
  std::vector<uint8_t> stream = Bytes(480, 5);
  // Longer than the 800 data bytes of a message, so the connect row expects the first 800 only.
  std::vector<uint8_t> wide = Bytes(900, 9);
  std::vector<uint8_t> ten = Bytes(10, 11);
  DEBUG_MODE dm;
  // Clears padding as well as fields, since the record is compared byte by byte.
  std::memset(&dm, 0, sizeof dm);
  dm.enable = 1;
  dm.autoduration = 30;
  dm.gpsclear = 1;
  std::vector<uint8_t> dmBytes(reinterpret_cast<uint8_t*>(&dm), reinterpret_cast<uint8_t*>(&dm) + sizeof dm);

  // In the file name row the length 5 is a four-byte number, low byte first, followed by one
  // character; the name's terminator is not counted.
  std::vector<SendCase> cases = {
      {"user data", [&] { AppRecordIPCUserDataCommand(4043, user.data(), 358); }, 4000, 4043, 358, user},
      {"streaming answer without data", [] { AppRecordIPCStreamingInfoCommand(7000, 7005, 0, nullptr); }, 7000,
       7005, 0, {}},
      {"streaming answer with a length but no data", [] { AppRecordIPCStreamingInfoCommand(7000, 7009, 4, nullptr); },
       7000, 7009, 0, {}},
      {"streaming command", [&] { AppRecordIPCStreamingInfoCommand(8000, 8000, 480, stream.data()); }, 8000, 8000,
       480, stream},
      {"Wi-Fi file, one-character name", [] { AppWifiIPCFileCommand(5001, 2, "a"); }, 5000, 5001, 5,
       {2, 0, 0, 0, 'a'}},
      {"Wi-Fi data", [&] { AppWifiIPCDataCommand(5002, 10, ten.data()); }, 5000, 5002, 10, ten},
      {"connect without data", [] { AppConnectIPCDataCommand(9001, 0, nullptr); }, 9000, 9001, 0, {}},
      {"connect with a length but no data", [] { AppConnectIPCDataCommand(9003, 96, nullptr); }, 9000, 9003, 96, {}},
      {"connect longer than a message",
       [&] { AppConnectIPCDataCommand(9003, 900, wide.data()); },
       9000, 9003, 800, std::vector<uint8_t>(wide.begin(), wide.begin() + 800)},
      {"player", [] { AppPlayerIPCCommand(3008); }, 3000, 3008, 0, {}},
      {"debug mode to corvis", [&] { AppGuiDebugModeParamIPCCommand(2118, &dm); }, 2000, 2118, 24, dmBytes},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    IPC_MESSAGE m = TakeOne(static_cast<int>(c.queue));
    EXPECT_EQ(m.queue, c.queue);
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.length, c.length);
    // An empty vector may have a null data pointer, which must not be given to memcmp.
    if (!c.payload.empty()) {
      EXPECT_EQ(0, std::memcmp(m.data, c.payload.data(), c.payload.size()));
    }
    // Counts from the payload's size and not from the stated length, so the 96 bytes announced
    // without data must be zero too.
    EXPECT_TRUE(ZeroFrom(m, c.payload.size())) << "data bytes after the payload are not zero";
  }
}

// The recorder gets complete records and not single fields, so both are compared over their full
// size.
TEST_F(SenderTest, RecorderCommandCarriesTheWholeRecordingRecord) {
  CORREX_INFO* rec = AppGetRecordInfo();
  rec->recordMode = 1;
  rec->recordStatus = 1;
  rec->offReason = 9;
  rec->micVolume = 3;
  EXPECT_EQ(AppRecordIPCCommand(4001), 1);
  IPC_MESSAGE m = TakeOne(4000);
  EXPECT_EQ(m.id, 4001u);
  // Written as a number, so that a change in the record's size fails here.
  EXPECT_EQ(m.length, 772u);
  EXPECT_EQ(0, std::memcmp(m.data, rec, sizeof *rec));
  EXPECT_TRUE(ZeroFrom(m, 772));

  NETWORK_STREAM_INFO* si = AppGetStreamInfo();
  // SetUp clears only the recording record, so the stream record is cleared here.
  std::memset(si, 0, sizeof *si);
  std::snprintf(si->ipaddress, sizeof si->ipaddress, "224.1.1.1");
  si->port = 9010;
  AppRecordIPCStreamInfoCommand();
  m = TakeOne(4000);
  EXPECT_EQ(m.id, 4056u);
  EXPECT_EQ(m.length, 480u);
  EXPECT_EQ(0, std::memcmp(m.data, si, sizeof *si));
}

TEST_F(SenderTest, UserDataWaitsForTheRecordersFirstReport) {
  std::vector<uint8_t> sample = Bytes(358, 1);
  // SetUp left 0 here, which would let the sample through.
  AppGetRecordInfo()->recordStatus = -1;
  EXPECT_EQ(AppRecordUserDataCallBack(sample.data(), 358), 0);
  IPC_MESSAGE m;
  EXPECT_EQ(IPCMessageReceive(&m, 4000), 0) << "a sample went out before the recorder reported";

  AppGetRecordInfo()->recordStatus = 0;
  AppRecordUserDataCallBack(sample.data(), 358);
  // Exactly one message is allowed, so the sample held back before was dropped and not sent late.
  m = TakeOne(4000);
  EXPECT_EQ(m.id, 4043u);
  EXPECT_EQ(m.length, 358u);
  EXPECT_EQ(0, std::memcmp(m.data, sample.data(), 358));
}

TEST_F(SenderTest, RefusedAndSilentSendersPutNothingOnAQueue) {
  std::string longName(797, 'x');  // 4 + 797 bytes do not fit
  EXPECT_EQ(AppWifiIPCFileCommand(5001, 1, longName.c_str()), -1);
  // 4 + 796 bytes fill the 800 exactly, and the last byte is a character of the name, with no
  // terminator after it.
  std::string fits(796, 'y');
  AppWifiIPCFileCommand(5001, 1, fits.c_str());
  IPC_MESSAGE m = TakeOne(5000);
  EXPECT_EQ(m.length, 800u);
  EXPECT_EQ(m.data[799], 'y');

  SPEEDCAM_INFO cam{};
  GPS_SENSITIVITY sense{};
  // These calls must leave queue 2000 empty; the single receive at the end covers them all.
  AppGuiIPCNotificationCommand(2001);
  AppGuiIPCNotificationParamCommand(2001, 1);
  AppGuiIPCCommand(2002);
  AppGuiIPCParamCommand(2002, 1);
  AppGuiIPC2ParamsCommand(2003, 1, 2);
  AppGuiIPCGPSSenseParamCommand(2004, &sense);
  AppGuiSpeedCamIPCCommand(2005, cam);
  // With a record the same call does send, as the table above shows; only the null pointer is
  // refused.
  EXPECT_EQ(AppGuiDebugModeParamIPCCommand(2118, nullptr), -1);
  EXPECT_EQ(IPCMessageReceive(&m, 2000), 0) << "corvis got a notification";
}

// For a message with a block, param2 holds the block's length. The path row has 5 there, although
// its block has a sixth byte for the terminator.
struct PostCase {
  const char* name;
  std::function<void()> post;
  int type;
  int id;
  int param1;
  int param2;
  std::vector<uint8_t> payload;  // empty: no block
};

TEST_F(SenderTest, EachPosterHandsTheStateMachineItsRecord) {
  SDCARD_MASSAGE sd{1, 30000, 0, 0};
  GPS_GPRMC rmc;
  std::memset(&rmc, 0, sizeof rmc);
  rmc.hour = 12;
  rmc.day = 4;
  rmc.speedKnots = 33;
  SPEEDCAM_INFO cam{2, {0, 0, 0}, 60, 72, 0, 300};
  DEBUG_MODE dm;
  std::memset(&dm, 0, sizeof dm);
  dm.bootlog = 1;
  // Copies the bytes at the moment of the call, so the records must be filled in before the table
  // is built.
  auto bytes = [](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
  };

  std::vector<PostCase> cases = {
      {"plain", [] { AppUiCommand(101); }, 100, 101, 0, 0, {}},
      {"one parameter", [] { AppUiParamCommand(203, 7); }, 100, 203, 7, 0, {}},
      {"two parameters", [] { AppUi2ParamCommand(204, 7, -3); }, 100, 204, 7, -3, {}},
      {"timer", [] { AppTimerCallback(33); }, 100, APP_MSG_ID_UI_TIMER, 33, 0, {}},
      {"card status", [&] { AppUiSDStatusCommand(205, sd); }, 100, 205, 0, 16, bytes(&sd, 16)},
      {"RMC sentence", [&] { AppUiGpsRMCCommand(244, rmc); }, 100, 244, 0, 65, bytes(&rmc, 65)},
      {"recording done, five-character path", [] { AppUiRecDoneCommand(372, "a/b.c"); }, 100, 372, 0, 5,
       {'a', '/', 'b', '.', 'c', 0}},
      {"recording done without a path", [] { AppUiRecDoneCommand(372, nullptr); }, 100, 372, 0, 0, {}},
      {"speed camera", [&] { AppUiSpeedCamCommand(251, cam); }, 100, 251, 0, 20, bytes(&cam, 20)},
      {"debug mode", [&] { AppUiDebugModeParamCommand(260, &dm); }, 100, 260, 0, 24, bytes(&dm, 24)},
      {"driver assistance", [] { AppAdasCommand(1001); }, 1000, 1001, 0, 0, {}},
      {"driver assistance, one parameter", [] { AppAdasParamCommand(1002, 5); }, 1000, 1002, 5, 0, {}},
      {"driver assistance, two parameters", [] { AppAdas2ParamCommand(1001, 1, 2); }, 1000, 1001, 1, 2, {}},
  };
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.post();
    SYSTEM_MESSAGE m{};
    // The type picks the receiver's messages out of the one queue: 100 or 1000 in these rows.
    ASSERT_EQ(SystemMessageReceive(&m, c.type), 1);
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.param1, c.param1);
    EXPECT_EQ(m.param2, c.param2);
    if (c.payload.empty()) {
      EXPECT_EQ(m.payload, nullptr);
    } else {
      ASSERT_NE(m.payload, nullptr);
      EXPECT_EQ(0, std::memcmp(m.payload, c.payload.data(), c.payload.size()));
    }
    // The receiver owns the block and has to free it; rows without a block pass null here.
    bbMemFree(m.payload);
    EXPECT_EQ(SystemMessageReceive(&m, c.type), 0) << "more than one record posted";
  }
}

TEST_F(SenderTest, RecordingDonePathWithoutAnEndIsCutAtOneMessage) {
  // The poster has to limit its own search for the end, as the path never supplies one.
  std::vector<char> path(5000, 'p');  // no terminator anywhere
  AppUiRecDoneCommand(372, path.data());
  SYSTEM_MESSAGE m{};
  ASSERT_EQ(SystemMessageReceive(&m, 100), 1);
  // 799 characters and the terminator make up the 800 bytes of one message.
  EXPECT_EQ(m.param2, 799);
  ASSERT_NE(m.payload, nullptr);
  EXPECT_EQ(static_cast<char*>(m.payload)[799], '\0');
  bbMemFree(m.payload);
}

}  // namespace
