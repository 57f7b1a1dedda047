// The file index: not running any card unless a test marks one, and then
// listing that card's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "filedb/vflist.h"

namespace {

// The codes are distinct single bits, and 16 is left out so that the second test can ask for a
// kind the index was not opened with.
const VFLIST_KIND kKinds[] = {{1, "INF", 103219200, "avi"}, {2, "EVENT", 51609600, "avi"},
                              {4, "PARK", 51609600, "avi"}, {8, "USER", 51609600, "avi"},
                              {64, "PEVENT", 51609600, "avi"}};
const char* const kMounts[] = {"/mnt/mmc", "/mnt/mmc1"};

// Drains one kind's listing. The cursor starts at 0, carries the position from call to call and is
// expected back at 0 once a call returns anything but 1, so the next listing starts afresh.
std::vector<std::string> List(int kind) {
  std::vector<std::string> out;
  int cursor = 0;
  char name[128];
  while (vflist_get_file_next(kind, &cursor, name, sizeof name) == 1) out.push_back(name);
  EXPECT_EQ(cursor, 0);
  return out;
}

TEST(Vflist, RunsNoCardByDefault) {
  EXPECT_EQ(vflist_supported("/mnt/mmc"), 0);
  EXPECT_EQ(vflist_card_kind("/mnt/mmc"), 0);
  EXPECT_EQ(vflist_open(kMounts, 2, 1, kKinds, 5), -1);
  char dir[128];
  EXPECT_EQ(vflist_get_dir(1, dir, sizeof dir), -1);
  EXPECT_TRUE(List(1).empty());
  EXPECT_EQ(vflist_get_maxfilenum(0), 0);
  EXPECT_EQ(vflist_put_all(), 0);
}

TEST(Vflist, AMarkedCardIsListedOldestFirst) {
  namespace fs = std::filesystem;
  const std::string inf = bb::board::Path("/mnt/mmc/INF");
  fs::create_directories(inf);
  // Two of the five should be listed: 093001 comes before 093015 although it is created second,
  // and its upper-case extension counts.
  for (const char* n : {"20230704_093015_INF_1.avi", "20230704_093001_INF_1.AVI", "20230704_093030_INF_1.tmp",
                        ".hidden.avi", "notes.txt"})
    std::ofstream(inf + "/" + n) << "x";
  // Marked with a trailing slash and queried without one: both spellings must name the same card.
  bb::filedb::testing::VflistSupport("/mnt/mmc/", 2);
  EXPECT_EQ(vflist_supported("/mnt/mmc"), 1);
  EXPECT_EQ(vflist_supported("/mnt/mmc1"), 0);
  EXPECT_EQ(vflist_card_kind("/mnt/mmc"), 2);
  ASSERT_EQ(vflist_open(kMounts, 2, 1, kKinds, 5), 0);
  char dir[128];
  ASSERT_EQ(vflist_get_dir(1, dir, sizeof dir), 0);
  EXPECT_STREQ(dir, "/mnt/mmc/INF");
  EXPECT_EQ(vflist_get_dir(16, dir, sizeof dir), -1);  // a kind it was not opened with
  char tiny[4];
  // The path needs 12 characters and a terminator, so four bytes must give an error, not a cut
  // path.
  EXPECT_EQ(vflist_get_dir(1, tiny, sizeof tiny), -1);
  EXPECT_EQ(List(1), (std::vector<std::string>{"20230704_093001_INF_1.AVI", "20230704_093015_INF_1.avi"}));
  EXPECT_TRUE(List(2).empty());
  // The test itself made only INF.
  EXPECT_TRUE(fs::is_directory(bb::board::Path("/mnt/mmc/PEVENT")));
  EXPECT_EQ(vflist_get_maxfilenum(1), 2);
  // A file that arrives later is in the next listing.
  std::ofstream(inf + "/20230704_093100_INF_2.avi") << "x";
  EXPECT_EQ(List(1).size(), 3u);
  EXPECT_EQ(vflist_get_maxfilenum(0), 3);
  vflist_close();
  EXPECT_EQ(vflist_get_dir(1, dir, sizeof dir), -1);
  // Kind 0 takes the mark away, so another test in the same process finds no card.
  bb::filedb::testing::VflistSupport("/mnt/mmc", 0);
  EXPECT_EQ(vflist_supported("/mnt/mmc"), 0);
}

}  // namespace
