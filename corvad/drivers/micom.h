// The driver of a power-management microcontroller on /dev/ttyAMA2, for
// boards where that controller watches the supply (DC and ACC), the power
// key and the board temperature, and cuts the power on request. Commands
// wait in a queue and go out one at a time as checksummed 8-byte frames;
// each answer is matched to the command in flight. The controller's input
// state and version are kept for the other drivers. Its firmware can be
// reprogrammed through the controller's ROM serial bootloader.
//
// This edition never creates the driver (slot 6 and micomDrv stay empty)
// and nothing starts its command thread; a board with the controller
// creates it, calls StartCommandThread and enables it.
//
// Frame, host to controller: sequence id (1-255, then 1 again), command,
// register, data, three zero bytes, and the one's complement of the 8-bit
// sum of bytes 0-6. An answer carries the sequence id and command it
// answers, register, data and three values, with the same checksum. A
// frame with sequence id 0 and command 12 is a debug frame: bytes 2-7 are
// text, without a checksum.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "drivers/driver_base.h"
#include "gpio/bb_gpio.h"

struct MICOM_CMD {
  uint8_t cmd;
  uint8_t reg;
  uint8_t data;
};

enum : uint8_t {
  MICOM_CMD_VERSION = 1,
  MICOM_CMD_REG_READ = 2,
  MICOM_CMD_REG_WRITE = 3,
  MICOM_CMD_DCOUT_POWER_OFF = 4,
  MICOM_CMD_KEY_POWER_OFF = 5,
  MICOM_CMD_ACC_POWER_OFF = 6,
  MICOM_CMD_RESET = 7,
  MICOM_CMD_VOLTAGE_CUT_OFF = 8,
  MICOM_CMD_PARK_TIME_OUT = 9,
  MICOM_CMD_HITH_TEMP_OFF = 10,
  MICOM_CMD_UPGRADE_RESET = 11,
  MICOM_CMD_DEBUG = 12,
};

class CMicom : public CDriverCommon {
 public:
  static constexpr const char* kDevice = "/dev/ttyAMA2";
  static constexpr int kFrameSize = 8;
  static constexpr int kQueueSize = 20;
  // The register the controller keeps its inputs in, polled whenever the
  // queue runs empty.
  static constexpr uint8_t kInputStatusReg = 3;
  // A command unanswered this long goes out again.
  static constexpr uint64_t kAnswerTimeoutMs = 20000;
  // The controller's program flash, where an image is written and started.
  static constexpr uint32_t kFlashStart = 0x8900;
  static constexpr uint32_t kFlashEnd = 0x10000;
  static constexpr uint32_t kFlashWindow = kFlashEnd - kFlashStart;
  static constexpr int kBlockSize = 64;
  // How often one step of the bootloader session may fail (a refusal, a
  // silence or a line error) before the upgrade is given up.
  static constexpr int kBootloaderRetries = 3;

  CMicom(int id, const char* name);
  ~CMicom() override;

  // The controller's state back to its defaults (ready, ACC and DC on).
  // Starts no thread.
  void Init() override;
  // Stops the command thread, then the upgrade thread.
  void Exit() override;
  void Enable() override;
  void Disable() override;

  // Starts the command thread: 1, or 0 when it runs already or cannot be
  // created.
  int StartCommandThread();

  // Queues a command; commands above 12 are refused.
  void SendCommand(uint8_t cmd);
  void SendCommand(uint8_t cmd, uint8_t reg, uint8_t data);

  // The queue. Push drops the oldest command when 20 are queued; Pop copies
  // the oldest without removing it (false when empty); Delete removes it.
  void QueuePush(MICOM_CMD cmd);
  bool QueuePop(MICOM_CMD* out);
  void QueueDelete();
  // The number of queued commands.
  int QueueEmpty();
  int MicomCommandSendDone() { return QueueEmpty(); }

  int GetMicomReady();
  void SetMicomReady(int v) { m_ready = v; }
  int GetMicomKey();
  void SetMicomKey(int v) { m_key = v; }
  int GetMicomACC();
  void SetMicomACC(int v) { m_acc = v; }
  int GetMicomDC();
  void SetMicomDC(int v) { m_dc = v; }
  int GetMicomTemperature();
  void SetMicomTemperature(int v) { m_temperature = v; }
  // Copies the 10-byte version text ("0.00" until the controller tells).
  void GetVersion(char* out);

  // Names the image for the next upgrade and raises the upgrade-mode line;
  // the command MICOM_CMD_UPGRADE_RESET then hands the link to the
  // bootloader session. The path comes from the application only: an image
  // from the card or the phone must pass a signature check before it gets
  // here.
  void MicomUpgrade(const char* path);
  void SetUpgradeMode();
  void ClearUpgradeMode();

  // Builds the frame of cmd with the next sequence id as the frame sent
  // last, and returns it (8 bytes). For the command thread only.
  const uint8_t* MakeCommand2Serial(MICOM_CMD cmd);
  // Checks an answer against the frame sent last: its command, 12 for a
  // debug frame, 0 when refused (checksum, sequence id, command).
  int CheckResponseValidate(const uint8_t* answer);
  void CommandDebug(const uint8_t* frame);

 private:
  static void* ThreadCommandMain(void* self);
  static void* ThreadUpgradeMain(void* self);
  void ThreadCommand();
  void ThreadUpgrade();

  // Acts on an answer that matched the command in flight. Returns false
  // when the link went to the upgrade thread.
  bool OnAnswer(const uint8_t* answer, int cmd);
  void LogDebugFrame(const uint8_t* frame);
  void StartUpgrade();
  // Reads a whole frame within the link's time-out: the bytes read.
  int ReadFrame(int fd, uint8_t* frame);
  // The image at path, zero-padded to whole blocks (*paddedSize bytes), or
  // null (logged) when it cannot be read or does not fit the flash. Free
  // with bbMemFree.
  uint8_t* LoadImage(const char* path, uint32_t* paddedSize);
  // One bootloader session over fd: 1 flashed and started, 0 stopped by
  // Exit, -1 given up after too many failures of one step.
  int RunBootloader(int fd, const uint8_t* image, uint32_t size);
  void StopThread(std::atomic<int32_t>& run, std::atomic<bool>& started, pthread_t thread,
                  const char* what);

  std::atomic<int32_t> m_cmdRun{0};
  std::atomic<bool> m_cmdStarted{false};
  pthread_t m_cmdThread{};
  std::atomic<int32_t> m_upgradeRun{0};
  std::atomic<bool> m_upgradeStarted{false};
  int m_upgradeCreate = -1;
  pthread_t m_upgradeThread{};
  std::mutex m_threadMutex;  // starting and stopping the two threads

  int m_pollPeriod = 0;   // the 1-s read time-out paces the command thread
  int m_upgradeStep = 5;  // ms between the bootloader steps
  int m_fd = -1;          // the link, owned by the thread that runs

  std::mutex m_queueMutex;
  int m_queueCount = 0;
  MICOM_CMD m_queue[kQueueSize] = {};

  uint8_t m_sequence = 1;
  uint8_t m_sent[kFrameSize] = {};

  std::mutex m_stateMutex;  // the version text and the firmware path
  char m_version[10] = "0.00";
  std::atomic<int32_t> m_ready{1};
  std::atomic<int32_t> m_key{0};
  std::atomic<int32_t> m_acc{1};
  std::atomic<int32_t> m_dc{1};
  std::atomic<int32_t> m_temperature{0};

  bbGpioLine* m_upgradeGpio = nullptr;  // nothing on this board selects the mode
  char m_firmwarePath[128] = {};
};
