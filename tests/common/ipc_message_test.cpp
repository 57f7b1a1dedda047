// Bounds of the message helpers. Targets are heap blocks of the exact size
// so that the address sanitizer reports any write past them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ipc/ipc_message.h"

namespace {

// A received message whose length field says what a faulty or hostile
// sender put there, whatever the data holds.
IPC_MESSAGE Received(uint32_t length, uint8_t fill) {
  IPC_MESSAGE m = IpcMakeMessage(IPC_QUEUE_CORVAD, 1170, nullptr, 0);
  std::memset(m.data, fill, sizeof m.data);
  m.length = length;
  return m;
}

}  // namespace

TEST(IpcMessage, MakeZeroesAndClampsToTheDataArea) {
  std::vector<uint8_t> big(900, 0xAB);
  IPC_MESSAGE m = IpcMakeMessage(IPC_QUEUE_CORREX, 4043, big.data(), big.size());
  EXPECT_EQ(m.queue, 4000u);
  EXPECT_EQ(m.id, 4043u);
  EXPECT_EQ(m.length, 800u);
  EXPECT_EQ(m.data[799], 0xAB);

  const char text[] = "abc";
  m = IpcMakeMessage(IPC_QUEUE_CORVAD, 1105, text, 3);
  EXPECT_EQ(m.length, 3u);
  for (size_t i = 3; i < IPC_MESSAGE_DATA_SIZE; ++i) ASSERT_EQ(m.data[i], 0) << i;

  m = IpcMakeMessage(IPC_QUEUE_CORLINK, 9003, nullptr, 96);  // no data: length kept, zeros sent
  EXPECT_EQ(m.length, 96u);
  for (uint8_t b : m.data) ASSERT_EQ(b, 0);
}

TEST(IpcMessage, CopyPayloadNeverPassesTargetNorDataArea) {
  struct Case {
    uint32_t length;
    size_t target;
    size_t copied;
  };
  const Case cases[] = {
      {772, 772, 772},   // a record whole
      {1000, 900, 800},  // length above the 800 data bytes
      {800, 480, 480},   // longer than the target
      {400, 480, 400},   // shorter than the target
      {0, 16, 0},
  };
  for (const Case& c : cases) {
    IPC_MESSAGE m = Received(c.length, 0x5A);
    auto target = std::make_unique<uint8_t[]>(c.target);
    std::memset(target.get(), 0x11, c.target);
    EXPECT_EQ(IpcCopyPayload(m, target.get(), c.target), c.copied) << c.length << "->" << c.target;
    for (size_t i = 0; i < c.target; ++i) {
      ASSERT_EQ(target[i], i < c.copied ? 0x5A : 0x11) << "byte " << i << " of " << c.target;
    }
  }
}

TEST(IpcMessage, CopyTextIsBoundedAndTerminated) {
  struct Case {
    uint32_t length;
    size_t size;
    size_t copied;
  };
  const Case cases[] = {
      {800, 801, 800},   // unterminated, fills the whole data area
      {5000, 801, 800},  // forged length
      {800, 10, 9},      // buffer smaller than the text
      {3, 64, 3},        // length ends the text
      {800, 1, 0},
  };
  for (const Case& c : cases) {
    IPC_MESSAGE m = Received(c.length, 'a');
    auto buf = std::make_unique<char[]>(c.size);
    EXPECT_EQ(IpcCopyText(m, buf.get(), c.size), c.copied) << c.length << "->" << c.size;
    EXPECT_EQ(std::string(buf.get()), std::string(c.copied, 'a'));
  }

  // A terminator inside the counted bytes ends the text there.
  IPC_MESSAGE m = IpcMakeMessage(IPC_QUEUE_CORVAD, 1107, "/mnt/mmc/a.avi\0tail", 19);
  char path[64];
  EXPECT_EQ(IpcCopyText(m, path, sizeof path), 14u);
  EXPECT_STREQ(path, "/mnt/mmc/a.avi");

  // A zero-sized buffer is left alone.
  EXPECT_EQ(IpcCopyText(m, nullptr, 0), 0u);
}
