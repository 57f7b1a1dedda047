/*
 * Turns termination signals into an event the main loop can poll, and crash signals into a printed
 * report followed by the default action. PlayerInstallSignals makes the event descriptor before it
 * installs OnSignal, which writes to it. For SIGINT and SIGTERM the handler stores the number and
 * raises the event counter; PlayerTakeSignal later drains the counter and reads the number back.
 */
#include "player_signals.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "process/process.h"

namespace {

constexpr int kSignals[] = {SIGKILL, SIGINT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

volatile sig_atomic_t g_signal = 0;
int g_wake = -1;

const char* Name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGSEGV: return "SIGSEGV";
    case SIGTERM: return "SIGTERM";
    default: return "unknown";
  }
}

const char* Line(int sig) {
  switch (sig) {
    case SIGINT: return "Cormira SIGINT..\n";
    case SIGILL: return "Cormira SIGILL..\n";
    case SIGABRT: return "Cormira SIGABRT..\n";
    case SIGBUS: return "Cormira SIGBUS..\n";
    case SIGFPE: return "Cormira SIGFPE..\n";
    case SIGKILL: return "Cormira SIGKILL..\n";
    case SIGSEGV: return "Cormira SIGSEGV..\n";
    case SIGTERM: return "Cormira SIGTERM..\n";
    default: return nullptr;
  }
}

void Put(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void OnSignal(int sig) {
  if (sig == SIGINT || sig == SIGTERM) {
    // Stored before the write, so that a loop woken by the descriptor finds the number in place.
    g_signal = sig;
    uint64_t one = 1;
    ssize_t w = ::write(g_wake, &one, sizeof one);
    (void)w;
    return;
  }
  // A crash: nothing of the program's state can be trusted, so only
  // write(2) here, then the default action ends the process.
  char num[4] = {static_cast<char>('0' + sig / 10 % 10), static_cast<char>('0' + sig % 10), '\0', '\0'};
  Put("Cormira Aborted by signal ");
  Put(Name(sig));
  Put(" (");
  // Skips the leading zero: 8 prints as "8", 11 as "11".
  Put(sig < 10 ? num + 1 : num);
  Put(")..\n");
  if (const char* line = Line(sig)) Put(line);
  API_PrintCallStack();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

int PlayerInstallSignals() {
  g_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction sa;
  // Zero flags keep a signal blocked while its own handler runs, so the raise in OnSignal takes
  // effect once the handler returns. Without SA_RESTART a blocking call may also end with EINTR.
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) {
    if (sig != SIGKILL) ::sigaction(sig, &sa, nullptr);
  }
  return g_wake;
}

int PlayerTakeSignal() {
  uint64_t n = 0;
  // The read resets the counter to 0, so signals that came before it merge into one and the last
  // stored number wins. With nothing pending the non-blocking read fails and the result is 0.
  if (g_wake < 0 || ::read(g_wake, &n, sizeof n) != sizeof n) return 0;
  return g_signal;
}

void PlayerPrintSignal(int sig) {
  std::printf("Cormira Aborted by signal %s (%d)..\n", Name(sig), sig);
  if (const char* line = Line(sig)) {
    std::printf("%s", line);
  } else {
    std::printf("Cormira unknown signal(%d)..\n", sig);
  }
  std::fflush(stdout);
}

void PlayerIgnoreSignals() {
  for (int sig : kSignals) {
    if (sig != SIGKILL) ::signal(sig, SIG_IGN);
  }
}
