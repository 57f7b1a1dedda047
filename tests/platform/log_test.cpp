/*
 * Checks how a module's level comes from its environment variable, that BB_LOG skips the arguments
 * of a gated line, that long lines from many threads arrive whole, and that allocated memory is
 * zeroed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "log/bb_log.h"
#include "mem/bb_mem.h"

namespace {

// The sink holds a pointer to this object, so it is removed before the lines go. Appending takes
// no lock here; the thread test relies on the logger calling the sink one line at a time.
struct Capture {
  std::vector<std::string> lines;
  Capture() {
    bb::LogSetSink([this](const char* l, size_t n) { lines.emplace_back(l, n); });
  }
  ~Capture() { bb::LogSetSink(nullptr); }
};

// Counts its own calls, which shows whether BB_LOG evaluated its arguments.
int g_evaluated = 0;
int Count() { return ++g_evaluated; }

}  // namespace

TEST(Log, LevelFromEnvironment) {
  unsetenv("BB_DEBUG_TESTMOD");
  EXPECT_EQ(bb::LogLevelFromEnv("TESTMOD"), 0);
  setenv("BB_DEBUG_TESTMOD", "3", 1);
  EXPECT_EQ(bb::LogLevelFromEnv("TESTMOD"), 3);
  setenv("BB_DEBUG_TESTMOD", "junk", 1);
  EXPECT_EQ(bb::LogLevelFromEnv("TESTMOD"), 0);
  unsetenv("BB_DEBUG_TESTMOD");
}

TEST(Log, LevelGatesLinesAndSkipsArguments) {
  unsetenv("BB_DEBUG_TESTMOD");
  bb::LogModule mod("TESTMOD", "[TST] ");
  Capture cap;
  g_evaluated = 0;
  BB_LOG(mod, 1, "off %d\n", Count());
  BB_LOG(mod, 0, "on %d\n", Count());
  BB_LOG(mod, -1, "always\n");
  EXPECT_EQ(g_evaluated, 1);
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_EQ(cap.lines[0], "[TST] on 1\n");
  EXPECT_EQ(cap.lines[1], "[TST] always\n");
}

TEST(Log, LongLinesAndManyThreadsStayWhole) {
  bb::LogModule mod("TESTMOD", "[TST] ");
  Capture cap;
  std::string big(5000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) BB_LOG(mod, 0, "%d %s\n", t, big.c_str());
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(cap.lines.size(), 400u);
  for (const auto& l : cap.lines) {
    // Prefix 6, thread digit and space 2, the text 5000, newline 1: 5009 bytes.
    EXPECT_EQ(l.size(), 6 + 2 + big.size() + 1);
    EXPECT_EQ(l.back(), '\n');
  }
}

TEST(Mem, BlocksAreZeroed) {
  auto* p = static_cast<unsigned char*>(bbMemAlloc(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  bbMemFree(p);
  bbMemFree(nullptr);
}
