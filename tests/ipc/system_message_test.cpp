// The in-process queue, used from threads of this test process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ipc/ipc.h"
#include "mem/bb_mem.h"

namespace {

// Exercises the in-process queues, which keep records apart by type and hand payloads over by
// pointer. A payload is allocated here with bbMemAlloc and belongs to the queue once sent: a
// receiver frees it with bbMemFree, while a drop or a clear frees it inside the queue. The queues
// outlive a single test, so the fixture empties them before and after each one.
SYSTEM_MESSAGE Record(int32_t type, int32_t id, size_t payloadSize = 0) {
  // The payload size travels in param2; with size 0 the payload stays null.
  SYSTEM_MESSAGE m{type, id, 0, static_cast<int32_t>(payloadSize), nullptr};
  if (payloadSize > 0) m.payload = bbMemAlloc(payloadSize);
  return m;
}

class SystemMessageTest : public ::testing::Test {
 protected:
  // Type 0 clears all types at once.
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override { SystemMessageClear(0); }
};

}  // namespace

TEST_F(SystemMessageTest, ReceiveTakesOnlyItsTypeInOrder) {
  ASSERT_EQ(SystemMessageInit(43214321, "Corvad"), 1);
  // Sent first but of another type, so the receives for 100 have to pass over it and leave it
  // queued.
  ASSERT_EQ(SystemMessageSend(Record(1000, 1)), 1);
  ASSERT_EQ(SystemMessageSend(Record(100, 2)), 1);
  // Six bytes are the five characters and the terminating zero.
  SYSTEM_MESSAGE withPath = Record(100, 3, 6);
  std::memcpy(withPath.payload, "a.avi", 6);
  ASSERT_EQ(SystemMessageSend(withPath), 1);

  SYSTEM_MESSAGE m;
  ASSERT_EQ(SystemMessageReceive(&m, 100), 1);
  EXPECT_EQ(m.id, 2);
  ASSERT_EQ(SystemMessageReceive(&m, 100), 1);
  EXPECT_EQ(m.id, 3);
  EXPECT_EQ(m.param2, 6);
  EXPECT_STREQ(static_cast<const char*>(m.payload), "a.avi");
  bbMemFree(m.payload);
  EXPECT_EQ(SystemMessageReceive(&m, 100), 0);
  ASSERT_EQ(SystemMessageReceive(&m, 1000), 1);
  EXPECT_EQ(m.id, 1);
}

// A type nobody receives fills only its own queue; what is dropped, on
// send or by a clear, has its payload freed (a leak fails under ASan).
TEST_F(SystemMessageTest, UnreceivedTypeIsBoundedAndDropsFreePayloads) {
  for (uint32_t i = 0; i < SYSTEM_MESSAGE_CAPACITY; ++i) ASSERT_EQ(SystemMessageSend(Record(1000, i, 16)), 1);
  EXPECT_EQ(SystemMessageSend(Record(1000, 9999, 16)), 0);
  // The limit holds per type: 1000 is full, yet 100 still accepts a record.
  EXPECT_EQ(SystemMessageSend(Record(100, 5, 8)), 1);

  EXPECT_EQ(SystemMessageClear(1000), static_cast<int>(SYSTEM_MESSAGE_CAPACITY));
  SYSTEM_MESSAGE m;
  EXPECT_EQ(SystemMessageReceive(&m, 1000), 0);
  EXPECT_EQ(SystemMessageSend(Record(1000, 1, 16)), 1);
  // One record of type 1000 and one of type 100 are left.
  EXPECT_EQ(SystemMessageClear(0), 2);
  EXPECT_EQ(SystemMessageReceive(&m, 100), 0);
}

TEST_F(SystemMessageTest, BlockingReceiveReturnsWhenIdleAndWakesOnPost) {
  SYSTEM_MESSAGE m;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(SystemMessageReceiveBlocked(&m, 100), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));

  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SystemMessageSend(Record(100, 223));
  });
  int got = 0;
  // A single wait may end idle before the post arrives, so 0 is tried again.
  for (int i = 0; i < 25 && got == 0; ++i) got = SystemMessageReceiveBlocked(&m, 100);
  // Joined before the assertion, which returns on failure; destroying a thread that is still
  // joinable would terminate the process.
  poster.join();
  ASSERT_EQ(got, 1);
  EXPECT_EQ(m.id, 223);
}
