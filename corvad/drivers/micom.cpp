/*
 * Runs the serial link from a single thread, so callers only queue commands and read cached state.
 * ThreadCommand copies the head of the queue, frames and writes it, and removes it once an answer
 * passes CheckResponseValidate. OnAnswer then stores what the answer reports: inputs in atomics,
 * the version text under m_stateMutex. An answer to the upgrade reset ends this thread and hands
 * the line to the upgrade thread. The order of use is StartCommandThread, then Enable, and Exit at
 * the end.
 */
#include "drivers/micom.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drivers/serial_port.h"
#include "timer/timer.h"

namespace {

constexpr SerialSetup kCommandLine = {B9600, false, false, 10};  // 8N1, 1-s read time-out
// Paces the loop of a disabled driver and matches the time-out of 10 tenths of a second in
// kCommandLine.
constexpr int kReadTimeoutMs = 1000;

// The lines for the answers to commands 4-10.
const char* const kPowerCommandNames[] = {
    "MICOM_CMD_DCOUT_POWER_OFF", "MICOM_CMD_KEY_POWER_OFF",  "MICOM_CMD_ACC_POWER_OFF", "MICOM_CMD_RESET",
    "MICOM_CMD_VOLTAGE_CUT_OFF", "MICOM_CMD_PARK_TIME_OUT", "MICOM_CMD_HITH_TEMP_OFF",
};

// Adds bytes 0-6 and inverts the low 8 bits. The first frame sent, 01 02 03 00 00 00 00, sums to
// 06 and so ends in F9.
uint8_t FrameChecksum(const uint8_t* frame) {
  unsigned sum = 0;
  for (int i = 0; i < CMicom::kFrameSize - 1; ++i) sum += frame[i];
  return static_cast<uint8_t>(~sum);
}

}  // namespace

CMicom::CMicom(int id, const char* name) : CDriverCommon(id, name, "BB_DEBUG_MICOM") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
}

CMicom::~CMicom() {
  DrvDebug(2, "~%s\n", m_name != nullptr ? m_name : "");
  // Both threads work on this object's members, so they must be joined before the members are
  // destroyed.
  Exit();
  if (m_upgradeGpio != nullptr) bbGpioDeinit(m_upgradeGpio);
  m_upgradeGpio = nullptr;
}

// The key and the temperature keep their last values. ThreadUpgrade calls this too when a session
// ends.
void CMicom::Init() {
  m_acc = 1;
  m_dc = 1;
  m_ready = 1;
}

// --- threads ----------------------------------------------------------------------

void* CMicom::ThreadCommandMain(void* self) {
  static_cast<CMicom*>(self)->ThreadCommand();
  return nullptr;
}

// m_cmdStarted stays true after the thread has returned by itself, for example when the device
// would not open. A restart therefore needs Exit first, which joins the old thread and clears the
// mark.
int CMicom::StartCommandThread() {
  std::lock_guard<std::mutex> lock(m_threadMutex);
  if (m_cmdStarted.load() || m_upgradeStarted.load()) return 0;
  // Raised before the thread exists: ThreadCommand tests it at the top of its loop and would leave
  // at once on 0.
  m_cmdRun = 1;
  int rc = pthread_create(&m_cmdThread, nullptr, &CMicom::ThreadCommandMain, this);
  if (rc != 0) {
    m_cmdRun = 0;
    DrvDebug(-1, "Command thread - create error:%d(%s)\n", rc, std::strerror(rc));
    return 0;
  }
  m_cmdStarted = true;
  DrvDebug(0, "Command thread - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(m_cmdThread));
  return 1;
}

void CMicom::StopThread(std::atomic<int32_t>& run, std::atomic<bool>& started, pthread_t thread,
                        const char* what) {
  StopFlag(run);
  // The exchange claims the join: a second call finds false and leaves, because joining the same
  // pthread twice is undefined.
  if (!started.exchange(false)) return;
  ::usleep(1000);
  pthread_join(thread, nullptr);
  DrvDebug(2, "%s thread - destroy\n", what);
}

// The mutex is held across both joins. Code running on either thread must not call Exit or
// StartCommandThread, or the join would wait for a thread that waits for this lock.
void CMicom::Exit() {
  std::lock_guard<std::mutex> lock(m_threadMutex);
  m_enable = 0;
  StopThread(m_cmdRun, m_cmdStarted, m_cmdThread, "Command");
  // Joined after the command thread, which may just have started it.
  StopThread(m_upgradeRun, m_upgradeStarted, m_upgradeThread, "Upgrade");
}

void CMicom::Enable() {
  // m_cmdRun is 0 before the start, after a failed open, once an upgrade has begun and after Exit.
  // In these cases the enable flag is left as it is.
  if (m_cmdRun.load() != 0) {
    m_enable = 1;
    DrvDebug(0, "Command thread enable\n");
  } else {
    DrvDebug(-1, "Command thread enable error - already destroy\n");
  }
}

void CMicom::Disable() {
  if (m_cmdRun.load() != 0) {
    m_enable = 0;
    DrvDebug(0, "Command thread disable\n");
  } else {
    DrvDebug(-1, "Command thread disable error - already destroy\n");
  }
}

// --- the queue ----------------------------------------------------------------------

void CMicom::SendCommand(uint8_t cmd) {
  if (cmd > MICOM_CMD_DEBUG) {
    DrvDebug(-1, "[SEND ERROR!!!] command error - %d\n", cmd);
    return;
  }
  QueuePush(MICOM_CMD{cmd, 0, 0});
}

void CMicom::SendCommand(uint8_t cmd, uint8_t reg, uint8_t data) {
  if (cmd > MICOM_CMD_DEBUG) {
    DrvDebug(-1, "[SEND ERROR!!!] command error - %d, %x, %x\n", cmd, reg, data);
    return;
  }
  QueuePush(MICOM_CMD{cmd, reg, data});
}

// Slot 0 is the oldest entry. With 20 queued, entries 1-19 move down to 0-18, the count becomes 19
// and the new command lands in slot 19.
void CMicom::QueuePush(MICOM_CMD cmd) {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_queueCount >= kQueueSize) {
    // A reference into the queue, so it has to be logged before the memmove overwrites slot 0.
    const MICOM_CMD& old = m_queue[0];
    DrvDebug(-1, "[PUSH ERROR!!!] QUEUE FULL(%d) delete cmd - cmd:%x, reg:%x, data:%x\n", m_queueCount, old.cmd,
             old.reg, old.data);
    std::memmove(&m_queue[0], &m_queue[1], sizeof(MICOM_CMD) * (kQueueSize - 1));
    m_queueCount = kQueueSize - 1;
  }
  m_queue[m_queueCount++] = cmd;
  DrvDebug(4, "[PUSH] %d - cmd:%x, reg:%x, data:%x\n", m_queueCount, cmd.cmd, cmd.reg, cmd.data);
}

// The command stays queued while it is in flight. A time-out or a failed write can then send it
// again without anyone having to queue it anew.
bool CMicom::QueuePop(MICOM_CMD* out) {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_queueCount == 0) return false;
  *out = m_queue[0];
  DrvDebug(4, "[POP] %d - cmd:%x, reg:%x, data:%x\n", m_queueCount, out->cmd, out->reg, out->data);
  return true;
}

void CMicom::QueueDelete() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_queueCount == 0) return;
  // A copy, unlike in QueuePush, because it is logged after the slot has been overwritten.
  const MICOM_CMD old = m_queue[0];
  std::memmove(&m_queue[0], &m_queue[1], sizeof(MICOM_CMD) * (kQueueSize - 1));
  m_queue[kQueueSize - 1] = MICOM_CMD{};
  --m_queueCount;
  DrvDebug(4, "[DELETE] %d - cmd:%x, reg:%x, data:%x\n", m_queueCount, old.cmd, old.reg, old.data);
}

int CMicom::QueueEmpty() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return m_queueCount;
}

// --- state ----------------------------------------------------------------------------

int CMicom::GetMicomReady() {
  DrvDebug(4, "GetMicomReady - %d\n", m_ready.load());
  return m_ready;
}

int CMicom::GetMicomKey() {
  DrvDebug(4, "GetMicomKey - %d\n", m_key.load());
  return m_key;
}

int CMicom::GetMicomACC() {
  DrvDebug(4, "GetMicomACC - %d\n", m_acc.load());
  return m_acc;
}

int CMicom::GetMicomDC() {
  DrvDebug(4, "GetMicomDC - %d\n", m_dc.load());
  return m_dc;
}

int CMicom::GetMicomTemperature() {
  DrvDebug(4, "GetMicomTemperature - %d\n", m_temperature.load());
  return m_temperature;
}

void CMicom::GetVersion(char* out) {
  // OnAnswer clears and refills the text under the same lock, so a reader does not get a
  // half-written version.
  std::lock_guard<std::mutex> lock(m_stateMutex);
  std::memcpy(out, m_version, sizeof m_version);
}

// Only stores the path and raises the line. Call it before queueing MICOM_CMD_UPGRADE_RESET, since
// ThreadUpgrade copies the path as it starts. A path longer than 127 characters is cut, and the
// memset keeps it terminated.
void CMicom::MicomUpgrade(const char* path) {
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    std::memset(m_firmwarePath, 0, sizeof m_firmwarePath);
    std::strncpy(m_firmwarePath, path != nullptr ? path : "", sizeof m_firmwarePath - 1);
  }
  DrvDebug("MicomUpgrade - %s\n", path != nullptr ? path : "");
  SetUpgradeMode();
}

void CMicom::SetUpgradeMode() {
  if (m_upgradeGpio == nullptr) return;
  bbGpioSetValue(m_upgradeGpio, 1);
  DrvDebug(0, "------ SetUpgradeMode ------\n");
}

void CMicom::ClearUpgradeMode() {
  if (m_upgradeGpio == nullptr) return;
  bbGpioSetValue(m_upgradeGpio, 0);
  DrvDebug(0, "------ ClearUpgradeMode ------\n");
}

// --- frames ---------------------------------------------------------------------------

const uint8_t* CMicom::MakeCommand2Serial(MICOM_CMD cmd) {
  uint8_t* f = m_sent;
  f[0] = m_sequence;
  // Wraps from 255 to 1 because id 0 marks debug frames. A resent command takes a new id as well,
  // so a late answer to its earlier frame no longer matches.
  m_sequence = m_sequence == 255 ? 1 : static_cast<uint8_t>(m_sequence + 1);
  f[1] = cmd.cmd;
  f[2] = cmd.reg;
  f[3] = cmd.data;
  f[4] = f[5] = f[6] = 0;
  f[7] = FrameChecksum(f);
  DrvDebug(3, "[SERIAL] - uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", f[0], f[1], f[2], f[3], f[7]);
  return f;
}

// The debug test comes first because those frames carry no checksum and would fail the next one.
// The id and command are compared only after the checksum has shown the bytes to be intact.
int CMicom::CheckResponseValidate(const uint8_t* a) {
  if (a[0] == 0 && a[1] == MICOM_CMD_DEBUG) return MICOM_CMD_DEBUG;
  uint8_t sum = FrameChecksum(a);
  if (sum != a[7]) {
    DrvDebug(-1, "[RES ERROR] checksum - %x/%x, cmd:%x, reg:%x, data:%x\n", a[7], sum, a[1], a[2], a[3]);
    return 0;
  }
  if (a[0] != m_sent[0]) {
    DrvDebug(-1, "[RES ERROR] unqueID - %x/%x, cmd:%x, reg:%x, data:%x\n", a[0], m_sent[0], a[1], a[2], a[3]);
    return 0;
  }
  if (a[1] != m_sent[1]) {
    DrvDebug(-1, "[RES ERROR] cmd miss - %x/%x, cmd:%x, reg:%x, data:%x\n", a[1], m_sent[1], a[1], a[2], a[3]);
    return 0;
  }
  return a[1];
}

void CMicom::CommandDebug(const uint8_t* f) {
  DrvDebug(3, "[CMD] - uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", f[0], f[1], f[2], f[3], f[7]);
}

void CMicom::LogDebugFrame(const uint8_t* f) {
  char text[7];  // the frame's six characters, whatever they are
  std::memcpy(text, f + 2, 6);
  text[6] = '\0';
  DrvDebug("[DEBUG] - %s\n", text);
}

// The time-out applies to each read, not to the frame, so bytes that trickle in can stretch the
// total past one second. The caller drops a frame that comes back short.
int CMicom::ReadFrame(int fd, uint8_t* frame) {
  int got = 0;
  while (got < kFrameSize) {
    ssize_t n = ::read(fd, frame + got, static_cast<size_t>(kFrameSize - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the line's time-out passed without a byte
    got += static_cast<int>(n);
  }
  return got;
}

// --- the command thread -----------------------------------------------------------------

bool CMicom::OnAnswer(const uint8_t* a, int cmd) {
  switch (cmd) {
    case MICOM_CMD_VERSION: {
      char version[16];
      // Bytes 1, 2, 3 give "1.23". The longest text, "255.255255", has 10 characters, and the copy
      // below cuts it to 9 to keep the terminator in m_version.
      std::snprintf(version, sizeof version, "%d.%d%d", a[4], a[5], a[6]);
      {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        std::memset(m_version, 0, sizeof m_version);
        std::memcpy(m_version, version, std::min(std::strlen(version), sizeof m_version - 1));
      }
      DrvDebug("[VERSION] - %s\n", version);
      break;
    }
    case MICOM_CMD_REG_READ:
      if (a[2] == kInputStatusReg) {
        // Bit 0 is DC, bit 1 ACC and bit 3 the key, 1 meaning pressed; bits 2 and 4 are only
        // logged. A value of 0x0A gives DC 0, ACC 1 and key 1.
        const uint8_t in = a[3];
        m_dc = in & 0x01;
        m_acc = (in >> 1) & 0x01;
        m_key = (in >> 3) & 0x01;
        // Stored as an unsigned byte, so readers see 0 to 255.
        m_temperature = a[4];
        m_ready = 1;
        DrvDebug("[REG READ] input status(0x%02x) - DC:%s, ACC:%s, RESET:%s, KEY:%s, UP:%s, Temp:%d, Rrd2:0x%02x, "
                 "Rrd3:0x%02x\n",
                 in, (in & 0x01) ? "IN" : "OUT", (in & 0x02) ? "IN" : "OUT", (in & 0x04) ? "RESET" : "NONE",
                 (in & 0x08) ? "DOWN" : "UP", (in & 0x10) ? "UP" : "NONE", a[4], a[5], a[6]);
      } else {
        DrvDebug("[REG READ] - addr:%x, data:%x\n", a[2], a[3]);
      }
      break;
    case MICOM_CMD_REG_WRITE:
      DrvDebug("[REG WRITE] - addr:%x, data:%x\n", a[2], a[3]);
      break;
    case MICOM_CMD_UPGRADE_RESET:
      DrvDebug("[CMD SEND] MICOM_CMD_UPGRADE_RESET\n");
      StartUpgrade();
      return false;
    // Reached only when a queued command 12 was answered under its own id; frames with id 0 are
    // logged by ThreadCommand and do not come here.
    case MICOM_CMD_DEBUG:
      LogDebugFrame(a);
      break;
    default:
      // The range check keeps the index inside the seven names: command 7 selects entry 3,
      // MICOM_CMD_RESET.
      if (cmd >= MICOM_CMD_DCOUT_POWER_OFF && cmd <= MICOM_CMD_HITH_TEMP_OFF) {
        DrvDebug("[CMD SEND] %s\n", kPowerCommandNames[cmd - MICOM_CMD_DCOUT_POWER_OFF]);
      }
      break;
  }
  return true;
}

void CMicom::StartUpgrade() {
  // The bootloader speaks another framing on the same line: the command
  // thread lets go of the link before the upgrade thread takes it.
  m_cmdRun = 0;
  ::close(m_fd);
  m_fd = -1;
  DrvDebug("[UPGRADE] start\n");
  m_upgradeStep = 5;
  // Set before the thread is created, because RunBootloader takes 0 as a request to stop.
  m_upgradeRun = 1;
  m_upgradeCreate = pthread_create(&m_upgradeThread, nullptr, &CMicom::ThreadUpgradeMain, this);
  // Without an upgrade thread the link stays closed and both run flags are 0, since the command
  // thread ends after this call in either case.
  if (m_upgradeCreate != 0) {
    m_upgradeRun = 0;
    DrvDebug("Upgrade thread - create error:%d(%s)\n", m_upgradeCreate, std::strerror(m_upgradeCreate));
  } else {
    m_upgradeStarted = true;
    DrvDebug("Upgrade thread - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(m_upgradeThread));
  }
  DrvDebug(0, "end Command Thread\n");
}

void CMicom::ThreadCommand() {
  m_fd = OpenSerialLine(kDevice, kCommandLine);
  if (m_fd < 0) {
    DrvDebug(-1, "device open failed. (%s)\n", kDevice);
    m_cmdRun = 0;
    return;
  }
  DrvDebug(0, "start Command Thread - %d\n", m_fd);
  // These wait in the queue until the driver is enabled, then go out one by one in this order,
  // behind anything queued earlier.
  SendCommand(MICOM_CMD_REG_READ, kInputStatusReg, 0);
  SendCommand(MICOM_CMD_VERSION);
  SendCommand(MICOM_CMD_REG_READ, 0, 0);
  SendCommand(MICOM_CMD_REG_WRITE, 2, 0xA5);
  SendCommand(MICOM_CMD_REG_WRITE, 9, 0x3C);

  bool inFlight = false;
  uint64_t sentAt = 0;
  while (m_cmdRun.load() != 0) {
    if (SleepWhile(m_pollPeriod, m_cmdRun) == 0) break;
    if (m_enable.load() == 0) {
      // Paced like the reads, so a disabled driver does not spin.
      SleepWhile(kReadTimeoutMs, m_cmdRun);
      continue;
    }
    // Taken before the blocking read below, so one pass measures the answer's wait against the
    // time the pass began.
    uint64_t now = Clock_GetSystemElapseMSEC();
    const uint8_t* s = m_sent;
    if (inFlight && now - sentAt > kAnswerTimeoutMs) {
      DrvDebug(-1, "[TIMEOUT] uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x - %ld/%ld\n", s[0], s[1], s[2], s[3],
               s[7], static_cast<long>(now), static_cast<long>(sentAt));
      inFlight = false;  // the command is still first in the queue: it goes again
    }
    MICOM_CMD next;
    if (!inFlight && QueuePop(&next)) {
      s = MakeCommand2Serial(next);
      ssize_t n = ::write(m_fd, s, kFrameSize);
      // After a short or failed write inFlight stays false, and the command, still at the head, is
      // tried again on the next pass.
      if (n == kFrameSize) {
        inFlight = true;
        sentAt = now;
        DrvDebug(1, "[SEND] uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", s[0], s[1], s[2], s[3], s[7]);
      } else {
        DrvDebug(-1, "[SEND ERROR] length - %d/%d uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n",
                 static_cast<int>(n), kFrameSize, s[0], s[1], s[2], s[3], s[7]);
      }
    }
    // Bytes 2-7 of a debug frame read as text ending after six characters
    // at most.
    uint8_t answer[32] = {};
    // This read also paces the loop: with a poll period of 0, a silent line holds each pass for up
    // to a second.
    if (ReadFrame(m_fd, answer) != kFrameSize) continue;
    int cmd = CheckResponseValidate(answer);
    bool debugFrame = answer[0] == 0 && answer[1] == MICOM_CMD_DEBUG;
    if (inFlight && cmd != 0 && !debugFrame) {
      // Removed before OnAnswer runs, because that may return false and end the thread. An upgrade
      // reset left at the head would be sent again by the next command thread.
      QueueDelete();
      if (cmd != MICOM_CMD_DEBUG) CommandDebug(answer);
      // StartUpgrade has already closed the descriptor and given the line away, so the close at
      // the end must be skipped.
      if (!OnAnswer(answer, cmd)) return;
      // The input status is polled whenever nothing else waits.
      if (QueueEmpty() == 0) SendCommand(MICOM_CMD_REG_READ, kInputStatusReg, 0);
      inFlight = false;
    } else if (debugFrame) {
      // A debug frame does not end the wait: the command in flight still expects its own answer.
      LogDebugFrame(answer);
    } else {
      // Refused frames and unexpected answers are only logged. A command in flight keeps waiting
      // until its time-out.
      CommandDebug(answer);
    }
  }
  ::close(m_fd);
  m_fd = -1;
  DrvDebug(0, "end Command Thread\n");
}
