// Power cuts while recording. What a cut leaves is what the writer has
// handed to the file system at that moment, so a hook that copies the file
// at a chosen point of the writer gives the file a cut there leaves. Each
// copy must have the layout the repair tool walks; when the tool is built
// (BB_BIN_DIR/avimend) it repairs the copy and ffprobe opens the result.
// A second test kills a recording process outright at a table of moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "board/board.h"
#include "media/avi_writer.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"
#include "media_support.h"

using bb::media::AviWriter;
using namespace mediatest;
namespace fs = std::filesystem;

namespace {

// What a cut at this point leaves: the copy's whole chunks, and which of
// them a repair keeps (each chunk followed by a valid chunk header, or by
// the old index).
struct CutCase {
  const char* name;
  AviWriter::CutPoint point;
  int nth;        // the n-th time the writer reaches the point in that file
  int file;       // 1: the first file of the recording, 2: the one after it
  bool repairable;
};

const CutCase kCuts[] = {
    {"HeadersOnly", AviWriter::kCutHeaders, 1, 1, false},
    {"InsideTheFirstChunk", AviWriter::kCutInsideChunk, 1, 1, false},
    {"AfterTwelveChunks", AviWriter::kCutChunk, 12, 1, true},
    {"InsideChunkTwenty", AviWriter::kCutInsideChunk, 20, 1, true},
    {"AfterTheIndex", AviWriter::kCutIndex, 1, 1, true},
    {"AfterTheTrailer", AviWriter::kCutTrailer, 1, 1, true},
    {"AfterTheCounts", AviWriter::kCutCounts, 1, 1, true},
    // At a file change: the next file has its first chunk, the finished one
    // is not closed yet.
    {"AtTheFileChange", AviWriter::kCutChunk, 1, 2, false},
};

const CutCase* g_case = nullptr;
std::vector<std::string> g_files;  // host paths, in the order opened
int g_hits = 0;
std::vector<std::pair<std::string, std::string>> g_copies;  // (source host path, copy board path)

void CopyAs(const std::string& host, const std::string& board) {
  fs::copy_file(host, Host(board), fs::copy_options::overwrite_existing);
  g_copies.emplace_back(host, board);
}

void OnCut(AviWriter::CutPoint point, const AviWriter& w) {
  if (point == AviWriter::kCutHeaders &&
      std::find(g_files.begin(), g_files.end(), w.HostPath()) == g_files.end())
    g_files.push_back(w.HostPath());
  if (g_case == nullptr || static_cast<int>(g_files.size()) < g_case->file) return;
  if (w.HostPath() != g_files[static_cast<size_t>(g_case->file - 1)] || point != g_case->point) return;
  if (++g_hits != g_case->nth) return;
  // The power goes: every recording file as it is now.
  for (size_t i = 0; i < g_files.size(); i++)
    CopyAs(g_files[i], "/mnt/mmc/INF/20991231_2359" + std::to_string(10 + i) + "_INF_1.tmp");
}

// The layout the repair walks: RIFF and AVI, the header list with the
// video stream first, the movi list where the writer puts it, whole chunks
// beginning with a key picture; and no trailer, so the file is not taken
// for a closed one.
void ExpectRepairableLayout(const AviFile& f) {
  ASSERT_TRUE(f.riff);
  EXPECT_EQ(f.riffSize, 0u);
  EXPECT_FALSE(f.trailer);
  ASSERT_FALSE(f.strhTypes.empty());
  EXPECT_EQ(f.strhTypes[0], "vids");
  EXPECT_EQ(f.moviPos, bb::media::kAviMoviListAt);
  if (!f.chunks.empty()) {
    EXPECT_EQ(f.chunks[0].id, "00dc");
    EXPECT_TRUE(f.chunks[0].key);
  }
}

class PowerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(PowerCut, LeavesAFileTheRepairToolMends) {
  const CutCase& c = GetParam();
  g_case = &c;
  g_files.clear();
  g_copies.clear();
  g_hits = 0;
  AviWriter::SetCutHook(OnCut);
  {
    bb::media::testing::ManualMediaClock clock;
    VRKBB_INIT_PARAM init{};
    init.videoCount = 1;
    init.audio = 1;
    VRKBB_HANDLE h = nullptr;
    ASSERT_EQ(VRKBB_Init(&h, &init), 0);
    VRKBB_MEDIA_PARAM m = SmallMedia(1, 128, 72, 10);
    ASSERT_EQ(VRKBB_SetMedia(h, &m), 0);
    FakeCard card;
    VRKBB_START_PARAM s{};
    card.Fill(&s.card[0]);
    ASSERT_EQ(VRKBB_Start(h, &s), 0);
    for (int i = 0; i < 60; i++) {
      ASSERT_EQ(VRKBB_TestAdvance(h, 50), 0);
      uint8_t sample[72] = {0};
      sample[68] = static_cast<uint8_t>(i);
      VRKBB_PutData(h, 0, sample, sizeof sample);
    }
    VRKBB_Stop(h, 0);
    VRKBB_Deinit(h);
  }
  AviWriter::SetCutHook(nullptr);
  ASSERT_FALSE(g_copies.empty()) << "the cut point was never reached";

  const std::string avimend = AvimendPath();
  for (size_t i = 0; i < g_copies.size(); i++) {
    const std::string& copy = g_copies[i].second;
    SCOPED_TRACE(copy);
    AviFile before = ReadAvi(Host(copy));
    ExpectRepairableLayout(before);
    int pictures = 0;
    for (size_t k = 0; k < before.Kept(); k++)
      if (before.chunks[k].id == "00dc") pictures++;
    const bool expectRepair = pictures > 0;
    if (i + 1 == static_cast<size_t>(c.file)) {
      EXPECT_EQ(expectRepair, c.repairable);
    }
    // A cut at a file change costs the finished file only its last chunk.
    if (i + 1 < static_cast<size_t>(c.file)) {
      EXPECT_EQ(pictures, 20);
    }

    if (avimend.empty()) continue;  // the layout is all that can be checked
    std::string out;
    int rc = RunCapture({avimend, copy}, &out);
    if (!expectRepair) {
      EXPECT_EQ(rc, 1) << out;
      continue;
    }
    ASSERT_EQ(rc, 0) << out;
    AviFile after = ReadAvi(Host(copy));
    EXPECT_TRUE(after.trailer);
    EXPECT_EQ(after.trailerPath, copy);
    Probe p = FfProbe(Host(copy));
    ASSERT_TRUE(p.ok) << p.raw;
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.frames, pictures);
    // The repaired file is good from then on.
    EXPECT_EQ(RunCapture({avimend, copy, "1"}, &out), 0) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, PowerCut, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

// A recording process killed at a moment from the table: every file it
// closed is a closed recording, every file it left open is repairable.
class KilledRecorder : public ::testing::TestWithParam<int> {};

TEST_P(KilledRecorder, LeavesClosedFilesAndRepairableOnes) {
  const int killAfterMs = GetParam();
  const std::string folder = "/mnt/mmc/K" + std::to_string(killAfterMs);
  fs::create_directories(Host(folder));
  // The tool is built next to the test binaries.
  const std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "media_rec_tool").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(tool.c_str(), tool.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended by itself: " << status;

  const std::string avimend = AvimendPath();
  auto closed = ListFolder(folder, ".avi");
  auto open = ListFolder(folder, ".tmp");
  EXPECT_FALSE(closed.empty() && open.empty());
  for (const std::string& f : closed) {
    SCOPED_TRACE(f);
    AviFile a = ReadAvi(Host(f));
    EXPECT_TRUE(a.trailer);
    EXPECT_EQ(a.trailerPath, f);
    EXPECT_TRUE(FfProbe(Host(f)).ok);
  }
  for (const std::string& f : open) {
    SCOPED_TRACE(f);
    AviFile a = ReadAvi(Host(f));
    if (a.length == 0) continue;  // named, not written yet
    // Killed while closing, the file may already be whole.
    if (!a.trailer) ExpectRepairableLayout(a);
    if (avimend.empty() || a.chunks.size() < 2) continue;
    std::string out;
    ASSERT_EQ(RunCapture({avimend, f}, &out), 0) << out;
    Probe p = FfProbe(Host(f));
    EXPECT_TRUE(p.ok) << p.raw;
    EXPECT_GT(p.frames, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRecorder, ::testing::Values(300, 1250, 2700));

}  // namespace
