// A peer of corvis on a simulated board, built from this one source as
// corvad_standin (queue 1000) and cormira_standin (queue 3000). A test puts
// it where corvis expects the peer: cormira beside the corvis it runs;
// corvad anywhere, since corvis only sends to its queue. It takes every
// message of its queue and journals it, and sends what its control lines
// say.
//
// Journal: <board root>/<name>-standin.log, one line per event:
//   start [ARG...]              its command line, once
//   recv ID LENGTH [WORD...]    a message and its payload's first 8 words
//   sent QUEUE ID               a message it sent
//   end
// Control: lines appended to <board root>/<name>-standin.ctl:
//   send QUEUE ID [WORD...]     send ID with 32-bit words to QUEUE
//   info [AT:SIZE=VALUE...]     set SIZE (1, 2 or 4) bytes at byte AT of the
//                               kept CORVAD_INFO, then send it whole as 2114
//   answer on|off               answer the record stops 1020 and 1026 with
//                               2031 and 2034 and the live view's 1075 and
//                               1076 with 2035 and 2036, each carrying the
//                               kept CORVAD_INFO (corvad of this edition
//                               sends none of them)
//   exit                        end (SIGTERM ends it too)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "records/corvad_info.h"

#ifndef STANDIN_QUEUE
#error "STANDIN_QUEUE names the queue the stand-in receives"
#endif

namespace {

std::atomic<bool> g_end{false};
void OnSignal(int) { g_end = true; }

std::string g_root;
size_t g_controlRead = 0;
CORVAD_INFO g_info = {};
bool g_answer = false;

// The answers corvis waits for, by the request they answer.
struct Answer {
  uint32_t request, answer;
};
constexpr Answer kAnswers[] = {{1020, 2031}, {1026, 2034}, {1075, 2035}, {1076, 2036}};

void Journal(const std::string& line) {
  std::ofstream(g_root + "/" STANDIN_NAME "-standin.log", std::ios::app) << line << "\n";
}

void Control(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "exit") {
    g_end = true;
  } else if (word == "answer") {
    in >> word;
    g_answer = word == "on";
  } else if (word == "info") {
    // AT:SIZE=VALUE
    while (in >> word) {
      unsigned at = 0, size = 0;
      long long value = 0;
      if (std::sscanf(word.c_str(), "%u:%u=%lld", &at, &size, &value) != 3 || (size != 1 && size != 2 && size != 4) ||
          at + size > sizeof g_info) {
        Journal("bad info " + word);
        continue;
      }
      const uint32_t v = static_cast<uint32_t>(value);
      std::memcpy(reinterpret_cast<uint8_t*>(&g_info) + at, &v, size);
    }
    IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, IPC_MSG_ID_CORVIS_APPUPDATE, &g_info, sizeof g_info));
    Journal("sent 2000 2114");
  } else if (word == "send") {
    uint32_t queue = 0, id = 0;
    in >> queue >> id;
    std::vector<int32_t> words;
    long long w = 0;
    while (in >> w) words.push_back(static_cast<int32_t>(w));
    IPCMessageSend(IpcMakeMessage(queue, id, words.data(), words.size() * sizeof(int32_t)));
    Journal("sent " + std::to_string(queue) + " " + std::to_string(id));
  }
}

void ReadControl() {
  std::ifstream f(g_root + "/" STANDIN_NAME "-standin.ctl");
  if (!f) return;
  f.seekg(static_cast<std::streamoff>(g_controlRead));
  std::string line;
  while (std::getline(f, line)) {
    if (f.eof()) break;  // a line still being written
    g_controlRead += line.size() + 1;
    Control(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  g_root = bb::board::Root();
  IPCMessageInit(0, STANDIN_NAME "-standin");
  std::string start = "start";
  for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
  Journal(start);
  while (!g_end) {
    ReadControl();
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, STANDIN_QUEUE) <= 0) continue;
    std::string line = "recv " + std::to_string(m.id) + " " + std::to_string(m.length);
    for (uint32_t i = 0; i < 8 && (i + 1) * 4 <= m.length && (i + 1) * 4 <= IPC_MESSAGE_DATA_SIZE; ++i) {
      int32_t w;
      std::memcpy(&w, m.data + i * 4, sizeof w);
      line += " " + std::to_string(w);
    }
    Journal(line);
    for (const Answer& a : kAnswers) {
      if (!g_answer || a.request != m.id) continue;
      IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, a.answer, &g_info, sizeof g_info));
      Journal("sent 2000 " + std::to_string(a.answer));
    }
  }
  Journal("end");
  return 0;
}
