/*
 * Holds finished files in a fixed array and feeds them to the Wi-Fi service one by one. A send
 * copies the head, marks it as sending and hands over its path, but the entry stays at index 0
 * until the completion report removes it or marks it failed. The lock covers single operations and
 * not the pop, update and delete sequences built from them, so those sequences need all callers on
 * one thread. Init must run first; until then nothing can be queued.
 */
#include "app/phone/app_transfer_queue.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "app/ipc/app_message.h"
#include "app/shell/app_debug.h"
#include "board/board.h"
#include "ipc/ids_wifi.h"
#include "mem/bb_mem.h"

namespace {

// The used entries are items[0] to items[top - 1], with top between 0 and max. When there is no
// array, max and top are both 0, which keeps every access away from the null pointer.
struct Queue {
  std::mutex lock;
  WIFI_TRANSFER_QUEUE_ITEM* items = nullptr;
  int max = 0;
  // The number of entries in use, and so also the index where the next one goes; the head is at
  // index 0.
  int top = 0;
};
Queue g_queue;

// The head removed under the lock; the removed entry in *removed. False
// when the queue is empty.
bool RemoveHead(WIFI_TRANSFER_QUEUE_ITEM* removed) {
  // The caller must already hold the lock, which is not recursive, so it cannot be taken again
  // here.
  if (g_queue.top < 1) return false;
  *removed = g_queue.items[0];
  // Source and target overlap, hence memmove. With 3 entries, 2 move down (260 bytes); with 1
  // entry nothing moves.
  std::memmove(g_queue.items, g_queue.items + 1, sizeof(WIFI_TRANSFER_QUEUE_ITEM) * (g_queue.top - 1));
  --g_queue.top;
  // After the decrement, top is the index of the freed last slot, which is wiped so that no stale
  // path remains.
  std::memset(&g_queue.items[g_queue.top], 0, sizeof(WIFI_TRANSFER_QUEUE_ITEM));
  return true;
}

}  // namespace

void AppWifiTransferQueueInit() {
  int top, max;
  {
    std::lock_guard<std::mutex> lock(g_queue.lock);
    // A repeated Init releases the earlier array and drops the files it held.
    bbMemFree(g_queue.items);
    g_queue.items = static_cast<WIFI_TRANSFER_QUEUE_ITEM*>(
        bbMemAlloc(sizeof(WIFI_TRANSFER_QUEUE_ITEM) * WIFI_TRANSFER_QUEUE_SIZE));
    // A failed allocation leaves max at 0, and each later push then returns 0 without touching the
    // array.
    g_queue.max = g_queue.items != nullptr ? WIFI_TRANSFER_QUEUE_SIZE : 0;
    if (g_queue.items != nullptr) std::memset(g_queue.items, 0, sizeof(WIFI_TRANSFER_QUEUE_ITEM) * g_queue.max);
    g_queue.top = 0;
    top = g_queue.top;
    max = g_queue.max;
  }
  AppDebug(0, "[Transfer Queue] Init. top:%d, max:%d\n", top, max);
}

void AppWifiTransferQueueDeInit() {
  {
    std::lock_guard<std::mutex> lock(g_queue.lock);
    bbMemFree(g_queue.items);
    g_queue.items = nullptr;
    // Reset along with the pointer, so later calls find an empty queue instead of reaching into
    // released memory.
    g_queue.top = 0;
    g_queue.max = 0;
  }
  AppDebug(0, "[Transfer Queue] DeInit\n");
}

bool AppWifiTransferQueueEmpty() {
  std::lock_guard<std::mutex> lock(g_queue.lock);
  return g_queue.top < 1;
}

int AppWifiTransferQueuePush(const char* path, int status, int fileType) {
  const char* p = path != nullptr ? path : "";
  // The search ends after 128 bytes, so an overlong path is never read to its end. A result of 128
  // means no terminator was found in that space; 127 is the longest that fits.
  size_t len = strnlen(p, sizeof WIFI_TRANSFER_QUEUE_ITEM::path);
  if (len >= sizeof WIFI_TRANSFER_QUEUE_ITEM::path) {
    AppDebug(-1, "[Transfer Queue] Push refused: the path is %zu characters or more, at most %zu fit: %.127s...\n",
             sizeof WIFI_TRANSFER_QUEUE_ITEM::path, sizeof WIFI_TRANSFER_QUEUE_ITEM::path - 1, p);
    return -1;
  }
  // Starting from zeros supplies the terminator, as only the len characters themselves are copied.
  WIFI_TRANSFER_QUEUE_ITEM item{};
  std::memcpy(item.path, p, len);
  item.status = static_cast<uint8_t>(status);
  item.fileType = static_cast<uint8_t>(fileType);

  WIFI_TRANSFER_QUEUE_ITEM dropped{};
  bool overflow = false;
  int top;
  {
    std::lock_guard<std::mutex> lock(g_queue.lock);
    AppDebug(0, "[Transfer Queue] Push Start. top:%d\n", g_queue.top);
    // Without an array the file is not queued. The result is 0, distinct from -1 for a path that
    // is too long.
    if (g_queue.max < 1) return 0;
    // At 30 entries the head goes first, leaving 29, and the append brings the count back to 30.
    // The dropped entry is copied out so that it can be logged after the lock is released.
    if (g_queue.top >= g_queue.max) overflow = RemoveHead(&dropped);
    g_queue.items[g_queue.top++] = item;
    top = g_queue.top;
  }
  if (overflow) {
    AppDebug(0, "[Transfer Queue] Queue Overflow - top:%d, status:%d, path:%s\n", top, dropped.status, dropped.path);
  }
  AppDebug(0, "[Transfer Queue] Push - top:%d, status:%d, fileType:%d, path:%s\n", top, item.status, item.fileType,
           item.path);
  return top;
}

int AppWifiTransferQueuePop(WIFI_TRANSFER_QUEUE_ITEM* out) {
  int top;
  {
    std::lock_guard<std::mutex> lock(g_queue.lock);
    AppDebug(4, "[Transfer Queue] Pop Start. top:%d\n", g_queue.top);
    top = g_queue.top;
    // On an empty queue *out is left untouched, so callers must check for 0 before they read it.
    if (top > 0) *out = g_queue.items[0];
  }
  if (top < 1) {
    AppDebug(4, "[Transfer Queue] Pop End\n");
    return 0;
  }
  AppDebug(0, "[Transfer Queue] Pop - top:%d, status:%d, fileType:%d, path:%s\n", top, out->status, out->fileType,
           out->path);
  return top;
}

int AppWifiTransferQueueUpdate(const WIFI_TRANSFER_QUEUE_ITEM& item) {
  int top;
  {
    std::lock_guard<std::mutex> lock(g_queue.lock);
    AppDebug(4, "[Transfer Queue] Update Start. top:%d\n", g_queue.top);
    top = g_queue.top;
    // Replaces whatever is at the head now, so the item passed must come from the latest pop with
    // no removal in between.
    if (top > 0) g_queue.items[0] = item;
  }
  if (top < 1) {
    AppDebug(4, "[Transfer Queue] Update End\n");
    return 0;
  }
  AppDebug(0, "[Transfer Queue] Update - top:%d, status:%d, path:%s\n", top, item.status, item.path);
  return top;
}

void AppWifiTransferQueueDelete() {
  WIFI_TRANSFER_QUEUE_ITEM removed{};
  bool done;
  int top;
  {
    std::lock_guard<std::mutex> lock(g_queue.lock);
    AppDebug(4, "[Transfer Queue] Delete Start. top:%d\n", g_queue.top);
    done = RemoveHead(&removed);
    top = g_queue.top;
  }
  if (!done) {
    AppDebug(4, "[Transfer Queue] Delete End\n");
    return;
  }
  AppDebug(0, "[Transfer Queue] Delete - top:%d, status:%d, path:%s\n", top, removed.status, removed.path);
}

int AppWifiTransferQueueSend() {
  // Each round either returns or removes a missing file, so the loop ends at the latest when the
  // queue is empty.
  while (!AppWifiTransferQueueEmpty()) {
    WIFI_TRANSFER_QUEUE_ITEM head;
    if (AppWifiTransferQueuePop(&head) == 0) {
      AppDebug(0, "[Transfer Queue] Queue Empty\n");
      return 0;
    }
    // One file in transfer at a time.
    if (head.status == WIFI_TRANSFER_SENDING) {
      AppDebug(0, "[Transfer Queue] File transfer is not completed. wait...\n");
      return 0;
    }
    // Queued and failed heads both get here, which is how a failed file is sent again. The mark is
    // set before the hand-over because the completion report is accepted only for a head that is
    // marked as sending.
    head.status = WIFI_TRANSFER_SENDING;
    AppWifiTransferQueueUpdate(head);
    if (::access(bb::board::Path(head.path).c_str(), F_OK) == 0) {
      AppWifiIPCFileCommand(IPC_MSG_ID_WIFI_FILE_SEND, head.fileType, head.path);
      AppDebug(0, "[Transfer Queue] Send Success(%s)\n", head.path);
      return 1;
    }
    AppDebug(0, "[Transfer Queue] File is not exist.\n");
    // The missing file has just been marked as sending; left in place, it would block every file
    // behind it.
    AppWifiTransferQueueDelete();
  }
  AppDebug(0, "[Transfer Queue] Send Fail\n");
  return 0;
}

void AppWifiTransferQueueSendComplete(int ok) {
  WIFI_TRANSFER_QUEUE_ITEM head;
  if (AppWifiTransferQueuePop(&head) == 0) {
    AppDebug(0, "[Transfer Queue] Queue Empty\n");
    return;
  }
  // A report that matches no running send is ignored, so it cannot remove a file that was never
  // handed over.
  if (head.status != WIFI_TRANSFER_SENDING) {
    AppDebug(0, "[Transfer Queue] File transfer status is not sending.\n");
    return;
  }
  if (ok > 0) {
    AppWifiTransferQueueDelete();
    return;
  }
  // The entry keeps its place at the head, so it is tried again before any newer file.
  head.status = WIFI_TRANSFER_FAILED;
  AppWifiTransferQueueUpdate(head);
}
