// correx_standin: plays the recorder for corvad on a simulated board. A
// test links it into the board's program folder under the name "correx",
// so corvad starts it as it starts the recorder. It answers the recorder
// commands of queue 4000 with the reports corvad expects on queue 1000:
//
//   4001 / 4004 / 4005  1121 (file count 0), then 1093 / 1095 / 1096 (1122
//                       when returnMute was 16), then 1170; each start
//                       report carries the stand-in's CORREX_INFO
//   4002                1094;  4006: 1094, and no command is handled after
//   4008 / 4009         1102 / 1103;  4013 / 4014: 1100 / 1101
//   4026 4027 4028      an event while recording and none runs (motion only
//   4030 4031           when parked without time-lapse): 1104 / 1106 / 1109,
//                       and one second later its file (1105 / 1107 / 1110
//                       with a path) and 1127; 4030/4031 end a running event
//                       first; 4032 ends the running event
//   every second        1120 (a 16-byte pipeline status)
//   every 10 s          1126, from the start on
//
// A command that carries CORREX_INFO is copied over the stand-in's record
// before it acts. Recording asks for the sensor samples. Seconds are board seconds: with BB_SIM_TIME_SCALE=n they
// pass n times faster, as corvad's do.
//
// Control: lines appended to <board root>/correx-standin.ctl, read as they
// come:
//   silent | talk          stop sending anything / send again
//   refuse <id>|all        take the command and answer nothing
//   accept <id>|all        answer again
//   need-format <n>        the next start reports 1116+n instead (1 first
//                          card, 2 second card, 3 both)
//   file <id> <path>       send report id with the path, then 1127
//   send <id> [value]      send report id, with one 32-bit value if given
//   exit                   end
// Journal: <board root>/correx-standin.log, one line per start, command
// ("recv <id> mode=<recordMode> mute=<returnMute>"; a sensor sample "recv
// 4043 speed=<km/h> status=<bits>"), report sent other than
// the periodic ones ("sent <id>"), and end.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "board/board.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_corvad.h"
#include "ipc/ipc.h"
#include "records/correx_info.h"
#include "records/network.h"
#include "records/userdata.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_end{false};
void OnSignal(int) { g_end = true; }

class StandIn {
 public:
  StandIn() {
    std::memset(&info_, 0, sizeof info_);
    std::snprintf(info_.version, sizeof info_.version, "standin");
    const char* s = std::getenv("BB_SIM_TIME_SCALE");
    int n = s != nullptr ? std::atoi(s) : 1;
    scale_ = n >= 2 && n <= 1000 ? n : 1;
    root_ = bb::board::Root();
    Journal("start");
  }

  void Run() {
    auto start = Clock::now();
    nextAlive_ = start + Board(1000);
    nextRun_ = start + Board(10000);
    while (!g_end) {
      ReadControl();
      IPC_MESSAGE m;
      while (!g_end && IPCMessageReceive(&m, IPC_QUEUE_CORREX) > 0) Command(m);
      Periodic();
      ::usleep(2000);
    }
    Journal("end");
  }

 private:
  // Real time for ms of board time.
  Clock::duration Board(int ms) const {
    return std::chrono::microseconds(static_cast<int64_t>(ms) * 1000 / scale_);
  }

  void Journal(const std::string& line) {
    std::ofstream(root_ + "/correx-standin.log", std::ios::app) << line << "\n";
  }

  void Send(uint32_t id, const void* data, size_t length, bool periodic = false) {
    if (silent_) return;
    IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, id, data, length));
    if (!periodic) Journal("sent " + std::to_string(id));
  }
  void SendInfo(uint32_t id) { Send(id, &info_, sizeof info_); }
  void SendValue(uint32_t id, int32_t v) { Send(id, &v, sizeof v); }
  void SendPath(uint32_t id, const std::string& path) {
    Send(id, path.c_str(), path.size() + 1);
    SendInfo(IPC_MSG_ID_CORVAD_ENCODING_UPDATE);
  }

  void Periodic() {
    auto now = Clock::now();
    if (now >= nextAlive_) {
      RECORD_STATUS_VAR status;
      std::memset(&status, 0, sizeof status);
      Send(IPC_MSG_ID_CORVAD_ENCODING_ALIVE, &status, sizeof status, true);
      nextAlive_ += Board(1000);
    }
    if (now >= nextRun_) {
      Send(IPC_MSG_ID_CORVAD_ENCODING_RUN, &info_, sizeof info_, true);
      nextRun_ += Board(10000);
    }
    if (eventKind_ != 0 && now >= eventDone_) EndEvent();
  }

  void ReadControl() {
    std::ifstream f(root_ + "/correx-standin.ctl");
    if (!f) return;
    f.seekg(static_cast<std::streamoff>(controlRead_));
    std::string line;
    while (std::getline(f, line)) {
      if (f.eof()) break;  // a line still being written
      controlRead_ += line.size() + 1;
      Control(line);
    }
  }

  void Control(const std::string& line) {
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    if (word == "silent") {
      silent_ = true;
    } else if (word == "talk") {
      silent_ = false;
    } else if (word == "refuse" || word == "accept") {
      bool refuse = word == "refuse";
      if (arg == "all") {
        refuseAll_ = refuse;
        refused_.clear();
      } else if (refuse) {
        refused_.insert(std::atoi(arg.c_str()));
      } else {
        refused_.erase(std::atoi(arg.c_str()));
      }
    } else if (word == "need-format") {
      needFormat_ = std::atoi(arg.c_str());
    } else if (word == "file") {
      std::string path;
      in >> path;
      SendPath(static_cast<uint32_t>(std::atoi(arg.c_str())), path);
    } else if (word == "send") {
      uint32_t id = static_cast<uint32_t>(std::atoi(arg.c_str()));
      int32_t value = 0;
      if (in >> value) {
        SendValue(id, value);
      } else {
        Send(id, nullptr, 0);
      }
    } else if (word == "exit") {
      g_end = true;
    }
    Journal("control " + line);
  }

  static bool CarriesInfo(uint32_t id) {
    switch (id) {
      case IPC_MSG_ID_CORREX_ENCODING_START:
      case IPC_MSG_ID_CORREX_ENCODING_DRIVE_START:
      case IPC_MSG_ID_CORREX_ENCODING_PARK_START:
      case IPC_MSG_ID_CORREX_ENCODING_LIVE_START:
      case IPC_MSG_ID_CORREX_ENCODING_DRIVE_RESTART:
      case IPC_MSG_ID_CORREX_ENCODING_PARK_RESTART:
      case IPC_MSG_ID_CORREX_ENCODING_MANUAL:
      case IPC_MSG_ID_CORREX_ENCODING_MOTION:
      case IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR:
      case IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL:
      case IPC_MSG_ID_CORREX_ENCODING_EVENT_STOP:
        return true;
      default:
        return false;
    }
  }

  void Command(const IPC_MESSAGE& m) {
    if (CarriesInfo(m.id) && m.length >= sizeof info_) {
      // The recorder keeps its own status words and version.
      CORREX_INFO in;
      IpcCopyPayload(m, &in, sizeof in);
      CORREX_INFO keep = info_;
      info_ = in;
      std::memcpy(info_.version, keep.version, sizeof info_.version);
      info_.realParkMode = keep.realParkMode;
      info_.recordStatus = keep.recordStatus;
      info_.userDataEnable = keep.userDataEnable;
      info_.eventStatus = keep.eventStatus;
      info_.snapshotStatus = keep.snapshotStatus;
    }
    if (m.id == IPC_MSG_ID_CORREX_ENCODING_USERDATA_UPDATE) {
      USERDATA_RECORD u;
      std::memset(&u, 0, sizeof u);
      IpcCopyPayload(m, &u, sizeof u);
      Journal("recv 4043 speed=" + std::to_string(u.speed) + " status=" + std::to_string(u.status));
      return;
    }
    CORREX_INFO seen;
    std::memset(&seen, 0, sizeof seen);
    IpcCopyPayload(m, &seen, sizeof seen);
    Journal("recv " + std::to_string(m.id) + " mode=" + std::to_string(seen.recordMode) +
            " mute=" + std::to_string(seen.returnMute));
    if (ended_ || refuseAll_ || refused_.count(static_cast<int>(m.id)) != 0) return;

    switch (m.id) {
      case IPC_MSG_ID_CORREX_ENCODING_START: Start(IPC_MSG_ID_CORVAD_ENCODING_STARTED); break;
      case IPC_MSG_ID_CORREX_ENCODING_DRIVE_START: Start(IPC_MSG_ID_CORVAD_ENCODING_DRIVE_STARTED); break;
      case IPC_MSG_ID_CORREX_ENCODING_PARK_START: Start(IPC_MSG_ID_CORVAD_ENCODING_PARK_STARTED); break;
      case IPC_MSG_ID_CORREX_ENCODING_STOP: Stop(); break;
      case IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP:
        Stop();
        ended_ = true;
        break;
      case IPC_MSG_ID_CORREX_ENCODING_LIVE_START: SendInfo(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STARTED); break;
      case IPC_MSG_ID_CORREX_ENCODING_LIVE_STOP: SendInfo(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STOPPED); break;
      case IPC_MSG_ID_CORREX_ENCODING_DRIVE_RESTART: SendInfo(IPC_MSG_ID_CORVAD_ENCODING_DRIVE_RESTARTED); break;
      case IPC_MSG_ID_CORREX_ENCODING_PARK_RESTART: SendInfo(IPC_MSG_ID_CORVAD_ENCODING_PARK_RESTARTED); break;
      case IPC_MSG_ID_CORREX_ENCODING_GSENSOR: Event(1, false); break;
      case IPC_MSG_ID_CORREX_ENCODING_MOTION: Event(2, false); break;
      case IPC_MSG_ID_CORREX_ENCODING_MANUAL: Event(3, false); break;
      case IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_GSENSOR: Event(1, true); break;
      case IPC_MSG_ID_CORREX_ENCODING_HIGH_PRIORITY_MANUAL: Event(3, true); break;
      case IPC_MSG_ID_CORREX_ENCODING_EVENT_STOP:
        if (eventKind_ != 0) EndEvent();
        break;
      default: break;  // taken and dropped
    }
  }

  void Start(uint32_t report) {
    if (needFormat_ >= 1 && needFormat_ <= 3) {
      SendValue(static_cast<uint32_t>(1116 + needFormat_), 0);
      needFormat_ = 0;
      return;
    }
    SendValue(IPC_MSG_ID_CORVAD_ENCODING_FILECOUNT, 0);
    info_.recordStatus = 1;
    // As the recorder does: the sensor samples while it records, at the
    // rate of corvad's record.
    info_.userDataEnable = 1;
    info_.realParkMode = info_.recordMode == 1 ? 1 : 0;
    if (info_.returnMute == 16) {
      info_.returnMute = 0;
      SendInfo(IPC_MSG_ID_CORVAD_ENCODING_ERROR_RESTARTED);
    } else {
      info_.returnMute = 0;
      SendInfo(report);
    }
    NETWORK_STREAM_INFO stream;
    std::memset(&stream, 0, sizeof stream);
    Send(IPC_MSG_ID_CORVAD_NETWORK_STREAM_INFO, &stream, sizeof stream);
  }

  void Stop() {
    eventKind_ = 0;
    info_.eventStatus = 0;
    info_.recordStatus = 0;
    info_.userDataEnable = 0;
    SendInfo(IPC_MSG_ID_CORVAD_ENCODING_STOPPED);
  }

  // kind 1 G-sensor, 2 motion, 3 manual.
  void Event(int kind, bool overRunning) {
    if (info_.recordStatus != 1) return;
    if (kind == 2 && (info_.recordMode != 1 || info_.timelapse.timelapsePark != 0)) return;
    if (eventKind_ != 0) {
      if (!overRunning || eventKind_ == kind) return;
      EndEvent();
    }
    eventKind_ = kind;
    info_.eventStatus = kind == 2 ? 2 : kind;
    eventDone_ = Clock::now() + Board(1000);
    static const uint32_t kStarted[] = {0, IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STARTED,
                                        IPC_MSG_ID_CORVAD_ENCODING_MOTION_STARTED,
                                        IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STARTED};
    SendInfo(kStarted[kind]);
  }

  void EndEvent() {
    static const uint32_t kDone[] = {0, IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED,
                                     IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED,
                                     IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED};
    static const char* const kFolder[] = {"", "EVENT", "PARK", "USER"};
    int kind = eventKind_;
    eventKind_ = 0;
    info_.eventStatus = 0;
    ++files_;
    SendPath(kDone[kind], "/mnt/mmc/" + std::string(kFolder[kind]) + "/standin_" + std::to_string(files_) + ".avi");
  }

  CORREX_INFO info_;
  int scale_ = 1;
  std::string root_;
  size_t controlRead_ = 0;
  bool silent_ = false;
  bool refuseAll_ = false;
  std::set<int> refused_;
  int needFormat_ = 0;
  bool ended_ = false;
  int eventKind_ = 0;
  int files_ = 0;
  Clock::time_point eventDone_;
  Clock::time_point nextAlive_;
  Clock::time_point nextRun_;
};

}  // namespace

int main() {
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGINT, OnSignal);
  if (IPCMessageInit(0, "correx") != 1) return 1;
  StandIn().Run();
  return 0;
}
