// What the pipeline reports of itself and the entries it calls by name:
// stop errors, the card check, the fatal error, the time-lapse file and
// disk-manager hooks, the network's ready status, and the audio it hands
// over for a dump.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "ipc/ipc_ids.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "timer/timer.h"

namespace {

// Sits between the pipeline and the recorder: stop codes, a card error, run notices and the
// network status come in here and go out as recorder calls, IPC messages or a timer start and
// stop. The run of stop codes and the dump name live in the shared state and are touched under its
// lock, which is released before the recorder or a file is used. The card check, by contrast,
// reads the two nodes below afresh on each call and keeps nothing.
constexpr const char* kCardStatus[2] = {"/sys/devices/platform/soc/sdc0/sunxi_identify_sd_status",
                                        "/sys/devices/platform/soc/sdc1/sunxi_identify_sd_status"};

}  // namespace

// Codes below 2 end a run of 67s and are not passed on. Four 67s in a row stay silent, the fifth
// and later ones are reported. Another code ends the run and is reported at once.
void RECORD_VVR_StopCallback(int code, const char* text) {
  bool report = true;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    if (code < 2) {
      Vvr().stop67 = 0;
      report = false;
    } else if (code == 67) {
      // Reported only when it keeps coming.
      report = ++Vvr().stop67 >= 5;
    } else {
      Vvr().stop67 = 0;
    }
  }
  if (report) RecordStopCallBack(code, text);
}

int RECORD_VVR_CardCheck() {
  for (const char* node : kCardStatus) {
    std::string text;
    // A node that cannot be read is passed over, so an absent slot is no error.
    if (bb::board::ReadNode(node, &text) != 0) continue;
    // The node holds the status word; a text form is read as a number.
    uint32_t value = 0;
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    } else {
      // Copies at most four raw bytes; a shorter text leaves the remaining bytes of value at 0.
      std::memcpy(&value, text.data(), std::min<size_t>(4, text.size()));
    }
    if (value == 130) {
      VVR_LOG(-1, "Storage Error! Checking %s --> %d (ERROR)", node, static_cast<int>(value));
      RecordStopCallBack(99, "SD-ERR");
      return -1;
    }
  }
  return 0;
}

void RECORD_VVR_Error_report(int type) { RecordErrorReport(type); }
void RECORD_VVR_RequestTimelapseNextFile() { RecordRequestTimelapseNextFile(); }

void RECORD_VVR_SendRecordUpdateMsg() {
  VVR_LOG(1, "Record run. it's not dead\n");
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_RUN);
}

void RECORD_VVR_StartDiskManager() {
  VVR_LOG(1, "Start VPM.\n");
  StartTimer(RECORD_TIMER_RUN_NOTICE, RECORD_RUN_NOTICE_PERIOD_MS);
}

void RECORD_VVR_StopDiskManager() {
  VVR_LOG(1, "Stop VPM.\n");
  KillTimer(RECORD_TIMER_RUN_NOTICE);
}

void RECORD_VVR_NetPost(int result) {
  VVR_LOG(1, "NET ready status (%d)\n", result);
  RecordIPCDataCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_READY, sizeof result, &result);
}

void RECORD_VVR_SetSDFileOpenError() {}

int RECORD_VVR_Write_Cmd(const char* path, const char* text) {
  if (path == nullptr || text == nullptr) return -1;
  int fd = ::open(bb::board::Path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  if (ok) {
    size_t n = std::strlen(text);
    // A short write counts as a failure too.
    ok = ::write(fd, text, n) == static_cast<ssize_t>(n);
    ::close(fd);
  }
  VVR_LOG(1, ok ? "Write OK:%s > %s" : "Write Fail:%s > %s", text, path);
  return ok ? 0 : -1;
}

void RECORD_VVR_AudioDumpCallBack(const uint8_t* pcm, size_t size) {
  char name[65];
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    // Copied so that the file work below runs without the lock.
    std::memcpy(name, Vvr().audioDump, sizeof name);
  }
  if (name[0] == '\0') return;
  // Append mode with a close per block lets successive blocks join in one file.
  FILE* f = std::fopen(bb::board::Path(name).c_str(), "ab");
  if (f == nullptr) {
    VVR_LOG(0, "%s(): Failed to open '%s' (%d: %s)\n", __func__, name, errno, std::strerror(errno));
    return;
  }
  std::fwrite(pcm, 1, size, f);
  std::fclose(f);
}
