// The outside judge: a recording of real H.264 frames, cut at many offsets
// and repaired, must open in ffprobe with every frame the repair keeps,
// each of them decoded.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "avi_fixture.h"
#include "avi_oracle.h"
#include "avimend_support.h"

using namespace avifix;
using avitest::Board;

namespace {

const std::string kRec = "/mnt/mmc/INF/20230704_093015_INF_1.tmp";

class Judge : public ::testing::Test {
 protected:
  // One short clip per test program, coded by ffmpeg into an elementary
  // stream and split into frames.
  static void SetUpTestSuite() {
    char dir[] = "/tmp/avimend-clip-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string es = std::string(dir) + "/clip.h264";
    avitest::Result r = avitest::RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                             "testsrc=size=160x120:rate=15", "-frames:v", "45", "-c:v", "libx264",
                                             "-bf", "0", "-g", "15", "-pix_fmt", "yuv420p", "-f", "h264", es});
    ASSERT_EQ(r.status, 0) << r.out;
    frames_ = SplitAccessUnits(ReadAll(es), Codec::H264);
    unlink(es.c_str());
    rmdir(dir);
    ASSERT_EQ(frames_.size(), 45u);
  }

  static Spec ClipSpec() {
    Spec s;
    s.videoFrames = frames_;
    s.frames = static_cast<int>(frames_.size());
    s.fps = 15;
    s.gop = 15;
    s.trailerPath = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
    return s;
  }

  // Frames ffprobe decodes from the first video stream (the last line of
  // its output, after any complaints), or -1.
  static int DecodedFrames(const std::string& file, std::string* log) {
    avitest::Result r = avitest::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    *log = r.out;
    if (r.status != 0) return -1;
    std::string last = r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    try {
      return std::stoi(last);
    } catch (...) {
      return -1;
    }
  }

  static std::vector<std::vector<uint8_t>> frames_;
};

std::vector<std::vector<uint8_t>> Judge::frames_;

TEST_F(Judge, ClosedRecordingPlays) {
  Board board;
  const std::string file = board.File(kRec);
  Write(file, ClipSpec(), Mode::Closed);
  std::string log;
  EXPECT_EQ(DecodedFrames(file, &log), 45) << log;
}

TEST_F(Judge, RecordingCutAnywhereRepairsToAFileThatPlays) {
  Board board;
  const std::string file = board.File(kRec);
  const Layout l = Write(file, ClipSpec(), Mode::Live);
  const int64_t full = FileSize(file);

  // Cuts at the edges of video chunks (inside the header, inside the key
  // bytes, in the middle, at the end) and at random places.
  std::set<int64_t> cuts;
  for (size_t i = 0; i < l.chunks.size(); i++) {
    const Chunk& c = l.chunks.at(i);
    if (!c.IsVideo() || i % 8 != 1) continue;
    for (int64_t at : {c.pos, c.pos + 3, c.pos + 10, c.pos + 8 + c.size / 2, c.End()}) cuts.insert(at);
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 10; i++) cuts.insert(l.chunks.at(2).pos + int64_t(rng() % uint32_t(full - l.chunks.at(2).pos)));

  for (int64_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(full));
    Write(file, ClipSpec(), Mode::Live);
    Resize(file, cut);
    const std::vector<Chunk> kept = Kept(l, ReadAll(file));
    int video = 0;
    for (const Chunk& c : kept) video += c.id == "00dc";
    if (video == 0) continue;  // nothing to keep: the repair fails, as tested elsewhere

    avitest::Result r = avitest::RunProgram({kRec});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(Check(file, l, {kRec, true, kept}), "");
    // Every frame up to the last whole one before the cut (the last one is
    // kept too unless the cut is within a chunk header of its end).
    int complete = 0;
    for (const Chunk& c : l.chunks)
      if (c.id == "00dc" && c.pos + 8 + c.size <= cut) complete++;
    EXPECT_GE(video, complete - 1);
    std::string log;
    EXPECT_EQ(DecodedFrames(file, &log), video) << log;
    EXPECT_EQ(log, std::to_string(video) + "\n") << "ffprobe complained";
  }
}

// Damage in the middle of a recording (a player still plays most of it):
// the repaired file plays no fewer frames than the damaged one, and at
// least every frame before the damage.
TEST_F(Judge, MidFileDamageRepairsToAtLeastTheFramesBeforeIt) {
  struct Damage {
    const char* name;
    // Damages the file at chunk c and returns where the damage begins.
    std::function<int64_t(const std::string& file, const Chunk& c)> apply;
  };
  const Damage damages[] = {
      {"zeroed block",
       [](const std::string& f, const Chunk& c) {
         const int64_t at = c.pos + 8 + c.size / 2;
         Patch(f, at, std::string(4096, '\0'));
         return at;
       }},
      {"huge size field",
       [](const std::string& f, const Chunk& c) {
         PatchU32(f, c.pos + 4, 0xFFFFFFF0);
         return c.pos + 4;
       }},
      {"stray JUNK",
       [](const std::string& f, const Chunk& c) {
         Patch(f, c.pos, "JUNK");
         return c.pos;
       }},
  };
  Board board;
  const std::string file = board.File(kRec);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const Layout l = Write(file, ClipSpec(), Mode::Live);
    size_t k = 0;
    for (int video = 0; k < l.chunks.size() && !(l.chunks[k].id == "00dc" && ++video == 20);) k++;
    const int64_t at = d.apply(file, l.chunks.at(k));
    int before = 0;
    for (const Chunk& c : l.chunks) before += c.id == "00dc" && c.End() <= at;

    std::string log;
    const int damaged = DecodedFrames(file, &log);
    avitest::Result r = avitest::RunProgram({kRec});
    ASSERT_EQ(r.status, 0) << r.out;
    const int repaired = DecodedFrames(file, &log);
    EXPECT_GE(repaired, damaged) << log;
    EXPECT_GE(repaired, before) << log;
  }
}

}  // namespace
