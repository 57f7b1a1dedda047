// corvad for corvis on a simulated board (corvad_standin, queue 1000):
// corvis only sends to its queue, so it runs anywhere. It takes every
// message of its queue and journals it, and sends what its control lines
// say (standin_peer.h), and further:
//   info [AT:SIZE=VALUE...]     set SIZE (1, 2 or 4) bytes at byte AT of the
//                               kept CORVAD_INFO, then send it whole as 2114
//   answer on|off               answer the record stops 1020 and 1026 with
//                               2031 and 2034 and the live view's 1075 and
//                               1076 with 2035 and 2036, each carrying the
//                               kept CORVAD_INFO (corvad of this edition
//                               sends none of them)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "ipc/ids_corvis.h"
#include "records/corvad_info.h"
#include "standin_peer.h"

#ifndef STANDIN_QUEUE
#error "STANDIN_QUEUE names the queue the stand-in receives"
#endif

namespace {

CORVAD_INFO g_info = {};
bool g_answer = false;

// The answers corvis waits for, by the request they answer.
struct Answer {
  uint32_t request, answer;
};
constexpr Answer kAnswers[] = {{1020, 2031}, {1026, 2034}, {1075, 2035}, {1076, 2036}};

void Control(const standin::Peer& peer, const std::string& word, std::istringstream& in) {
  std::string w;
  if (word == "answer") {
    in >> w;
    g_answer = w == "on";
  } else if (word == "info") {
    // AT:SIZE=VALUE
    while (in >> w) {
      unsigned at = 0, size = 0;
      long long value = 0;
      if (std::sscanf(w.c_str(), "%u:%u=%lld", &at, &size, &value) != 3 || (size != 1 && size != 2 && size != 4) ||
          at + size > sizeof g_info) {
        peer.Journal("bad info " + w);
        continue;
      }
      const uint32_t v = static_cast<uint32_t>(value);
      std::memcpy(reinterpret_cast<uint8_t*>(&g_info) + at, &v, size);
    }
    peer.Send(IPC_QUEUE_CORVIS, IPC_MSG_ID_CORVIS_APPUPDATE, &g_info, sizeof g_info);
  }
}

}  // namespace

int main(int argc, char** argv) {
  standin::Peer peer(STANDIN_NAME, argc, argv);
  while (peer.Running()) {
    peer.ReadControl([&](const std::string& word, std::istringstream& in) { Control(peer, word, in); });
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, STANDIN_QUEUE) <= 0) continue;
    peer.Received(m);
    for (const Answer& a : kAnswers) {
      if (g_answer && a.request == m.id) peer.Send(IPC_QUEUE_CORVIS, a.answer, &g_info, sizeof g_info);
    }
  }
  return 0;
}
