// The recorder's HTTP control server on its own, as the recorder runs it:
// thread "NetHttp" on queue 7000 and the server on the board's port. Ends
// on SIGTERM or SIGINT.
#include <signal.h>

#include "ipc/ipc.h"
#include "record_net.h"

int main() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // every thread inherits it
  signal(SIGPIPE, SIG_IGN);
  IPCMessageInit(0, "Correx");
  KSR_HTTP_CONFIG config = RECORD_NET_DefaultConfig();
  if (RECORD_NET_HttpStart(&config) != 0) return 1;
  int sig = 0;
  sigwait(&set, &sig);
  RECORD_NET_HttpStop();
  return 0;
}
