// cormira for corvis on a simulated board (cormira_standin, queue 3000): a
// test links it into corvis's program folder under the name cormira, and
// corvis starts it with a play request on its command line. It plays
// nothing but answers as the player does, each report carrying its status
// (CORMIRA_INFO): a play (the command line's -f, or 3005) with 2096 and the
// channels' count and sizes, then 2105 every second of the board's clock
// and 2100 when the length is reached; 3006/3007 with 2097/2098, a stop
// 3008 with 2099, the speeds 3009/3012 and the zoom 3016 with 2105, the
// layout 3018 with 2106. Besides the lines of standin_peer.h it takes:
//   length MS          length of the next plays (10000)
//   channels N [W H]   channels of the next plays and their size (2, 1920 1080)
//   error N            answer the next play with 2102 and errorStatus N
//   silent on|off      answer nothing, send no progress
//   nostop on|off      leave a stop unanswered
//   end                the end of the file now (2100)
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ipc/ids_cormira.h"
#include "ipc/ids_corvis.h"
#include "records/cormira.h"
#include "standin_peer.h"
#include "timer/timer.h"

namespace {

struct Player {
  CORMIRA_INFO status{};
  int length = 10000;
  int channels = 2, width = 1920, height = 1080;
  int error = 0;
  bool silent = false, noStop = false;
  uint64_t lastTick = 0;
};
Player g;

void Report(const standin::Peer& peer, uint32_t id) {
  if (!g.silent) peer.Send(IPC_QUEUE_CORVIS, id, &g.status, sizeof g.status);
}

void Play(const standin::Peer& peer, const CORMIRA_INFO& request) {
  CORMIRA_INFO& s = g.status;
  const bool picture = request.playFileType != 0;
  s.playFileType = picture ? 1 : 0;
  s.playSpeed = request.playSpeed >= -4 && request.playSpeed <= 4 ? request.playSpeed : 1;
  s.pipPos = request.pipPos;
  s.pipType = request.pipType;
  s.zoom = request.zoom;
  s.playTime = 0;
  s.totalTime = picture ? 0 : g.length;
  s.chNum = picture ? 1 : g.channels;
  for (int c = 0; c < 4; ++c) {
    s.chWidth[c] = c < s.chNum ? g.width : 0;
    s.chHeight[c] = c < s.chNum ? g.height : 0;
  }
  if (g.error != 0) {
    s.playStatus = 0, s.errorStatus = g.error;
    g.error = 0;
    return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR);
  }
  s.playStatus = 1, s.errorStatus = 0;
  g.lastTick = Clock_GetSystemElapseMSEC();
  Report(peer, IPC_MSG_ID_CORVIS_PLAYER_PLAY_START);
}

// The request of the command line: -f list (its first path), -s, -c.
CORMIRA_INFO CommandLine(int argc, char** argv) {
  CORMIRA_INFO r{};
  r.playSpeed = 1, r.pipPos = 1, r.pipType = 2;
  r.zoom = CORMIRA_ZOOM{0, 2, 0, 0, 480, 320, 480, 320, 480, 320};
  int opt;
  while ((opt = ::getopt(argc, argv, "Hf:s:z:x:y:w:h:d:e:c:t:")) != -1) {
    if (opt == 'f') {
      std::snprintf(r.filePath[0], sizeof r.filePath[0], "%.*s", static_cast<int>(std::strcspn(optarg, ",")), optarg);
      const char* dot = std::strrchr(r.filePath[0], '.');
      r.playFileType = dot != nullptr && ::strcasecmp(dot, ".jpg") == 0 ? 1 : 0;
    }
    if (opt == 's') r.playSpeed = std::atoi(optarg);
    if (opt == 'c') r.pipType = std::atoi(optarg);
  }
  return r;
}

void Stop() {
  g.status.playStatus = 0;
  g.status.playTime = 0;
  g.status.totalTime = 0;
}

void Handle(const standin::Peer& peer, const IPC_MESSAGE& m) {
  CORMIRA_INFO& s = g.status;
  int32_t word = 0;
  if (m.length >= sizeof word) std::memcpy(&word, m.data, sizeof word);
  switch (m.id) {
    case IPC_MSG_ID_CORMIRA_PLAY: {
      CORMIRA_INFO request{};
      IpcCopyPayload(m, &request, sizeof request);
      return Play(peer, request);
    }
    case IPC_MSG_ID_CORMIRA_PAUSE:
      s.playStatus = 2;
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED);
    case IPC_MSG_ID_CORMIRA_RESUME:
      s.playStatus = 1;
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_PLAY_RESUME);
    case IPC_MSG_ID_CORMIRA_STOP:
      if (g.noStop) return;
      Stop();
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP);
    case IPC_MSG_ID_CORMIRA_FF:
    case IPC_MSG_ID_CORMIRA_REW:
      s.playSpeed = word;
      if (s.playStatus == 2) s.playStatus = 1;
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
    case IPC_MSG_ID_CORMIRA_ZOOM:
      IpcCopyPayload(m, &s.zoom, sizeof s.zoom);
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
    case IPC_MSG_ID_CORMIRA_PIP_TYPE:
      s.pipType = word;
      if (s.playStatus == 2) s.playStatus = 1;
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_CH_CHANGE);
    default: return;
  }
}

// A second of the board's clock on: the position moves, and at the length
// the file ends.
void Tick(const standin::Peer& peer) {
  CORMIRA_INFO& s = g.status;
  const uint64_t now = Clock_GetSystemElapseMSEC();
  while (s.playStatus != 0 && s.playFileType == 0 && now - g.lastTick >= 1000) {
    g.lastTick += 1000;
    if (s.playStatus == 1) s.playTime += 1000;
    if (s.playTime >= s.totalTime) {
      Stop();
      return Report(peer, IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE);
    }
    Report(peer, IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
  }
}

void Control(const standin::Peer& peer, const std::string& word, std::istringstream& in) {
  std::string w;
  if (word == "length") {
    in >> g.length;
  } else if (word == "channels") {
    in >> g.channels >> g.width >> g.height;
  } else if (word == "error") {
    in >> g.error;
  } else if (word == "silent" || word == "nostop") {
    in >> w;
    (word == "silent" ? g.silent : g.noStop) = w == "on";
  } else if (word == "end" && g.status.playStatus != 0) {
    Stop();
    Report(peer, IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  standin::Peer peer("cormira", argc, argv);
  TimerSimTimeScaleStart();
  std::snprintf(g.status.version, sizeof g.status.version, "%d.%d%d", 0, 2, 0);
  auto control = [&](const std::string& word, std::istringstream& in) { Control(peer, word, in); };
  peer.ReadControl(control);
  if (argc > 1) Play(peer, CommandLine(argc, argv));
  while (peer.Running()) {
    peer.ReadControl(control);
    Tick(peer);
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORMIRA) <= 0) continue;
    peer.Received(m);
    Handle(peer, m);
  }
  return 0;
}
