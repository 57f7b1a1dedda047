// The recorded-file list and the scan of the cards: names from hostile card
// contents, the round trip of a name under any time zone, both orders with
// ties, a full list, two cards, and deletions that keep both lists
// consistent or fail and keep the entry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/file_scan.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Every test gets its own board with a mounted, empty card. The usual path is Put for the files,
// PlaySDScanInit to fill one list per recording type, then MakePlayList to merge them into the
// play list that Paths reads. MakePlayList's first argument picks the kind, with 0 for a list
// across the kinds, and its second the order: 1 for oldest first, 0 for newest first.
class FileListTest : public ::testing::Test {
 protected:
  static bb::sim::BoardOptions Mounted() {
    bb::sim::BoardOptions o;
    o.cardMounted = true;
    return o;
  }
  void SetUp() override {
    ::setenv("BB_DEBUG_FILESCAN", "3", 1);
    // The lists are set up before any scan and emptied, so entries of an earlier test cannot show
    // up here; TearDown gives them back.
    FileListInit();
    FileListClear();
  }
  void TearDown() override {
    FileListDeinit();
    ::unsetenv("TZ");
    ::tzset();
  }
  // An empty file at a device path.
  void Put(const std::string& path) {
    // The parent folders are made as needed. An empty file is enough, since the lists are built
    // from names and not from contents.
    const std::string host = board_->Path(path);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream{host};
  }
  bool Exists(const std::string& path) { return fs::exists(board_->Path(path)); }
  // The play list's paths.
  static std::vector<std::string> Paths() {
    std::vector<std::string> out;
    // Play list entries are numbered from 1 up to and including the total.
    for (int n = 1; n <= GetPlayListTotalNum(); ++n) {
      char path[kFileListPathSize];
      EXPECT_EQ(GetPlayListFilePath(n, path), 1);
      out.push_back(path);
    }
    return out;
  }

  bb::sim::TempBoard board_{Mounted()};
  bbtest::LogCapture log_;
};

TEST_F(FileListTest, NamesAreTakenOnlyWholeAndOfTheirFolder) {
  // Two checks are compared for each name: the folder's pattern, which looks at the shape, and
  // FileListMakeItem, which looks at the values. Month 13 passes the first and fails the second,
  // while a picture ending in F fails the first and passes the second, so neither result can be
  // derived from the other.
  struct Case {
    int kind;
    std::string name;
    bool matches;  // the folder's pattern
    bool listed;   // FileListMakeItem
    int channel;
  };
  const Case cases[] = {
      {1, "20230704_093015_INF_1.avi", true, true, 1},
      {1, "20230704_093015_INF_2.avi", true, true, 2},
      {1, "20230704_093015_INF_3.avi", true, false, 0},
      {2, "20230704_093015_INF_1.avi", true, false, 0},  // a drive name in the event folder
      {2, "20230704_093015_EVT_1.avi", true, true, 1},
      {1, "20230704_093015_ABCDEF_1.avi", true, false, 0},
      {1, "20230704_093015_INFXYZ_1.avi", true, false, 0},
      {1, "2023070420230704_093015_INF_1.avi", true, false, 0},  // 16-digit date
      {1, "20231304_093015_INF_1.avi", true, false, 0},          // month 13
      {1, "20230230_093015_INF_1.avi", true, false, 0},          // 30 February
      {1, "20230704_093060_INF_1.avi", true, false, 0},          // second 60
      {1, "20230704_093015_inf_1.avi", true, false, 0},          // lower case
      {1, "20230704_093015_INF_1.AVI", true, false, 0},
      {1, "20230704_093015_INF_1." + std::string(278, 'a'), false, false, 0},  // 300 bytes
      {1, "20230704_093015_INF_1", false, false, 0},
      {1, "20230704_093015_INF_12.avi", false, false, 0},
      {10, "20230704_093015_JPG_F.jpg", false, true, 'F'},  // the folder's pattern wants a digit
      {10, "20230704_093015_JPG_R.jpg", false, true, 'R'},
      {10, "20230704_093015_JPG_1.jpg", true, false, 0},
      {12, "20230704_093015_INF_3.avi", true, true, 3},
      {12, "20230704_093015_PRK_1.avi", true, false, 0},  // a bookmark wants INF too
      {12, "20230704_093015_ABC_1.avi", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    // Kinds from 12 up are matched with the bookmark pattern, the lower ones with the recording
    // pattern.
    const char* pattern = c.kind >= 12 ? kBookmarkPattern : kRecordingPattern;
    EXPECT_EQ(PatternMatch(pattern, c.name.c_str()), c.matches ? 1 : 0);
    FILELIST_ITEM item;
    ASSERT_EQ(FileListMakeItem(c.kind, c.name.c_str(), &item), c.listed ? 1 : 0);
    // A refused name leaves no item worth reading, so the checks of the channel and the rebuilt
    // name are for listed ones.
    if (!c.listed) continue;
    EXPECT_EQ(item.channel, c.channel);
    char name[kFileListPathSize];
    // The item does not keep the name as text: it is built again from the item's fields and must
    // come out the same to the last character, or a later open or delete would miss the file.
    ASSERT_EQ(FileListMakeFileName(item, name), 1);
    EXPECT_EQ(name, c.name);
  }
  // The whole prefix is reported. Had it been cut to three letters, INFXYZ would have passed as
  // INF.
  EXPECT_TRUE(log_.Has("[FileList] prefix error:20230704_093015_INFXYZ_1.avi, prefix:INFXYZ\n"));
  EXPECT_TRUE(log_.Has("[FileList] extension error:20230704_093015_INF_1.AVI, extension:AVI\n"));
  EXPECT_TRUE(log_.Has("[FileList] channel error:20230704_093015_INF_3.avi, channel:3\n"));
}

TEST_F(FileListTest, APathBuiltAgainIsTheScannedFileInAnyTimeZone) {
  // 31 March 2024 02:30 does not exist in Berlin: summer time skips it.
  const std::vector<std::string> files = {"/mnt/mmc/INF/20240331_023000_INF_1.avi",
                                          "/mnt/mmc/INF/20241027_023000_INF_1.avi",
                                          "/mnt/mmc/PARK/20231231_235959_PRK_2.avi"};
  for (const std::string& f : files) Put(f);
  for (const char* zone : {"UTC", "Asia/Seoul", "Europe/Berlin"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    // The card is scanned again under each zone. The count stays at three, so a scan replaces the
    // entries of the one before instead of adding to them.
    PlaySDScanInit(0);
    ASSERT_EQ(MakePlayList(0, 1), 3);
    EXPECT_EQ(Paths(), (std::vector<std::string>{files[2], files[0], files[1]}));
    struct tm t;
    ASSERT_EQ(GetPlayListTM(2, &t), 1);
    // Entry 2 is the March file. In struct tm the year counts from 1900 and the month from 0, so
    // 124 and 2 stand for March 2024.
    EXPECT_EQ(std::vector<int>({t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min}),
              std::vector<int>({124, 2, 31, 2, 30}));
  }
}

TEST_F(FileListTest, BothOrdersKeepTheChannelsOfASecondRising) {
  // The files are made out of order, and two of them, one drive and one event recording, share
  // both the second 15 and channel 1.
  for (const char* f : {"/mnt/mmc/INF/20230704_093015_INF_2.avi", "/mnt/mmc/EVENT/20230704_093015_EVT_1.avi",
                        "/mnt/mmc/INF/20230704_093015_INF_1.avi", "/mnt/mmc/USER/20230704_093016_USR_1.avi",
                        "/mnt/mmc/PARK/20230704_093014_PRK_2.avi", "/mnt/mmc/INF/20230704_093017_INF_1.avi"}) {
    Put(f);
  }
  PlaySDScanInit(0);
  // (seconds past 09:30, channel) of each entry.
  auto order = [] {
    std::vector<std::pair<int, int>> out;
    for (int n = 1; n <= GetPlayListTotalNum(); ++n) {
      FILELIST_ITEM item;
      GetFileListSortItem(n, &item);
      struct tm t;
      FileListMakeTM(item, &t);
      out.emplace_back(t.tm_sec, item.channel);
    }
    return out;
  };
  using Order = std::vector<std::pair<int, int>>;
  ASSERT_EQ(MakePlayList(0, 1), 6);
  EXPECT_EQ(order(), (Order{{14, 2}, {15, 1}, {15, 1}, {15, 2}, {16, 1}, {17, 1}}));
  ASSERT_EQ(MakePlayList(0, 0), 6);
  // Newest first is not the plain reverse of the list above: the seconds fall from 17 to 14, but
  // within second 15 channel 1 still comes before channel 2.
  EXPECT_EQ(order(), (Order{{17, 1}, {16, 1}, {15, 1}, {15, 1}, {15, 2}, {14, 2}}));
  ASSERT_EQ(MakePlayList(1, 1), 3);
  EXPECT_EQ(order(), (Order{{15, 1}, {15, 2}, {17, 1}}));
  ASSERT_EQ(MakePlayList(1, 0), 3);
  EXPECT_EQ(order(), (Order{{17, 1}, {15, 1}, {15, 2}}));
  // The exchange of a full sort gives the same.
  ASSERT_EQ(FileListPlayListSort(1), 3);
  EXPECT_EQ(order(), (Order{{15, 1}, {15, 2}, {17, 1}}));
  EXPECT_EQ(MakePlayList(10, 0), 0);
  EXPECT_EQ(MakePlayList(15, 0), 0);
}

TEST_F(FileListTest, AFullListKeepsTheNewestAndCountsWhatItLeavesOut) {
  // Three files more than one type can hold. The fixed seed repeats the same shuffle on each run,
  // so the files are not created in order of time.
  std::vector<int> minutes(kFileListTypeMax + 3);
  for (size_t i = 0; i < minutes.size(); ++i) minutes[i] = static_cast<int>(i);
  std::shuffle(minutes.begin(), minutes.end(), std::mt19937(7));
  for (int m : minutes) {
    char name[64];
    // The minute number becomes a date with months of 28 days, which keeps every name valid.
    // Minute 1500 is day 1, hour 1, minute 0, giving 20230102_010000.
    std::snprintf(name, sizeof name, "/mnt/mmc/INF/2023%02d%02d_%02d%02d00_INF_1.avi", 1 + m / 1440 / 28,
                  1 + m / 1440 % 28, m / 60 % 24, m % 60);
    Put(name);
  }
  // Older than all the drive files, yet it must be listed: the limit holds for each type by
  // itself.
  Put("/mnt/mmc/PARK/20200101_000000_PRK_1.avi");
  PlaySDScanInit(0);
  EXPECT_EQ(GetFileListTotalNum(0), kFileListTypeMax);
  EXPECT_EQ(FileListDropped(0), 3);
  EXPECT_EQ(GetFileListTotalNum(2), 1) << "the other types still take files";
  char first[kFileListPathSize];
  ASSERT_EQ(GetListFileName(0, 1, first), 1);
  // Minutes 0, 1 and 2 are dropped, so the list begins with minute 3, at 00:03:00.
  EXPECT_STREQ(first, "20230101_000300_INF_1.avi") << "the three oldest are left out";
  EXPECT_TRUE(
      log_.Has("[FileList] FileListInsert. item is overflow:0, 3 older recordings of /mnt/mmc/INF not listed\n"))
      << log_.Text().substr(0, 2000);
}

TEST_F(FileListTest, TheScanSkipsHiddenNamesAndFoldersAndCountsReserveFiles) {
  Put("/mnt/mmc/INF/20230704_093015_INF_1.avi");
  Put("/mnt/mmc/INF/.20230704_093016_INF_1.avi");
  Put("/mnt/mmc/INF/.TFF_REC_RESERVEA0001.SYS");
  Put("/mnt/mmc/INF/20230704_093017_INF_1.avi/inside");  // a folder named like a recording
  Put("/mnt/mmc/USER/20230704_093018_USR_1.avi");
  Put("/mnt/mmc/JPEG/.TFF_REC_RESERVED0001.SYS");
  ASSERT_EQ(PlaySDScanInit(0), 1);
  ASSERT_EQ(MakePlayList(0, 1), 2);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/mnt/mmc/INF/20230704_093015_INF_1.avi",
                                               "/mnt/mmc/USER/20230704_093018_USR_1.avi"}));
  // The drive, park, manual and event folders, in that order; two are missing.
  const std::string t = log_.Text();
  // A name that is not found gives npos, the largest value. In a rising sequence it could only
  // stand at the end, so checking the last position proves that all four were logged.
  std::vector<size_t> at;
  for (const char* kind : {"DRIVE", "PARK", "MANUAL", "EVENT"}) {
    at.push_back(t.find(std::string("PLAY_FILE_LIST_") + kind));
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << t;
  EXPECT_TRUE(log_.Has("[FileList] folder  - /mnt/mmc/PARK is not exist.\n"));
  EXPECT_TRUE(log_.Has("[FileList] INF/20230704_093017_INF_1.avi subfolder skip\n"));

  // Counting differs from listing: the reserve file is added to the one plain recording, while the
  // hidden recording and the folder named like one are still left out.
  EXPECT_EQ(FolderRecFileScan(0, 1), 2) << "a recording and a reserve file";
  EXPECT_EQ(FolderRecFileScan(0, 10), 1);
  RECFILE_CNT counts;
  RecFileCount(&counts);
  EXPECT_EQ(std::vector<int>({counts.drive, counts.park, counts.manual, counts.event}), std::vector<int>({2, 0, 1, 0}));
  // Both scans refuse these kinds with the same line, hence two lines after the log is cleared.
  for (int kind : {5, 8, 9}) {
    log_.Clear();
    EXPECT_EQ(FolderScan(0, kind), 0);
    EXPECT_EQ(FolderRecFileScan(0, kind), 0);
    EXPECT_EQ(log_.Count("[FileList] type error - " + std::to_string(kind) + "\n"), 2u);
  }
  // A missing folder leaves the list; one that cannot be opened adds nothing.
  EXPECT_EQ(FolderScan(0, 3), 0);
  Put("/mnt/mmc/PEVENT");  // a file where the folder should be
  // The path exists, so this is not the missing-folder case that returned 0 above. The call
  // returns 1 although the open fails and no entry is added.
  EXPECT_EQ(FolderScan(0, 7), 1);
  EXPECT_TRUE(log_.Has("[FileList] folder open error - /mnt/mmc/PEVENT\n"));
  EXPECT_EQ(MakePlayList(0, 1), 2);
}

TEST_F(FileListTest, ADeleteTakesTheFileAndBothEntriesOrFailsAndKeepsThem) {
  for (const char* f : {"/mnt/mmc/INF/20230704_093015_INF_1.avi", "/mnt/mmc/INF/20230704_093016_INF_1.avi",
                        "/mnt/mmc/EVENT/20230704_093017_EVT_1.avi", "/mnt/mmc/INF/20230704_093018_INF_1.avi"}) {
    Put(f);
  }
  PlaySDScanInit(0);
  ASSERT_EQ(MakePlayList(0, 1), 4);
  // Entry 2 of the play list is the recording of second 16. It has to leave the drive list as
  // well, where second 18 then moves from place 3 to place 2.
  ASSERT_EQ(DeletePlayListFile(2), 1);
  EXPECT_FALSE(Exists("/mnt/mmc/INF/20230704_093016_INF_1.avi"));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/mnt/mmc/INF/20230704_093015_INF_1.avi",
                                               "/mnt/mmc/EVENT/20230704_093017_EVT_1.avi",
                                               "/mnt/mmc/INF/20230704_093018_INF_1.avi"}));
  char name[kFileListPathSize];
  ASSERT_EQ(GetFileListTotalNum(0), 2);
  GetListFileName(0, 2, name);
  EXPECT_STREQ(name, "20230704_093018_INF_1.avi");

  // A file the card will not remove stays listed; one already gone is taken out.
  fs::remove(board_->Path("/mnt/mmc/EVENT/20230704_093017_EVT_1.avi"));
  // A folder with something in it now stands where the recording was, so removing it fails with
  // error 39, and both lists must still hold the entry.
  Put("/mnt/mmc/EVENT/20230704_093017_EVT_1.avi/held");
  EXPECT_EQ(DeletePlayListFile(2), 0);
  EXPECT_EQ(GetPlayListTotalNum(), 3);
  EXPECT_EQ(GetFileListTotalNum(1), 1);
  EXPECT_TRUE(
      log_.Has("[FileList] /mnt/mmc/EVENT/20230704_093017_EVT_1.avi file delete error:39(Directory not empty)\n"))
      << log_.Text();
  // The file vanishes behind the list's back. The delete still succeeds, because what was asked
  // for, no file and no entry, is reached.
  fs::remove(board_->Path("/mnt/mmc/INF/20230704_093018_INF_1.avi"));
  EXPECT_EQ(DeletePlayListFile(3), 1);
  EXPECT_EQ(GetPlayListTotalNum(), 2);
  EXPECT_EQ(DeleteListFile(0, 1), 1);
  EXPECT_EQ(GetFileListTotalNum(0), 0);
  EXPECT_FALSE(Exists("/mnt/mmc/INF/20230704_093015_INF_1.avi"));

  // Numbers past the end or below 1 are refused with 0. The index is checked before the output is
  // touched, so the null pointer in the next call does no harm.
  EXPECT_EQ(DeletePlayListFile(5), 0);
  EXPECT_EQ(GetPlayListTM(0, nullptr), 0);
  EXPECT_TRUE(log_.Has("[FileList] GetFileListSortItemTM. index error:0/2\n"));
  EXPECT_EQ(GetListFileName(3, 1, name), 0);
  EXPECT_TRUE(log_.Has("[FileList] GetFileListItemFileName. type:3, index error:1/0\n"));
}

TEST_F(FileListTest, TheHelpersNoScreenCalls) {
  FILELIST_ITEM a{}, b{};
  a.type = b.type = 0;
  a.time = 100, b.time = 200;
  // A result of 1 means that the first item belongs after the second. In newest-first order time
  // 100 goes behind time 200; in oldest-first order it goes before, giving -1.
  EXPECT_EQ(FileListItemCompare(0, &a, &b), 1);
  EXPECT_EQ(FileListItemCompare(1, &a, &b), -1);
  b.time = 100, a.channel = 2, b.channel = 1;
  // With equal times the lower channel comes first even in newest-first order. The pair already in
  // place gives 0 here, not -1.
  EXPECT_EQ(FileListItemCompare(0, &a, &b), 1);
  EXPECT_EQ(FileListItemCompare(0, &b, &a), 0);
  FILELIST_ITEM mine;
  a.type = 2;
  ASSERT_EQ(ChangeItem2MyItem(&a, &mine), 1);
  // The item moves to type 8 and keeps its former type in myType. The name still needs that: PRK
  // below comes from the former type 2, and time 100 is 00:01:40 on the first day of 1970.
  EXPECT_EQ(std::make_pair(mine.type, mine.myType), std::make_pair(uint8_t{8}, uint8_t{2}));
  char name[kFileListPathSize];
  FileListMakeFileName(mine, name);
  EXPECT_STREQ(name, "19700101_000140_PRK_2.avi");
  struct tm t;
  char prefix[8], extension[8];
  int channel = 0;
  // Splitting a name and joining the parts again are tested as a pair: what the first call writes
  // is fed to the second.
  ASSERT_EQ(FileListScanAVIFilename("20230704_093015_EVT_2.avi", &t, prefix, &channel, extension), 1);
  EXPECT_EQ(std::string(prefix) + extension + std::to_string(channel), "EVTavi2");
  ASSERT_EQ(FileListGetAVIFilename(name, &t, prefix, channel, extension), 1);
  EXPECT_STREQ(name, "20230704_093015_EVT_2.avi");
  EXPECT_EQ(FileListGetFileName2TM("nothing", &t), 0);
}

}  // namespace
