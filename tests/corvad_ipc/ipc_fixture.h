// What the interface-thread tests share: a simulated board of the test's own,
// clean queues and settings, the shared records in a known state, stand-in
// drivers, and readers for what lands on the in-process queue and on the
// other programs' queues.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "ipc/ipc_message.h"
#include "records/correx_info.h"
#include "records/corvad_info.h"
#include "records/network.h"

namespace ipc_test {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes BytesOf(const T& v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  return Bytes(p, p + sizeof v);
}
Bytes Words(std::initializer_list<int32_t> words);
Bytes TextBytes(const std::string& text);  // with its terminator

// A record taken from the in-process queue; the payload is copied out
// (param2 bytes, the length the posters record) and freed.
struct Post {
  int type;
  int id;
  int p1;
  int p2;
  Bytes payload;
  bool operator==(const Post& o) const {
    return type == o.type && id == o.id && p1 == o.p1 && p2 == o.p2 && payload == o.payload;
  }
};
std::ostream& operator<<(std::ostream& os, const Post& p);

// A message taken from an inter-process queue: its data bytes as counted
// by its length. zeroTail: every data byte past the length was 0.
struct Sent {
  uint32_t queue;
  uint32_t id;
  Bytes data;
  bool zeroTail = true;
  bool operator==(const Sent& o) const { return queue == o.queue && id == o.id && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s);

// Driver stand-ins with values the tests choose, and a record of the calls
// that change something.
struct FakeDevices {
  bool rtc = false;
  int rtcReset = 0;
  std::string safecam;
  int rears = 0;
  int mute = 0;
  std::string mac;
  std::string kernel = "5.10.0-board";
  // Calls
  std::vector<std::tm> rtcSets;
  int rtcClears = 0;
  std::vector<std::vector<int>> safecamSettings;
};

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Handles one message of queue 1000 as the interface thread does.
  static void Handle(uint32_t id, const Bytes& data);
  static void Handle(uint32_t id, const void* data, size_t length);
  // Every record on the in-process queue (types 100 and 1000), in order.
  static std::vector<Post> TakePosts();
  // Every message on queue q, in order.
  static std::vector<Sent> TakeSent(uint32_t q);
  // Everything on the queues the thread sends to.
  static std::vector<Sent> TakeAllSent();
  std::string Log();
  void ClearLog();

  // Capture size of the first camera in CORREX_INFO.
  static void SetCapture(int32_t width, int32_t height);

  FakeDevices& Dev() { return *dev_; }

 private:
  APP_DEVICES saved_;
  FakeDevices* dev_ = nullptr;
  std::mutex logMu_;
  std::string log_;
};

}  // namespace ipc_test
