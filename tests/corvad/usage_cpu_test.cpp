// The CPU-usage reader over counters in /proc/stat's format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_root.h"
#include "util/usage_cpu.h"

namespace {

using corvad_test::Root;
using corvad_test::WriteFile;

std::string Stat(const char* cpuLine) {
  return std::string(cpuLine) + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\nctxt 999\n";
}

TEST(UsageCpuTest, SharesBetweenTwoReadings) {
  corvad_test::ResetRoot();
  std::string path = Root() + "/tmp/stat";
  //                 user nice system idle iowait irq softirq steal
  WriteFile(path, Stat("cpu  1000 0 500 8000 500 0 0 0 0 0"));
  KSRUTIL_HANDLE h = KSRUTIL_UsageCpuOpenFile(path.c_str());
  ASSERT_NE(h, nullptr);
  KSRUTIL_USAGE_CPU rec;
  EXPECT_EQ(KSRUTIL_UsageCpuGet(h, &rec), 0) << "no time has passed";

  // 1000 ticks: user 200 + nice 50, system 100 + irq 30 + softirq 20,
  // idle 550 + iowait 50.
  WriteFile(path, Stat("cpu  1200 50 600 8550 550 30 20 0 0 0"));
  ASSERT_EQ(KSRUTIL_UsageCpuGet(h, &rec), 1);
  EXPECT_STREQ(rec.label, "cpu");
  EXPECT_EQ(rec.user, 25);
  EXPECT_EQ(rec.system, 15);
  EXPECT_EQ(rec.total, 40);

  // Counters that went back (a reset) give no figure rather than a wrong one.
  WriteFile(path, Stat("cpu  10 0 10 80 0 0 0 0 0 0"));
  EXPECT_EQ(KSRUTIL_UsageCpuGet(h, &rec), 0);
  KSRUTIL_UsageCpuClose(h);
}

TEST(UsageCpuTest, UnreadableCountersGiveNoFigure) {
  corvad_test::ResetRoot();
  std::string path = Root() + "/tmp/stat";
  EXPECT_EQ(KSRUTIL_UsageCpuOpenFile(path.c_str()), nullptr);
  WriteFile(path, "intr 1\n");
  EXPECT_EQ(KSRUTIL_UsageCpuOpenFile(path.c_str()), nullptr);

  WriteFile(path, Stat("cpu  10 0 10 80"));  // an old kernel's four fields
  KSRUTIL_HANDLE h = KSRUTIL_UsageCpuOpenFile(path.c_str());
  ASSERT_NE(h, nullptr);
  WriteFile(path, "garbage");
  KSRUTIL_USAGE_CPU rec;
  EXPECT_EQ(KSRUTIL_UsageCpuGet(h, &rec), 0);
  EXPECT_EQ(KSRUTIL_UsageCpuGet(nullptr, &rec), 0);
  KSRUTIL_UsageCpuClose(h);

  h = KSRUTIL_UsageCpuOpen();  // the host's own counters
  ASSERT_NE(h, nullptr);
  KSRUTIL_UsageCpuClose(h);
}

}  // namespace
