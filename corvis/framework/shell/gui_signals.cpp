#include "shell/gui_signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ipc/gui_senders.h"
#include "ipc/ids_corvad.h"
#include "process/process.h"
#include "shell/gui_log.h"

namespace {

constexpr int kSignals[] = {SIGKILL, SIGINT, SIGTERM, SIGABRT, SIGSEGV};
// How long a crashed thread waits for the main thread's report.
constexpr int kCrashWaitMs = 5000;

std::atomic<int> g_end{0};
std::atomic<int> g_crash{0};
pid_t g_mainTid = 0;
// strsignal's texts, taken before any signal can come.
char g_text[65][48];

void Put(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// A decimal number into buf (at least 12 bytes), without stdio.
const char* Number(int v, char* buf) {
  char tmp[12];
  int i = 0;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    tmp[i++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  int j = 0;
  if (v < 0) buf[j++] = '-';
  while (i > 0) buf[j++] = tmp[--i];
  buf[j] = '\0';
  return buf;
}

void Ignore(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  ::sigaction(sig, &sa, nullptr);
}

// A thread that cannot return from its handler: a fault would come again,
// an abort would end the process by the signal.
bool MustStop(int sig, const siginfo_t* info) {
  return info->si_code > 0 || (sig == SIGABRT && info->si_code != SI_USER);
}

void GuiSignalHandler(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  char num[12];
  Put("Corvis Aborted by signal ");
  Put(sig > 0 && sig < 65 ? g_text[sig] : "?");
  Put(" (");
  Put(Number(sig, num));
  Put(")..\n");
  if (sig == SIGINT) {
    Put("Corvis SIGINT..\n");
    errno = savedErrno;
    return;
  }
  // Nothing more is taken from outside; a second crash still waits here.
  Ignore(SIGINT);
  Ignore(SIGTERM);
  if (sig == SIGTERM) {
    Put("Corvis SIGTERM..\n");
    g_end = sig;
    errno = savedErrno;
    return;
  }
  if (sig == SIGSEGV) {
    Put("Corvis SIGSEGV..\n");
  } else if (sig == SIGABRT) {
    Put("Corvis SIGABRT..\n");
  } else {
    Put("Corvis unknown signal(");
    Put(Number(sig, num));
    Put(")..\n");
  }
  API_PrintCallStack();
  int none = 0;
  g_crash.compare_exchange_strong(none, sig);
  if (MustStop(sig, info)) {
    // The main thread cannot report its own crash.
    if (static_cast<pid_t>(::syscall(SYS_gettid)) == g_mainTid) ::_exit(1);
    struct timespec step = {0, 100 * 1000 * 1000};
    for (int waited = 0; waited < kCrashWaitMs; waited += 100) ::nanosleep(&step, nullptr);
    ::_exit(1);
  }
  errno = savedErrno;
}

}  // namespace

void GuiSignalInstall() {
  g_mainTid = static_cast<pid_t>(::syscall(SYS_gettid));
  for (int s = 1; s < 65; ++s) std::snprintf(g_text[s], sizeof g_text[s], "%s", ::strsignal(s));
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = GuiSignalHandler;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);  // SIGKILL: refused, as on the device
}

int GuiSignalEndRequested() { return g_end.load(); }
int GuiSignalCrashed() { return g_crash.load(); }

void GuiSignalCrashEnd(int sig) {
  GuiPrint("gui process send IPC_MSG_ID_CORVAD_GUI_SIG_ERROR msg in handler\n");
  GuiAppIPCParamCommand(IPC_MSG_ID_CORVAD_GUI_SIG_ERROR, sig);
  GuiPrint("----------------------------------------\n");
  GuiPrint("         gui stoppped in handler        \n");
  GuiPrint("----------------------------------------\n");
  ::_exit(1);
}
