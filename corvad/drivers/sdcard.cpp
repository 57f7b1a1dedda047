// The SD card driver: its thread (start-up detection and the uevent
// loop), the status getters and the reports to the state machine. The card
// operations themselves are in sdcard_card.cpp.
#include "drivers/sdcard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"

namespace {

// In-process messages to the state machine.
constexpr int32_t kUiMessageType = 100;
constexpr int32_t kMsgSdRemove = 201;
constexpr int32_t kMsgSdStatus = 205;
constexpr int32_t kMsgSdReInsert = 215;

// The kernel's uevent group and one more (the mask the device binds).
constexpr uint32_t kUeventGroups = 0x11;
constexpr int kPeriodMs = 100;
constexpr size_t kUeventBufSize = 4096;

// The model name of this edition, the label a format gives the card.
constexpr const char* kModelName = "KT-71A";

// The slot a block device's name stands for: "mmcblk0" or "mmcblk0p<n>"
// is slot 0, "mmcblk1..." slot 1; anything else (another disk, an eMMC's
// boot partition "mmcblk0boot0", "mmcblk10") is -1.
int CardIndex(const char* name) {
  if (std::strncmp(name, "mmcblk", 6) != 0) return -1;
  char n = name[6];
  if (n != '0' && n != '1') return -1;
  const char* rest = name + 7;
  if (*rest == 'p') {
    ++rest;
    if (*rest == '\0') return -1;
    for (; *rest != '\0'; ++rest) {
      if (*rest < '0' || *rest > '9') return -1;
    }
  } else if (*rest != '\0') {
    return -1;
  }
  return n - '0';
}

}  // namespace

CSDcard::CSDcard(int id, const char* name, const char* label) : CSDcard(id, name, label, Timing()) {}

CSDcard::CSDcard(int id, const char* name, const char* label, const Timing& timing)
    : CThreadDriver(id, name, "BB_DEBUG_SDCARD"), m_timing(timing) {
  std::snprintf(m_label, sizeof m_label, "%s", label != nullptr ? label : "");
  DrvDebug(0, "%s, ID:%d, Dbg:%d, label:%s\n", m_name, m_id, m_debugLevel, m_label);
  Init();
}

CSDcard::~CSDcard() { Destroying(); }

void CSDcard::Init() {
  m_period = kPeriodMs;
  m_slot.status = SD_STATUS_UNKNOWN;
  StartThread();
}

bool CSDcard::ValidSlot(int slot, const char* what) {
  if (slot == 0) return true;
  DrvDebug(-1, "%s sd index error : %d\n", what, slot);
  return false;
}

bool CSDcard::SDReady(int slot) {
  if (!ValidSlot(slot, "SDReady")) return false;
  return m_slot.status.load() == SD_STATUS_READY;
}

int CSDcard::GetSDStatus(int slot) {
  if (!ValidSlot(slot, "GetSDStatus")) return SD_STATUS_UNKNOWN;
  return m_slot.status.load();
}

void CSDcard::SetSDStatus(int slot, int status) {
  if (!ValidSlot(slot, "SetSDStatus")) return;
  m_slot.status = status;
}

char* CSDcard::GetSDDevName(int slot) {
  if (!ValidSlot(slot, "GetSDDevName")) return nullptr;
  return m_slot.devPath;
}

char* CSDcard::GetSDMountPathName(int slot) {
  if (!ValidSlot(slot, "GetSDMountPathName")) return nullptr;
  return m_slot.mountPath;
}

int CSDcard::Reinsert() { return 1; }
int CSDcard::RePower(int) { return 1; }

// --- reports ----------------------------------------------------------------------

void CSDcard::Event(const char* fmt, int slot) {
  char text[96];
  std::snprintf(text, sizeof text, fmt, slot);
  DrvDebug(-1, DRV_RED "==========================================" DRV_END "\n");
  DrvDebug(-1, DRV_RED "%s" DRV_END "\n", text);
  DrvDebug(-1, DRV_RED "==========================================" DRV_END "\n");
}

void CSDcard::Post(int id, int param) {
  SYSTEM_MESSAGE m = {kUiMessageType, id, param, 0, nullptr};
  SystemMessageSend(m);
}

void CSDcard::PostStatus(const SDCARD_MASSAGE& status) {
  void* block = bbMemAlloc(sizeof status);
  if (block == nullptr) {
    DrvDebug(-1, "SD status: no memory for the report, not posted\n");
    return;
  }
  std::memcpy(block, &status, sizeof status);
  SYSTEM_MESSAGE m = {kUiMessageType, kMsgSdStatus, 0, static_cast<int32_t>(sizeof status), block};
  SystemMessageSend(m);
}

void CSDcard::Notification() {
  SDCARD_MASSAGE status = {m_slot.status.load(), m_slot.sizeMB.load(), 0, 0};
  DrvDebug(-1, DRV_RED "==========================================" DRV_END "\n");
  DrvDebug(-1, DRV_RED "[EVENT] SD STATUS(SD0:%d,%dM,SD1:%d,%dM)" DRV_END "\n", status.sd1Status,
           status.sd1Size, status.sd2Status, status.sd2Size);
  DrvDebug(-1, DRV_RED "==========================================" DRV_END "\n");
  PostStatus(status);
}

// --- the thread ------------------------------------------------------------------

void CSDcard::StartupDetection() {
  m_slot.sizeMB = 0;
  m_slot.clusterKB = 0;
  m_slot.freeMB = 0;
  int found = FindDevice(0);
  m_slot.mountType = SD_MOUNT_NONE;
  if (found != 0) {
    m_slot.status = SD_STATUS_READY;
    SDMountCheck(0);
  } else if (SDInsertCheck(0) != 0) {
    DrvDebug(-1, "SD%d device is not found. but sd is insterted. What???\n", 0);
    m_slot.status = SD_STATUS_ERROR;
    Event("[EVENT] SD%d ERROR", 0);
  } else {
    m_slot.status = SD_STATUS_NO_CARD;
    Event("[EVENT] SD%d EMPTY", 0);
  }
  SDCARD_MASSAGE status = {m_slot.status.load(), m_slot.sizeMB.load(), -1, 0};
  DrvDebug(-1, DRV_RED "==========================================" DRV_END "\n");
  DrvDebug(-1, DRV_RED "[EVENT] SD STATUS(SD0:%d,%dM,SD1:%d,%dM)" DRV_END "\n", status.sd1Status,
           status.sd1Size, status.sd2Status, status.sd2Size);
  DrvDebug(-1, DRV_RED "==========================================" DRV_END "\n");
  PostStatus(status);
}

void CSDcard::Thread() {
  DrvDebug(0, "start Thread\n");
  // The socket is tried until it opens; a stop ends the tries.
  int fd = -1;
  for (int tries = 1; m_run.load() != 0; ++tries) {
    fd = bb::board::OpenUeventSocket(kUeventGroups);
    if (fd >= 0) break;
    DrvDebug(-1, "socket(%d). socket error(%d, %s). RETRY(%d)\n", fd, errno, std::strerror(errno), tries);
    Sleep(100);
  }
  if (fd >= 0) {
    m_socketFd = fd;
    DrvDebug(0, "m_socketFd : %d\n", fd);
    StartupDetection();
    EventLoop(fd);
    ::close(fd);
  }
  m_socketFd = -1;
  m_run = 0;
  m_enable = 0;
  DrvDebug(2, "end Thread\n");
}

void CSDcard::EventLoop(int fd) {
  // kUeventBufSize - 1 bytes of message at most: the seam terminates what
  // it receives and refuses a message that would not fit, so the text
  // checks below never run past the buffer.
  char buf[kUeventBufSize];
  while (m_run.load() != 0) {
    struct pollfd p = {fd, POLLIN, 0};
    int r = ::poll(&p, 1, m_period);
    if (r < 0) {
      if (errno == EINTR) continue;
      DrvDebug(-1, "Select Error(%d, %s)!!!\n", errno, std::strerror(errno));
      Sleep(m_period);
      continue;
    }
    if (r == 0 || m_run.load() == 0) continue;
    std::memset(buf, 0, sizeof buf);
    ssize_t n = bb::board::ReceiveUevent(fd, buf, sizeof buf);
    if (n < 0) {
      DrvDebug(-1, "recvmsg error(%d, %s).\n", errno, std::strerror(errno));
      continue;
    }
    // Events that arrive while the driver is disabled are taken off the
    // socket and not handled, so the socket never stays readable.
    if (m_enable.load() == 0) continue;
    DrvDebug(4, "len - %d, buf - %s\n", static_cast<int>(n), buf);
    HandleUevent(buf, n);
  }
}

void CSDcard::HandleUevent(const char* text, ssize_t len) {
  // The first string of a kernel uevent is "<action>@<devpath>"; the card
  // is the block device whose name ends the path.
  bool add = std::strncmp(text, "add@", 4) == 0;
  bool remove = std::strncmp(text, "remove@", 7) == 0;
  if (!add && !remove) return;
  const char* slash = std::strrchr(text, '/');
  const char* device = slash != nullptr ? slash + 1 : std::strchr(text, '@') + 1;
  int index = CardIndex(device);
  if (index < 0) return;
  if (add) {
    OnInsert(text, len, index);
  } else {
    OnRemove(text, len, index);
  }
}

void CSDcard::OnInsert(const char* text, ssize_t len, int index) {
  DrvDebug(3, "Mount MSG(%d, index:%d) : %s\n", static_cast<int>(len), index, text);
  std::lock_guard<std::recursive_mutex> lock(m_cardLock);
  if (FindDevice(0) == 0) {
    DrvDebug(-1, "SD%d is inserted. but device is not found.\n", 0);
    return;
  }
  // The mount check is the state machine's on a re-insert.
  Mount(0);
  int status = m_slot.status.load();
  if (status == SD_STATUS_READY || status == SD_STATUS_EXFAT) {
    DrvDebug(-1, "SD[%d] is already ready(READY)\n", 0);
    return;
  }
  m_slot.status = SD_STATUS_READY;
  Event("[EVENT] SD%d READY", 0);
  Post(kMsgSdReInsert, 0);
}

void CSDcard::OnRemove(const char* text, ssize_t len, int index) {
  // The mount stays until the state machine has stopped the recording and
  // unmounts or formats.
  m_slot.mountType = SD_MOUNT_NONE;
  DrvDebug(3, "Umount SD%d MSG(%d) : %s\n", index, static_cast<int>(len), text);
  if (m_slot.status.load() == SD_STATUS_NO_CARD) {
    DrvDebug(-1, "SD[%d] is already removed(NO DISK)\n", 0);
    return;
  }
  m_slot.status = SD_STATUS_NO_CARD;
  Event("[EVENT] SD%d REMOVE", 0);
  Post(kMsgSdRemove, 0);
}

std::shared_ptr<CDriverBase> CreateSDcardDriver() {
  auto d = std::make_shared<CSDcard>(7, "SDcard Driver", kModelName);
  d->Enable();
  sdcardDrv.Set(d);
  return d;
}
