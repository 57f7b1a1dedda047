/*
 * Plays user input into a simulated board by two routes. The gui commands build messages of 32-bit
 * words and put them on an IPC queue of the board. The touch commands write short text lines to a
 * fifo under the board's root, which a separate process running TouchServe reads and turns into
 * presses and releases on the panel. That process must therefore be started before the other touch
 * commands; the two sides share the fifo's path and its line format.
 */
#include "sim/boardsim_gui.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "sim/touch_panel.h"

namespace bb::sim {

const char kGuiCommandsUsage[] =
    "  gui click X Y                 a click at a screen point (2113)\n"
    "  gui touch X Y [MS]            a touch down and, MS later (100), its release (2007, 2008)\n"
    "  gui key down|up CODE          a key event (2090, 2091)\n"
    "  gui notify KIND [PARAM]       a notification (2006)\n"
    "  gui send ID [WORD...]         message ID with 32-bit words to queue 2000\n"
    "  touch serve                   run the touch panel (a pseudo-terminal at /dev/input/touchscreen0)\n"
    "  touch tap X Y [MS]            press at a raw panel point and release MS later (100)\n"
    "  touch press X Y | move X Y | release\n";

namespace {

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

bool Word(const std::string& s, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  // Base 0 takes decimal, 0x hexadecimal and leading-0 octal. The range covers signed and unsigned
  // 32-bit values, so 0xFFFFFFFF is accepted and stored as -1, the same bits.
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool Words(const std::vector<std::string>& a, size_t from, std::vector<int32_t>* out) {
  for (size_t i = from; i < a.size(); ++i) {
    int32_t w = 0;
    if (!Word(a[i], &w)) return false;
    out->push_back(w);
  }
  return true;
}

// Sends on the board's queue 2000 as one of the board's programs would.
int Send(Board& board, uint32_t id, const std::vector<int32_t>& words) {
  ::setenv("BB_SIM_ROOT", board.Root().c_str(), 1);
  if (words.size() * sizeof(int32_t) > IPC_MESSAGE_DATA_SIZE) return 2;
  int rc = IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, id, words.data(), words.size() * sizeof(int32_t)));
  // IPCMessageSend reports success as 1, which becomes exit status 0 here.
  if (rc == 1) return 0;
  std::fprintf(stderr, "boardsim: message %u not queued (%d)\n", id, rc);
  return 1;
}

void Pause(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Gui(Board& board, const std::vector<std::string>& a) {
  std::vector<int32_t> w;
  // For "key" the numbers start at index 2, since a[1] is the direction. In the other forms each
  // argument after the first must be a number, or nothing is sent.
  if (a.empty() || !Words(a, a[0] == "key" ? 2 : 1, &w)) return 2;
  const std::string& what = a[0];
  if (what == "click" && w.size() == 2) return Send(board, IPC_MSG_ID_CORVIS_MOUSE_CLICK, w);
  if (what == "touch" && (w.size() == 2 || w.size() == 3)) {
    int32_t ms = w.size() == 3 ? w[2] : 100;
    if (ms < 0) return 2;
    // The third word is 0 on the down message and the hold time on the up message: "touch 10 20
    // 50" sends {10, 20, 0}, waits 50 ms and sends {10, 20, 50}. If the down message is not
    // queued, no up message follows.
    if (int rc = Send(board, IPC_MSG_ID_CORVIS_MOUSE_DOWN, {w[0], w[1], 0}); rc != 0) return rc;
    Pause(ms);
    return Send(board, IPC_MSG_ID_CORVIS_MOUSE_UP, {w[0], w[1], ms});
  }
  if (what == "key" && a.size() == 3 && (a[1] == "down" || a[1] == "up") && w.size() == 1) {
    return Send(board, a[1] == "down" ? IPC_MSG_ID_CORVIS_KEY_DOWN : IPC_MSG_ID_CORVIS_KEY_UP, w);
  }
  if (what == "notify" && (w.size() == 1 || w.size() == 2)) {
    if (w.size() == 1) w.push_back(0);
    return Send(board, IPC_MSG_ID_CORVIS_NOTIFICATION, w);
  }
  if (what == "send" && !w.empty()) {
    uint32_t id = static_cast<uint32_t>(w[0]);
    return Send(board, id, std::vector<int32_t>(w.begin() + 1, w.end()));
  }
  return 2;
}

std::string TouchFifo(Board& board) { return board.Root() + "/sim/touch.in"; }

// Runs the panel until Ctrl-C, taking "p X Y" (touched there) and "r" (let
// go) lines from the board's sim/touch.in.
int TouchServe(Board& board) {
  TouchPanel panel(board.Root());
  // The path is unlinked before mkfifo, which fails when a fifo left by a killed run is still
  // there.
  const std::string fifo = TouchFifo(board);
  ::unlink(fifo.c_str());
  int fd = -1;
  // Opened for reading and writing, the fifo never sees an end of file.
  if (panel.ok() && ::mkfifo(fifo.c_str(), 0600) == 0) fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "boardsim: touch panel: %s\n", std::strerror(errno));
    return 1;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStop;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  std::printf("touch panel: /dev/input/touchscreen0 (touch with: boardsim touch tap X Y)\n");
  std::fflush(stdout);
  std::string pending;
  while (!g_stop) {
    pollfd p = {fd, POLLIN, 0};
    // A signal that lands between the g_stop test and poll does not interrupt the wait; the 500 ms
    // timeout then brings the loop back to the test.
    if (::poll(&p, 1, 500) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) continue;
    // One read may hold several lines or end inside one, so the unfinished tail stays in pending
    // until its newline arrives.
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::istringstream line(pending.substr(0, nl));
      pending.erase(0, nl + 1);
      std::string op;
      int x = 0, y = 0;
      line >> op;
      if (op == "p" && (line >> x >> y)) panel.Press(x, y);
      if (op == "r") panel.Release();
    }
  }
  ::close(fd);
  ::unlink(fifo.c_str());
  return 0;
}

int TouchSend(Board& board, const std::string& text) {
  // With O_NONBLOCK, opening a fifo for writing fails at once when no process has it open for
  // reading. Without it the command would hang until a panel was started.
  int fd = ::open(TouchFifo(board).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "boardsim: no touch panel is running (start one with: boardsim touch serve)\n");
    return 1;
  }
  // These few bytes are far below PIPE_BUF, so the write is atomic and lines from several senders
  // do not mix in the fifo.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok ? 0 : 1;
}

int Touch(Board& board, const std::vector<std::string>& a) {
  if (a.size() == 1 && a[0] == "serve") return TouchServe(board);
  if (a.size() == 1 && a[0] == "release") return TouchSend(board, "r\n");
  std::vector<int32_t> w;
  // At least three arguments that all parse mean w has two elements or more, so w[0] and w[1] can
  // be read in the same condition.
  if (a.size() < 3 || !Words(a, 1, &w) || w[0] < 0 || w[1] < 0 || w[0] > 16383 || w[1] > 16383) return 2;
  const std::string point = "p " + std::to_string(w[0]) + " " + std::to_string(w[1]) + "\n";
  if ((a[0] == "press" || a[0] == "move") && w.size() == 2) return TouchSend(board, point);
  if (a[0] == "tap" && (w.size() == 2 || w.size() == 3)) {
    int32_t ms = w.size() == 3 ? w[2] : 100;
    if (ms < 0) return 2;
    // The wait runs in this process, between two separate opens of the fifo. A press that could
    // not be written ends the tap without a release.
    if (int rc = TouchSend(board, point); rc != 0) return rc;
    Pause(ms);
    return TouchSend(board, "r\n");
  }
  return 2;
}

}  // namespace

int GuiCommand(Board& board, const std::string& command, const std::vector<std::string>& args) {
  if (command == "gui") return Gui(board, args);
  if (command == "touch") return Touch(board, args);
  return kNotAGuiCommand;
}

}  // namespace bb::sim
