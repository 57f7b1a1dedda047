// Recordings beyond 2 and 4 GiB, written sparse (headers only, data left as
// holes): every offset is 64-bit, and the rebuilt RIFF stays within the
// 32-bit sizes and index offsets of the format.
#include <gtest/gtest.h>

#include "avi_fixture.h"
#include "avi_oracle.h"
#include "avimend_support.h"

using namespace avifix;
using avitest::Board;

namespace {

const std::string kRec = "/mnt/mmc/INF/20230704_093015_INF_1.tmp";
constexpr int64_t kMiB = 1 << 20;

// About `mib` MiB of 1 MiB video frames, with audio and user data.
Spec Large(int mib) {
  Spec s;
  s.sparse = true;
  s.frames = mib;
  s.videoMin = s.videoMax = static_cast<uint32_t>(kMiB - 64);
  s.trailerPath = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
  return s;
}

TEST(AvimendLarge, ClosedRecordingAbove2GiBIsGood) {
  Board board;
  const std::string path = "/home/user/20230704_093015_INF_1.avi";
  Layout l = Write(board.File(path), Large(2600), Mode::Closed);
  ASSERT_GT(l.trailerPos, int64_t(2) << 30);
  avitest::Result r = avitest::RunTool({path, "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.Says("This is a good file\n"));
}

TEST(AvimendLarge, CutRecordingNear4GiBIsRepaired) {
  Board board;
  const std::string file = board.File(kRec);
  Layout l = Write(file, Large(3990), Mode::Live);
  const Chunk& last = l.chunks[l.chunks.size() - 3];
  Resize(file, last.pos + 8 + 1000);
  ASSERT_GT(last.pos, int64_t(0xF0000000));
  const std::vector<Chunk> kept = KeptOnDisk(l, file);

  avitest::Result r = avitest::RunTool({kRec});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Check(file, l, {kRec, true, kept}), "");
  EXPECT_EQ(avitest::RunTool({kRec, "1"}).status, 0);
}

TEST(AvimendLarge, ClosedRecordingNear4GiBJudgedBadKeepsEveryChunk) {
  Board board;
  const std::string file = board.File(kRec);
  Spec s = Large(3990);
  s.trailerPath = "/mnt/mmc/EVT/another.avi";
  Layout l = Write(file, s, Mode::Closed);
  avitest::Result r = avitest::RunTool({kRec});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Check(file, l, {kRec, true, l.chunks}), "");
}

// Past 4 GiB the chunks cannot be indexed: the index stops where the RIFF
// size would overflow, and the file is still a valid recording.
TEST(AvimendLarge, CutRecordingAbove4GiBIndexesWhatFits) {
  Board board;
  const std::string file = board.File(kRec);
  Layout l = Write(file, Large(4400), Mode::Live);
  Resize(file, l.chunks.back().pos + 100);
  std::vector<Chunk> fit = KeptOnDisk(l, file);
  while (!fit.empty() && uint64_t(fit.back().End()) + 8 + 16 * fit.size() + 328 - 8 > 0xFFFFFFFFu) fit.pop_back();
  ASSERT_LT(fit.size(), l.chunks.size() - 100);

  avitest::Result r = avitest::RunTool({kRec});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.Says("too large to index further"));
  EXPECT_EQ(Check(file, l, {kRec, true, fit}), "");
  EXPECT_EQ(avitest::RunTool({kRec, "1"}).status, 0);
}

}  // namespace
