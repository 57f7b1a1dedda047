// The signal handler on a crash of another thread: the crashed thread waits
// in the handler, the main thread reports the signal to corvad and the
// process ends with status 1, without joining anything.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ipc/ipc.h"
#include "shell/gui_signals.h"
#include "sim/temp_board.h"

namespace {

// A real fault, out of the sanitizers' and the optimiser's sight.
volatile uintptr_t g_faultAddress = 8;
__attribute__((noinline, no_sanitize("address", "undefined"))) void Fault() {
  *reinterpret_cast<volatile int*>(g_faultAddress) = 1;
}

// The main thread's part of the control loop, alone.
[[noreturn]] void MainLoop() {
  for (;;) {
    if (int sig = GuiSignalCrashed(); sig != 0) GuiSignalCrashEnd(sig);
    ::usleep(1000);
  }
}

// The forked child sends on this test's board.
TEST(SignalsDeathTest, ACrashOnAnotherThreadIsReportedAndEndsTheProcessWithOne) {
  bb::sim::TempBoard board;
  IPCMessageInit(0, "signals-test");
  EXPECT_EXIT(
      {
        GuiSignalInstall();
        std::thread([] { Fault(); }).detach();
        MainLoop();
      },
      ::testing::ExitedWithCode(1), "");
  IPC_MESSAGE m;
  ASSERT_EQ(IPCMessageReceive(&m, IPC_QUEUE_CORVAD), 1);
  EXPECT_EQ(m.id, 1137u);
  ASSERT_EQ(m.length, 4u);
  int32_t sig = 0;
  std::memcpy(&sig, m.data, 4);
  EXPECT_EQ(sig, SIGSEGV);
}

TEST(SignalsDeathTest, AnAbortOnAnotherThreadIsReportedToo) {
  bb::sim::TempBoard board;
  IPCMessageInit(0, "signals-test");
  EXPECT_EXIT(
      {
        GuiSignalInstall();
        std::thread([] { std::abort(); }).detach();
        MainLoop();
      },
      ::testing::ExitedWithCode(1), "");
  IPC_MESSAGE m;
  ASSERT_EQ(IPCMessageReceive(&m, IPC_QUEUE_CORVAD), 1);
  EXPECT_EQ(m.id, 1137u);
  EXPECT_EQ(static_cast<int>(m.data[0]), SIGABRT);
}

}  // namespace
