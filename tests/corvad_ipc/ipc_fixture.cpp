/*
 * Hands messages straight to the app's handler and collects what comes out of it: in-process
 * posts, messages in the queues of other programs, and log lines. SetUp creates a simulated board,
 * empties the queues and shared records, and installs a device table that reads the test's own
 * FakeDevices. Tests then call Handle, followed by the Take functions, which empty what they read.
 * The log instead grows until ClearLog. TearDown restores the device table before the fake state
 * behind it is deleted.
 */
#include "ipc_fixture.h"

#include <cstdlib>
#include <ostream>

#include "app/ipc/app_ipc.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "ipc/ipc.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "sim/sim_board.h"
#include "test_root.h"

namespace ipc_test {

namespace {

// The table's functions capture nothing, so they find the current test's device state through this
// pointer. It is set from SetUp to TearDown; the fixture owns the object.
FakeDevices* g_fake = nullptr;

// Cuts the text to size - 1 bytes and leaves it terminated: "abcdef" into 4 bytes gives "abc". The
// size must be at least 1, as size - 1 would wrap around at 0.
void CopyOut(const std::string& text, char* out, size_t size) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

// Starts from the default table, so functions not replaced here keep their default behaviour.
APP_DEVICES FakeTable() {
  APP_DEVICES d = AppDefaultDevices();
  d.rtcExists = [] { return g_fake->rtc; };
  d.rtcCheckReset = [] { return g_fake->rtcReset; };
  d.rtcSetSystemTime = [](struct tm* t, int writeChip) {
    EXPECT_EQ(writeChip, 1) << "the chip is written too";
    g_fake->rtcSets.push_back(*t);
    return 1;
  };
  d.rtcClearReset = [] { ++g_fake->rtcClears; };
  d.safecamDbVersion = [](char* out, size_t size) { CopyOut(g_fake->safecam, out, size); };
  d.gpsSetSafecamSetting = [](int on, int distance, int volume, int speedType) {
    g_fake->safecamSettings.push_back({on, distance, volume, speedType});
  };
  d.speakerMute = [] { return g_fake->mute; };
  d.rearsConnected = [] { return g_fake->rears; };
  d.wifiMacAddress = [](const char*, char* out, size_t size) { CopyOut(g_fake->mac, out, size); };
  d.kernelRelease = [](char* out, size_t size) { CopyOut(g_fake->kernel, out, size); };
  return d;
}

}  // namespace

// Lays the words out in the machine's own byte order, 4 bytes each.
Bytes Words(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words) {
    uint8_t p[4];
    std::memcpy(p, &w, 4);
    b.insert(b.end(), p, p + 4);
  }
  return b;
}

Bytes TextBytes(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

std::ostream& operator<<(std::ostream& os, const Post& p) {
  return os << "{type " << p.type << ", id " << p.id << ", " << p.p1 << ", " << p.p2 << ", " << p.payload.size()
            << " bytes}";
}

std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "{queue " << s.queue << ", id " << s.id << ", " << s.data.size() << " bytes}";
}

void IpcTest::SetUp() {
  std::string error;
  ASSERT_TRUE(bb::sim::Board::Create(corvad_test::Root(), bb::sim::BoardOptions(), true, &error)) << error;
  ::setenv("BB_DEBUG_APP", "4", 1);
  AppDebugInit();
  // The sink shares log_ with Log and ClearLog, so all three take logMu_.
  bb::LogSetSink([this](const char* line, size_t len) {
    std::lock_guard<std::mutex> lock(logMu_);
    log_.append(line, len);
  });
  SetModelName();
  ASSERT_EQ(IPCMessageInit(1, "test"), 1);
  SystemMessageInit(43214321, "test");
  // Messages left over in a queue would otherwise be counted as results of this test.
  for (int q : {1000, 2000, 3000, 4000, 5000, 7000, 8000, 9000}) IPCMessageClear(q);
  SystemMessageClear(0);
  bb::settings::testing::Reset();
  SettingSetDebeg(0, GetModelName(), "test");
  MakeDefaultSetting();

  std::memset(GetBlackBoxAppInfo(), 0, sizeof(CORVAD_INFO));
  std::memset(AppGetRecordInfo(), 0, sizeof(CORREX_INFO));
  std::memset(AppGetStreamInfo(), 0, sizeof(NETWORK_STREAM_INFO));
  SetCapture(1920, 1080);

  dev_ = new FakeDevices;
  g_fake = dev_;
  saved_ = AppSetDevices(FakeTable());
  ClearLog();
}

void IpcTest::TearDown() {
  AppSetDevices(saved_);
  g_fake = nullptr;
  delete dev_;
  // The sink holds a pointer to this fixture and must be gone before the fixture is destroyed.
  bb::LogSetSink(nullptr);
  SystemMessageClear(0);
  IPCMessageRemove();
}

void IpcTest::Handle(uint32_t id, const Bytes& data) { Handle(id, data.data(), data.size()); }

void IpcTest::Handle(uint32_t id, const void* data, size_t length) {
  // The message is built and handled on the spot, without passing through queue 1000.
  AppIpcHandleMessage(IpcMakeMessage(IPC_QUEUE_CORVAD, id, data, length));
}

std::vector<Post> IpcTest::TakePosts() {
  std::vector<Post> out;
  for (int type : {100, 1000}) {
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, type) == 1) {
      Post p{m.type, m.id, m.param1, m.param2, {}};
      if (m.payload != nullptr) {
        const uint8_t* b = static_cast<const uint8_t*>(m.payload);
        // Parameter 2 is taken as the payload's length; 0 or a negative value gives an empty
        // payload. The receiver has to free the block, which happens once the bytes are copied.
        p.payload.assign(b, b + (m.param2 > 0 ? m.param2 : 0));
        bbMemFree(m.payload);
      }
      out.push_back(p);
    }
  }
  return out;
}

std::vector<Sent> IpcTest::TakeSent(uint32_t q) {
  std::vector<Sent> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, static_cast<int>(q)) == 1) {
    // A length above 800 is cut to 800 so that the copy stays inside the message. The bytes from
    // there to the end are then checked for zero.
    Sent s{m.queue, m.id, Bytes(m.data, m.data + (m.length <= 800 ? m.length : 800))};
    for (size_t i = s.data.size(); i < IPC_MESSAGE_DATA_SIZE; ++i)
      if (m.data[i] != 0) s.zeroTail = false;
    out.push_back(s);
  }
  return out;
}

std::vector<Sent> IpcTest::TakeAllSent() {
  std::vector<Sent> out;
  // The result is ordered by queue, not by time of sending, and expected lists must follow that
  // order.
  for (uint32_t q : {2000u, 3000u, 4000u, 5000u, 7000u, 8000u, 9000u}) {
    std::vector<Sent> one = TakeSent(q);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

std::string IpcTest::Log() {
  std::lock_guard<std::mutex> lock(logMu_);
  return log_;
}

void IpcTest::ClearLog() {
  std::lock_guard<std::mutex> lock(logMu_);
  log_.clear();
}

void IpcTest::SetCapture(int32_t width, int32_t height) {
  // Takes the same mutex that guards the record in the app.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  AppGetRecordInfo()->resolution.captureWidth[0] = width;
  AppGetRecordInfo()->resolution.captureHeight[0] = height;
}

}  // namespace ipc_test
