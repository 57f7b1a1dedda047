// The thumbnail database: keys, cleanup, hostile names, the interface's
// reader, and a writer and a reader in two processes at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "filedb/thumb_db.h"
#include "media/jpeg_nv21.h"

namespace fs = std::filesystem;

namespace {

// Exercises the thumbnail database on a temporary directory tree that BB_SIM_ROOT makes the
// board's root. JPEGs go in under a recording's path and a channel, and come back either as the
// stored bytes through thumb_fetch_whatever or as decoded pixels through the THUMB_FILE reader.
// The tree is made once for the whole program and removed at its end, so tests share the card's
// folders. Most tests close the database when they finish, and the one that forks must do so
// before it splits.
std::string g_root;

class BoardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable string and not a literal.
    std::string t = (fs::temp_directory_path() / "bbthumb.XXXXXX").string();
    g_root = mkdtemp(t.data());
    setenv("BB_SIM_ROOT", g_root.c_str(), 1);
    for (const char* d : {"INF", "EVENT"}) fs::create_directories(g_root + "/mnt/mmc/" + d);
    fs::create_directories(g_root + "/proc");
    // This line makes /mnt/mmc count as a mounted card; without it an insert is refused.
    std::ofstream(g_root + "/proc/mounts") << "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n";
  }
  void TearDown() override { fs::remove_all(g_root); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

// A real JPEG of w x h in one flat colour.
std::vector<uint8_t> Jpeg(int w, int h, uint8_t y) {
  bb::media::Nv21Image img;
  img.Resize(w, h);
  // NV21 holds w * h luma bytes followed by the interleaved chroma. Chroma at 128 is neutral, so y
  // alone sets a shade of grey.
  std::fill(img.data.begin(), img.data.begin() + w * h, y);
  std::fill(img.data.begin() + w * h, img.data.end(), 128);
  std::vector<uint8_t> out;
  EXPECT_TRUE(bb::media::EncodeJpeg(img.Frame(), w, h, 50, &out));
  return out;
}

void Touch(const std::string& boardPath) { std::ofstream(bb::board::Path(boardPath)) << "x"; }

std::vector<uint8_t> FetchAll(const char* folder, const char* name, int channel, int* rc) {
  std::vector<uint8_t> buf(65536);
  *rc = thumb_fetch_whatever(folder, name, channel, buf.data(), buf.size());
  // A positive result is the number of bytes; 0 (not found) and negative errors both give an empty
  // vector, so callers look at rc to tell them apart.
  buf.resize(*rc > 0 ? static_cast<size_t>(*rc) : 0);
  return buf;
}

TEST(ThumbDb, OneKeyForTheTemporaryAndTheFinalName) {
  ASSERT_EQ(thumb_db_open(0), 0);
  auto front = Jpeg(64, 36, 200), rear = Jpeg(64, 36, 40);
  // Stored under the .tmp name a recording has while it is written. The extension is not part of
  // the key, so the finished .avi finds the same thumbnail without an update.
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/20230704_093015_INF_1.tmp", 0, front.data(), front.size()), 0);
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/20230704_093015_INF_1.tmp", 1, rear.data(), rear.size()), 0);
  int rc;
  // By folder and final name, by full path, by base name.
  EXPECT_EQ(FetchAll("/mnt/mmc/INF", "20230704_093015_INF_1.avi", 0, &rc), front);
  EXPECT_EQ(FetchAll(nullptr, "/mnt/mmc/INF/20230704_093015_INF_1.avi", 0, &rc), front);
  EXPECT_EQ(FetchAll(nullptr, "20230704_093015_INF_1", 1, &rc), rear);
  FetchAll(nullptr, "20230704_093015_INF_2.avi", 0, &rc);
  EXPECT_EQ(rc, 0);
  std::vector<uint8_t> small(10);
  // Ten bytes cannot hold the picture: -2 reports a buffer that is too small, apart from 0 for no
  // entry.
  EXPECT_EQ(thumb_fetch_whatever(nullptr, "20230704_093015_INF_1.avi", 0, small.data(), small.size()), -2);
  // A second insert replaces the first.
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/20230704_093015_INF_1.avi", 0, rear.data(), rear.size()), 0);
  EXPECT_EQ(FetchAll(nullptr, "20230704_093015_INF_1.avi", 0, &rc), rear);
  // Delete by base name takes every channel.
  EXPECT_EQ(thumb_db_delete(0, "20230704_093015_INF_1"), 0);
  FetchAll(nullptr, "20230704_093015_INF_1", 1, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(thumb_db_delete(0, "20230704_093015_INF_1"), 0);  // nothing left: still fine
  thumb_db_close_all();
}

TEST(ThumbDb, RejectsWhatIsNoThumbnail) {
  const uint8_t notJpeg[] = {'G', 'I', 'F', '8', '9', 'a'};
  auto ok = Jpeg(32, 32, 100);
  EXPECT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/a.tmp", 0, notJpeg, sizeof notJpeg), -1);
  EXPECT_EQ(thumb_db_insert(0, nullptr, 0, ok.data(), ok.size()), -1);
  EXPECT_EQ(thumb_db_insert(2, "/mnt/mmc/INF/a.tmp", 0, ok.data(), ok.size()), -1);
  EXPECT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/", 0, ok.data(), ok.size()), -1);  // no name
  EXPECT_EQ(thumb_db_open(1), -1);  // no second card on this board
}

TEST(ThumbDb, NoDatabaseIsMadeOnTheBareMountPoint) {
  // The card pulled and unmounted: the folder is the bare mount point.
  thumb_db_close_all();
  fs::remove_all(g_root + "/mnt/mmc/CONFIG");
  // Opening the stream truncates the file, so the mount table is empty and no card is mounted.
  std::ofstream(g_root + "/proc/mounts").close();
  auto ok = Jpeg(32, 32, 100);
  EXPECT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/a.tmp", 0, ok.data(), ok.size()), -1);
  // Files written to a bare mount point land on the file system beneath it and are hidden once a
  // card is mounted there.
  EXPECT_FALSE(fs::exists(g_root + "/mnt/mmc/CONFIG"));
  std::ofstream(g_root + "/proc/mounts") << "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n";
  // The same insert now works, so the earlier refusal was not remembered.
  EXPECT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/a.tmp", 0, ok.data(), ok.size()), 0);
}

TEST(ThumbDb, NamesAreDataNotSql) {
  auto j = Jpeg(32, 32, 100);
  // The names try a closing quote with a second statement, double quotes, the LIKE wildcards and a
  // line break; each must be stored and found as plain text.
  const char* hostile[] = {"x'); DROP TABLE thumb;--.tmp", "a\" OR \"1\"=\"1.avi", "%_*.tmp", "a;b\nc.tmp"};
  for (const char* n : hostile) {
    std::string path = std::string("/mnt/mmc/INF/") + n;
    ASSERT_EQ(thumb_db_insert(0, path.c_str(), 0, j.data(), j.size()), 0) << n;
  }
  int rc;
  for (const char* n : hostile) {
    EXPECT_EQ(FetchAll("/mnt/mmc/INF", n, 0, &rc), j) << n;
  }
  // A pattern is not a wildcard.
  FetchAll(nullptr, "%.tmp", 0, &rc);
  EXPECT_EQ(rc, 0);
  // The table survived the DROP in the first name. At least four, because other tests may have
  // left rows in the same database.
  EXPECT_GE(thumb_db_count(0), 4);
  thumb_db_close_all();
}

TEST(ThumbDb, CleanupDropsTheThumbnailsOfRemovedRecordings) {
  auto j = Jpeg(32, 32, 100);
  Touch("/mnt/mmc/INF/20230101_000001_INF_1.avi");
  Touch("/mnt/mmc/INF/20230101_000002_INF_1.tmp");  // still being written
  for (const char* p : {"/mnt/mmc/INF/20230101_000001_INF_1.tmp", "/mnt/mmc/INF/20230101_000002_INF_1.tmp",
                        "/mnt/mmc/EVENT/20230101_000003_EVT_1.tmp", "/mnt/mmc/INF/20230101_000004_INF_2.tmp"})
    ASSERT_EQ(thumb_db_insert(0, p, 0, j.data(), j.size()), 0);
  // Of the four entries, 000001 has its .avi and 000002 its .tmp on the card; 000003 and 000004
  // have no file, so two are dropped.
  EXPECT_EQ(thumb_db_cleanup(0), 2);
  int rc;
  FetchAll(nullptr, "20230101_000001_INF_1", 0, &rc);
  EXPECT_GT(rc, 0);
  FetchAll(nullptr, "20230101_000002_INF_1", 0, &rc);
  EXPECT_GT(rc, 0);
  FetchAll(nullptr, "20230101_000003_EVT_1", 0, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(thumb_db_cleanup(0), 0);
  EXPECT_EQ(thumb_db_inflate(0, 4000), 0);
  EXPECT_EQ(thumb_db_inflate(0, -1), -1);
  thumb_db_close_all();
}

TEST(ThumbDb, TheInterfaceReadsPicturesAndNeverCreatesADatabase) {
  THUMB_FILE* f = thumb_file_open();
  ASSERT_NE(f, nullptr);
  // Three bytes per pixel, filled with 7 so that a picture that was never written fails the
  // brightness check below.
  std::vector<uint8_t> pixels(120 * 64 * 3, 7);
  THUMB_PICTURE pic{120, 64, 0, pixels.data(), 0, 1};
  // No database on the card yet: nothing, and none made.
  fs::remove(g_root + "/mnt/mmc/CONFIG/.thumb.db");
  EXPECT_EQ(thumb_file_fetch(f, "/mnt/mmc/INF/20230704_093015_INF_1.avi", &pic), 0);
  EXPECT_FALSE(fs::exists(g_root + "/mnt/mmc/CONFIG/.thumb.db"));
  auto j = Jpeg(320, 180, 235);  // white
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/20230704_093015_INF_1.tmp", 0, j.data(), j.size()), 0);
  EXPECT_NE(thumb_file_fetch(f, "/mnt/mmc/INF/20230704_093015_INF_1.avi", &pic), 0);
  // The step of 997 is not a multiple of 3, so the samples fall on all three colour bytes in turn.
  // The limit of 230 leaves room for JPEG and scaling losses.
  for (size_t i = 0; i < pixels.size(); i += 997) EXPECT_GT(pixels[i], 230) << i;  // luma 235 is full white
  EXPECT_EQ(thumb_file_fetch(f, "/mnt/mmc/INF/nothing.avi", &pic), 0);
  THUMB_PICTURE bad{0, 64, 0, pixels.data(), 0, 1};
  EXPECT_EQ(thumb_file_fetch(f, "/mnt/mmc/INF/20230704_093015_INF_1.avi", &bad), 0);
  thumb_file_close(f);
  thumb_db_close_all();
}

TEST(ThumbDb, AWriterAndAReaderInTwoProcesses) {
  thumb_db_close_all();
  auto j = Jpeg(64, 36, 90);
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/seed.tmp", 0, j.data(), j.size()), 0);
  thumb_db_close_all();  // nothing open across the fork
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The recorder: inserts and deletes.
    int failures = 0;
    for (int i = 0; i < 200; i++) {
      std::string p = "/mnt/mmc/INF/w" + std::to_string(i) + ".tmp";
      if (thumb_db_insert(0, p.c_str(), 0, j.data(), j.size()) != 0) failures++;
      // i / 2 is never above i, so the row named here has already been inserted. For i = 0, 3, 6,
      // 9 the rows w0, w1, w3, w4 go, each only once.
      if (i % 3 == 0 && thumb_db_delete(0, ("w" + std::to_string(i / 2)).c_str()) != 0) failures++;
    }
    thumb_db_close_all();
    // _exit skips the exit handlers and stdio buffers copied from the parent. The exit code
    // carries the result, because a failed expectation in the child would not reach the parent's
    // report.
    _exit(failures == 0 ? 0 : 1);
  }
  // The interface: reads all the while.
  THUMB_FILE* f = thumb_file_open();
  std::vector<uint8_t> pixels(32 * 18 * 3);
  THUMB_PICTURE pic{32, 18, 0, pixels.data(), 0, 1};
  int reads = 0, misses = 0;
  int status = 0;
  // With WNOHANG the call returns 0 while the child still runs, so reading goes on for as long as
  // the writer works and ends when its status is collected.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    // The seed was stored before the fork and the child deletes only w names, so a 0 here means
    // the writer disturbed a read.
    if (thumb_file_fetch(f, "/mnt/mmc/INF/seed.avi", &pic) == 0) misses++;
    reads++;
  }
  thumb_file_close(f);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer saw errors";
  EXPECT_EQ(misses, 0) << "of " << reads << " reads";
  // The seed plus 200 inserts, less the 67 deletes for i = 0, 3, up to 198, leaves 134.
  EXPECT_EQ(thumb_db_count(0) >= 134, true);
  thumb_db_close_all();
}

}  // namespace
