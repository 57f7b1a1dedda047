// cormira: plays recordings on the display for corvis. corvis starts it
// with the first play request on its command line; it then stays resident
// on queue 3000 until a signal ends it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "board/board.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "player_args.h"
#include "player_ipc.h"
#include "player_log.h"
#include "player_signals.h"
#include "timer/timer.h"

namespace {

const char kRule[] = "----------------------------------------\n";

// With any argument the program runs silent: standard output and error go
// to /dev/null until the end banner.
struct Silence {
  int out = -1, err = -1;
  void Start() {
    std::fflush(nullptr);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  void End() {
    std::fflush(nullptr);  // what was printed while silent goes where it was meant to
    if (out >= 0) ::dup2(out, STDOUT_FILENO), ::close(out);
    if (err >= 0) ::dup2(err, STDERR_FILENO), ::close(err);
    out = err = -1;
  }
};

void Banner() {
  std::printf("%s", kRule);
  std::printf(" Blackbox Player Info\n");
  std::printf("%s", kRule);
  std::printf(" Build   - %s, %s\n", __DATE__, __TIME__);
  std::printf(" Version - %d.%d%d\n", 0, 2, 0);
  std::printf("%s", kRule);
  std::fflush(stdout);
}

// Waits up to 100 ms for a signal or the exit message. Returns the exit
// message's report (0 none), or -1 while it goes on.
int MainLoopStep(int wake) {
  struct pollfd p = {wake, POLLIN, 0};
  if (::poll(&p, wake >= 0 ? 1 : 0, 100) > 0) {
    if (int sig = PlayerTakeSignal(); sig > 0) {
      PlayerPrintSignal(sig);
      PlayerIgnoreSignals();
      PlaySystemCommand(PLAYER_MSG_ID_SYSTEM_EXIT, 0);
    }
  }
  SYSTEM_MESSAGE m;
  int result = -1;
  while (SystemMessageReceive(&m, PLAYER_MSG_TYPE_SYSTEM) == 1) {
    bbMemFree(m.payload);
    if (m.id != PLAYER_MSG_ID_SYSTEM_EXIT) continue;
    PLAYER_LOG(0, "player control msg : PLAYER_MSG_ID_SYSTEM_EXIT(%d)\n", m.param1);
    result = m.param1 > 0 ? m.param1 : 0;
  }
  return result;
}

// What is left on queue 3000 is not for a next run.
void DrainQueue() {
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_QUEUE_CORMIRA) > 0) PLAYER_LOG(0, "Player ipc msg skip. msg:%d\n", m.id);
  PLAYER_LOG(0, "Player ipc msg skip end.\n");
}

}  // namespace

int main(int argc, char** argv) {
  Silence silence;
  if (argc > 1) silence.Start();
  bb::board::Root();  // takes the board up before any thread starts
  PlayerDebugLog().Init("PLAYER");
  Banner();

  CORMIRA_INFO request;
  bool haveFile = false;
  if (PlayerParseArgs(argc, argv, &request, &haveFile) == kPlayerArgsUsage) {
    silence.End();
    PlayerPrintUsage();
    return 0;
  }

  const int wake = PlayerInstallSignals();
  IPCMessageInit(0, "Cormira");
  SystemMessageInit(PLAYER_SYSTEM_KEY, "Cormira");
  TimerInit("Player", PLAYER_TIMER_COUNT, PlayerTimerCallback);
  PlayerInit(1);

  int report = -1;
  if (haveFile) {
    if (PlayerPlay(request)) {
      PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_PLAY_START);
    } else {
      report = IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR;
    }
  }
  if (report < 0) {
    PlayerCreateThread();
    while (report < 0) report = MainLoopStep(wake);
  }

  PlayerDestroy();
  TimerDestroy();
  SystemMessageRemove();
  DrainQueue();
  PlayerIgnoreSignals();
  if (report > 0) PlayerReport(static_cast<uint32_t>(report));
  silence.End();
  std::printf("%s", kRule);
  std::printf("            player terminated(%d)        \n", report);
  std::printf("%s", kRule);
  std::fflush(stdout);
  IPCMessageRemove();
  return 0;
}
