// The queue of finished files that wait for the Wi-Fi file-transfer
// service: 30 entries, the oldest at the head, handed over one at a time
// (queue 5000, id 5001) while recording runs and both the access point and
// a transfer server are connected; a failed send is tried again after 10 s
// (timer 36). Every operation runs on the state machine's thread; the
// queue's lock guards its array and count for any other reader.
#pragma once
#include <cstdint>

constexpr int WIFI_TRANSFER_QUEUE_SIZE = 30;
constexpr int WIFI_TRANSFER_RETRY_MS = 10000;

enum WifiTransferStatus : uint8_t { WIFI_TRANSFER_QUEUED = 0, WIFI_TRANSFER_SENDING = 1, WIFI_TRANSFER_FAILED = 2 };

struct WIFI_TRANSFER_QUEUE_ITEM {
  char path[128];    // terminated
  uint8_t status;    // WifiTransferStatus
  uint8_t fileType;  // 8: a user recording
};
static_assert(sizeof(WIFI_TRANSFER_QUEUE_ITEM) == 130, "the queue's entry");

// AppInit's start and end.
void AppWifiTransferQueueInit();
void AppWifiTransferQueueDeInit();

bool AppWifiTransferQueueEmpty();
// Appends a file, dropping the head when the queue is full; the new count.
// A path that does not fit an entry (128 characters or more) is refused
// and logged, never cut, as a cut path may name another file: -1.
int AppWifiTransferQueuePush(const char* path, int status, int fileType);
// The head copied out (not removed); the count, 0 when empty.
int AppWifiTransferQueuePop(WIFI_TRANSFER_QUEUE_ITEM* out);
// The head overwritten; the count, 0 when empty.
int AppWifiTransferQueueUpdate(const WIFI_TRANSFER_QUEUE_ITEM& item);
// The head removed.
void AppWifiTransferQueueDelete();
// Hands the head to the service unless it is being sent already; files that
// are gone are removed and the next one tried. 1 when a file was handed over.
int AppWifiTransferQueueSend();
// The outcome of the send in progress: ok > 0 removes the head, else it is
// marked failed and the next send tries it again.
void AppWifiTransferQueueSendComplete(int ok);
