// Start and stop of the interface thread of queue 1000 (its body is in
// app_ipc.cpp).
#include "app/ipc/app_interface.h"

#include <pthread.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cstring>

#include "app/ipc/app_ipc.h"
#include "app/shell/app_debug.h"

namespace {
std::atomic<int> g_run{0};
bool g_exists = false;
pthread_t g_thread;
}  // namespace

void AppInterfaceStart() {
  if (g_exists) return;
  g_run = 1;
  int rc = pthread_create(&g_thread, nullptr, IPCAppInterfaceThread, &g_run);
  if (rc != 0) {
    g_run = 0;
    AppDebug(-1, "IPC App Interface - create error:%d(%s)\n", rc, std::strerror(rc));
    return;
  }
  g_exists = true;
  AppDebug(0, "IPC App Interface - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(g_thread));
}

void AppInterfaceStop() {
  if (!g_exists) return;
  g_run = 0;
  ::usleep(1000);
  // The receive returns within a few hundred milliseconds; a thread that
  // does not come back (it faulted) is left behind.
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 3;
  if (pthread_timedjoin_np(g_thread, nullptr, &until) != 0) {
    AppDebug(-1, "IPC App Interface did not stop\n");
    return;
  }
  g_exists = false;
  AppDebug(0, "IPC App Destroy\n");
}

bool AppInterfaceRunning() { return g_exists; }
