// The utility library's trace levels per module and its allocator's count.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "log/bb_log.h"
#include "util/ksr_mem.h"
#include "util/ksr_trace.h"

namespace {

// Sets trace levels through text or the environment, then reads them back or captures the printed
// lines through a log sink. Levels and allocation counts outlive a single call, so the trace tests
// start from KSR_TraceInit, and the memory test compares against counts taken at its start.
TEST(KsrTrace, LevelsPerModuleFromTheText) {
  struct Case {
    const char* spec;
    int rc;
    int player, vp, other;
  };
  // In the fifth row *:100 is refused: "other" stays 0, while player:4 and player_vp:2 still apply
  // despite the -1 result.
  const Case cases[] = {
      {"", 0, 0, 0, 0},
      {"*:1,player_vp:3", 0, 1, 3, 1},
      {"player_vp:3,*:1", 0, 1, 1, 1},           // a later item wins
      {"player:2,player:-1", 0, -1, 0, 0},
      {"player:4,,bogus,vp:x,*:100,player_vp:2", -1, 4, 2, 0},  // the well-formed items hold
      {"a b:1,player;:2", -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Resets every level, so a row cannot pass on levels left by the row before.
    KSR_TraceInit(0);
    EXPECT_EQ(KSR_TraceSetLevels(c.spec), c.rc) << c.spec;
    EXPECT_EQ(KSR_TraceLevel("player"), c.player) << c.spec;
    EXPECT_EQ(KSR_TraceLevel("player_vp"), c.vp) << c.spec;
    EXPECT_EQ(KSR_TraceLevel("other"), c.other) << c.spec;
  }
  setenv("KSR_TRACE", "", 1);
  KSR_TraceInit(0);
  KSR_TraceSetFromEnv("*:1");
  EXPECT_EQ(KSR_TraceLevel("x"), 1) << "the fallback when unset";
  setenv("KSR_TRACE", "x:5", 1);
  // x still has level 1 from the previous call, so reading 5 proves the variable's text was
  // applied.
  KSR_TraceSetFromEnv("*:1");
  EXPECT_EQ(KSR_TraceLevel("x"), 5);
  unsetenv("KSR_TRACE");
  KSR_TraceEnd();
  EXPECT_EQ(KSR_TraceLevel("x"), 0);
}

TEST(KsrTrace, LinesCarryTheirModuleAndPrintByLevel) {
  std::vector<std::string> lines;
  bb::LogSetSink([&](const char* l, size_t n) { lines.emplace_back(l, n); });
  KSR_TraceInit(0);
  KSR_TraceSetLevels("player:1");
  int evaluated = 0;
  KSR_TRACE("player", 1, "shown %d\n", ++evaluated);
  KSR_TRACE("player", 2, "hidden %d\n", ++evaluated);
  // Level -1 is below the module's default 0, so it prints without an entry for "other".
  KSR_TRACE("other", -1, "always\n");
  // The sink refers to the local vector and must be detached before that goes away.
  bb::LogSetSink(nullptr);
  KSR_TraceEnd();
  EXPECT_EQ(lines, (std::vector<std::string>{"[player] shown 1\n", "[other] always\n"}));
  EXPECT_EQ(evaluated, 1) << "no arguments evaluated for a line that does not print";
}

TEST(KsrMem, BlocksComeZeroedAndAreCountedUntilFreed) {
  size_t blocks0 = 0, bytes0 = 0;
  KSR_MemUsage(&blocks0, &bytes0);
  auto* p = static_cast<unsigned char*>(KSR_MemAlloc(1024));
  void* q = KSR_MemAlloc(0);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(p[i], 0);
  size_t blocks = 0, bytes = 0;
  KSR_MemUsage(&blocks, &bytes);
  // The zero-size block counts as a block but adds no bytes: 2 blocks, 1024 bytes.
  EXPECT_EQ(blocks, blocks0 + 2);
  EXPECT_EQ(bytes, bytes0 + 1024);
  KSR_MemFree(p);
  KSR_MemFree(q);
  KSR_MemFree(nullptr);
  KSR_MemUsage(&blocks, &bytes);
  EXPECT_EQ(blocks, blocks0);
  EXPECT_EQ(bytes, bytes0);
  EXPECT_EQ(KSR_MemAlloc(static_cast<size_t>(-1)), nullptr);
}

}  // namespace
