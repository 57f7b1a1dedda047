// What the stand-ins of corvis's peers share: their journal and control
// file on the board, the journal's start and receive lines, and the control
// lines every stand-in takes.
//
// Journal: <board root>/<name>-standin.log, one line per event:
//   start [ARG...]              its command line, once
//   recv ID LENGTH [WORD...]    a message and its payload's first 8 words
//   sent QUEUE ID               a message it sent
//   end
// Control: lines appended to <board root>/<name>-standin.ctl:
//   send QUEUE ID [WORD...]     send ID with 32-bit words to QUEUE
//   exit                        end (SIGTERM ends it too)
#pragma once
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "ipc/ipc.h"

namespace standin {

inline std::atomic<bool>& Ending() {
  static std::atomic<bool> end{false};
  return end;
}

class Peer {
 public:
  // Takes up the board's queues, SIGTERM and SIGINT, and journals the
  // command line.
  Peer(const char* name, int argc, char** argv) : name_(name), root_(bb::board::Root()) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = [](int) { Ending() = true; };
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    IPCMessageInit(0, (name_ + "-standin").c_str());
    std::string start = "start";
    for (int i = 1; i < argc; ++i) start += std::string(" ") + argv[i];
    Journal(start);
  }
  ~Peer() { Journal("end"); }

  bool Running() const { return !Ending(); }
  void Journal(const std::string& line) const {
    std::ofstream(root_ + "/" + name_ + "-standin.log", std::ios::app) << line << "\n";
  }
  void Received(const IPC_MESSAGE& m) const {
    std::string line = "recv " + std::to_string(m.id) + " " + std::to_string(m.length);
    for (uint32_t i = 0; i < 8 && (i + 1) * 4 <= m.length && (i + 1) * 4 <= IPC_MESSAGE_DATA_SIZE; ++i) {
      int32_t w;
      std::memcpy(&w, m.data + i * 4, sizeof w);
      line += " " + std::to_string(w);
    }
    Journal(line);
  }
  void Send(uint32_t queue, uint32_t id, const void* data, size_t size) const {
    IPCMessageSend(IpcMakeMessage(queue, id, data, size));
    Journal("sent " + std::to_string(queue) + " " + std::to_string(id));
  }
  // The control lines appended since the last call: send and exit are done
  // here, any other line goes to other with its first word and the rest.
  void ReadControl(const std::function<void(const std::string&, std::istringstream&)>& other) {
    std::ifstream f(root_ + "/" + name_ + "-standin.ctl");
    if (!f) return;
    f.seekg(static_cast<std::streamoff>(read_));
    std::string line;
    while (std::getline(f, line)) {
      if (f.eof()) break;  // a line still being written
      read_ += line.size() + 1;
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word == "exit") {
        Ending() = true;
      } else if (word == "send") {
        uint32_t queue = 0, id = 0;
        in >> queue >> id;
        std::vector<int32_t> words;
        long long w = 0;
        while (in >> w) words.push_back(static_cast<int32_t>(w));
        Send(queue, id, words.data(), words.size() * sizeof(int32_t));
      } else if (other) {
        other(word, in);
      }
    }
  }

 private:
  std::string name_;
  std::string root_;
  size_t read_ = 0;
};

}  // namespace standin
