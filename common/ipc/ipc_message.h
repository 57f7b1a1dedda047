// The inter-process message: 812 bytes sent by value to a numbered queue.
// Senders zero all data bytes before copying the payload in, so a receiver
// may read a text payload as a terminated string and a record whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

enum IPC_QUEUE : uint32_t {
  IPC_QUEUE_CORVAD = 1000,   // corvad, interface thread
  IPC_QUEUE_CORVIS = 2000,   // corvis, interface thread
  IPC_QUEUE_CORMIRA = 3000,  // cormira, interface thread
  IPC_QUEUE_CORREX = 4000,   // correx, recorder control
  IPC_QUEUE_WIFI = 5000,     // Wi-Fi file messages; nothing receives them
  IPC_QUEUE_HTTP = 7000,     // correx, HTTP thread
  IPC_QUEUE_STREAMER = 8000, // correx, streaming thread
  IPC_QUEUE_CORLINK = 9000,  // corlink, main loop
};

constexpr size_t IPC_MESSAGE_DATA_SIZE = 800;

struct IPC_MESSAGE {
  uint32_t queue;   // destination queue number
  uint32_t id;      // message id, in the thousand of its queue
  uint32_t length;  // number of data bytes that count
  uint8_t data[IPC_MESSAGE_DATA_SIZE];
};
static_assert(sizeof(IPC_MESSAGE) == 812, "IPC_MESSAGE crosses programs");
static_assert(offsetof(IPC_MESSAGE, queue) == 0);
static_assert(offsetof(IPC_MESSAGE, id) == 4);
static_assert(offsetof(IPC_MESSAGE, length) == 8);
static_assert(offsetof(IPC_MESSAGE, data) == 12);

// Builds a zeroed message; copies at most 800 bytes of payload and records
// the number copied.
inline IPC_MESSAGE IpcMakeMessage(uint32_t queue, uint32_t id, const void* payload, size_t length) {
  IPC_MESSAGE m;
  std::memset(&m, 0, sizeof m);
  m.queue = queue;
  m.id = id;
  if (length > IPC_MESSAGE_DATA_SIZE) length = IPC_MESSAGE_DATA_SIZE;
  if (payload != nullptr && length > 0) std::memcpy(m.data, payload, length);
  m.length = static_cast<uint32_t>(length);
  return m;
}

// Copies a received payload into a record of targetSize bytes: never more
// than the target holds nor more than the message carries (or its 800 data
// bytes). Returns the number of bytes copied; the rest of the target is left
// as it was.
inline size_t IpcCopyPayload(const IPC_MESSAGE& m, void* target, size_t targetSize) {
  size_t n = m.length;
  if (n > IPC_MESSAGE_DATA_SIZE) n = IPC_MESSAGE_DATA_SIZE;
  if (n > targetSize) n = targetSize;
  if (n > 0) std::memcpy(target, m.data, n);
  return n;
}

// Copies a text payload into buf (size > 0), always terminated.
inline size_t IpcCopyText(const IPC_MESSAGE& m, char* buf, size_t size) {
  if (size == 0) return 0;
  size_t n = m.length;
  if (n > IPC_MESSAGE_DATA_SIZE) n = IPC_MESSAGE_DATA_SIZE;
  if (n > size - 1) n = size - 1;
  size_t len = 0;
  while (len < n && m.data[len] != '\0') ++len;
  std::memcpy(buf, m.data, len);
  buf[len] = '\0';
  return len;
}
