// The recording file manager on a small simulated card: shares, overwrite
// of the oldest file of a kind, protection of the other kinds, the done
// function, recovery at card start and the file lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <ftw.h>
#include <string>
#include <vector>

#include "fileman/fileman.h"
#include "fileman/fileman_space.h"
#include "sim/sim_board.h"
#include "sim_board.h"
#include "storage/record_names.h"

using namespace correx_test;

namespace {

constexpr int64_t MB = 1 << 20;

KSR_FILEMAN_ENTRY Entry(int kind, const char* folder, const char* prefix, int alloc, int ratio,
                        int64_t size, int64_t count = 0) {
  KSR_FILEMAN_ENTRY e;
  std::memset(&e, 0, sizeof e);
  e.m_recMode = kind;
  std::snprintf(e.m_mainPath, sizeof e.m_mainPath, "%s", folder);
  std::snprintf(e.m_prefix, sizeof e.m_prefix, "%s", prefix);
  e.m_sizeAllocType = alloc;
  e.m_ratio = ratio;
  e.m_fileSize = size;
  e.m_minFreeSize = size;
  e.m_fileNum = count;
  e.m_fileNumPerFolder = 10;
  e.m_param1 = 17;
  e.m_param2 = 4;
  e.filePattern = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{3}+_[1-9]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
  e.reservePattern =
      "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}+_[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[A-Z0-9]{1}[0-9]{4}\\.[S]{1}[Y]{1}[S]{1}$";
  return e;
}

std::vector<std::string> g_removed;
void Removed(const char* path, void*) { g_removed.push_back(path); }

std::vector<std::string> g_recovered;
int Recover(const char* path) {
  g_recovered.push_back(path);
  std::string p(path);
  if (p.find("_2.tmp") != std::string::npos) return 1;  // this one cannot be repaired
  std::string to = p.substr(0, p.size() - 3) + "avi";
  return std::rename(HostPath(p).c_str(), HostPath(to).c_str());
}

struct Card {
  KSR_FILEMAN* fm = nullptr;
  explicit Card(std::vector<KSR_FILEMAN_ENTRY> entries) {
    g_removed.clear();
    g_recovered.clear();
    fm = KSR_FileMan_Init("/mnt/mmc", entries.data(), static_cast<int>(entries.size()), 0, nullptr);
    if (fm) KSR_FileMan_SetRecFileRemovedCB(fm, Removed, nullptr);
  }
  ~Card() { KSR_FileMan_DeInit(fm); }

  // One recording of kind written whole: named, filled, done.
  std::string Record(int kind, const char* prefix, int64_t bytes, int channel = 1) {
    char path[128];
    int rc = KSR_FileMan_GetFileName(fm, kind, channel, prefix, "tmp", &start, RECORD_VVR_FileMan_MakeFileName,
                                     path, sizeof path);
    // The next recording starts a minute later.
    start.tm_min += 1;
    mktime(&start);
    if (rc != 0) return "rc" + std::to_string(rc);
    WriteFile(path, static_cast<uint64_t>(bytes));
    if (KSR_FileMan_RecDone(fm, kind, path, "avi", channel, 0) != 0) return "done failed";
    std::string p(path);
    return p.substr(0, p.size() - 3) + "avi";
  }
  struct tm start = [] {
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_year = 123;
    t.tm_mon = 6;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_isdst = -1;
    return t;
  }();
};

std::vector<std::string> Names(KSR_FILEMAN_FOLDER* folder) {
  std::vector<std::string> out;
  int cursor = 0;
  char name[64];
  while (KSR_FileMan_GetRecFileNameAll(folder, &cursor, name, sizeof name) == 1) out.push_back(name);
  EXPECT_EQ(cursor, 0);
  return out;
}

std::vector<KSR_FILEMAN_ENTRY> DefaultEntries() {
  return {Entry(1, "INF", "INF", KSR_FILEMAN_ALLOC_SIZE, 60, 2 * MB),
          Entry(2, "EVENT", "EVT", KSR_FILEMAN_ALLOC_SIZE, 20, 2 * MB),
          Entry(4, "PARK", "PRK", KSR_FILEMAN_ALLOC_SIZE, 20, 2 * MB),
          Entry(8, "USER", "USR", KSR_FILEMAN_ALLOC_COUNT, 0, 1 * MB, 3)};
}

}  // namespace

TEST(FileMan, DriveFilesRotateOldestFirstWithinTheirShare) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  // Events and a manual recording already on the card.
  for (int i = 0; i < 3; ++i) WriteFile("/mnt/mmc/EVENT/20230101_00000" + std::to_string(i) + "_EVT_1.avi", 2 * MB);
  WriteFile("/mnt/mmc/USER/20230101_000000_USR_1.avi", 1 * MB);
  Card card(DefaultEntries());
  ASSERT_NE(card.fm, nullptr);
  EXPECT_EQ(KSR_FileMan_IsNeedFormat(card.fm), 0);

  std::vector<std::string> made;
  for (int i = 0; i < 30; ++i) {
    std::string p = card.Record(1, "INF", 2 * MB);
    ASSERT_EQ(p.rfind("/mnt/mmc/INF/", 0), 0u) << p;
    made.push_back(p);
  }
  // 40 MB less 3 MB for the counted folder, 60 % of it: eleven 2-MB files.
  int kept = KSR_FileMan_GetTotalFileNum(card.fm, 1);
  EXPECT_EQ(kept, 11);
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(Exists(made[i]), i >= made.size() - static_cast<size_t>(kept)) << made[i];
  }
  // Deleted oldest first, and only drive files.
  ASSERT_EQ(g_removed.size(), made.size() - static_cast<size_t>(kept));
  for (size_t i = 0; i < g_removed.size(); ++i) EXPECT_EQ(g_removed[i], made[i]);
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 2), 3);
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 8), 1);

  char latest[128];
  ASSERT_EQ(KSR_FileMan_GetLatestFilePath(card.fm, latest, sizeof latest), 0);
  EXPECT_EQ(latest, made.back());
}

TEST(FileMan, ProtectedRecordingsSurviveAFullCard) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  std::vector<std::string> events, manual;
  for (int i = 0; i < 3; ++i) {
    events.push_back("/mnt/mmc/EVENT/20230101_00000" + std::to_string(i) + "_EVT_1.avi");
    WriteFile(events.back(), 2 * MB);
  }
  manual.push_back("/mnt/mmc/USER/20230101_000000_USR_1.avi");
  WriteFile(manual.back(), 1 * MB);
  // Something else fills the card until drive recordings no longer fit.
  WriteFile("/mnt/mmc/CONFIG/other.bin", 27 * MB);
  Card card(DefaultEntries());
  ASSERT_NE(card.fm, nullptr);

  std::string first = card.Record(1, "INF", 2 * MB);
  std::string second = card.Record(1, "INF", 2 * MB);
  ASSERT_EQ(second.rfind("/mnt/mmc/INF/", 0), 0u) << second;
  // 40 - 27 - 7 = 6 MB: three drive files fit, then each new one overwrites
  // the oldest drive file, never an event or the manual recording.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(card.Record(1, "INF", 2 * MB).rfind("/mnt/", 0), 0u);
  EXPECT_FALSE(Exists(first));
  for (const auto& e : events) EXPECT_TRUE(Exists(e)) << e;
  for (const auto& m : manual) EXPECT_TRUE(Exists(m)) << m;
  for (const auto& r : g_removed) EXPECT_EQ(r.rfind("/mnt/mmc/INF/", 0), 0u) << r;

  // With no drive file left to overwrite, the request is refused.
  WriteFile("/mnt/mmc/CONFIG/more.bin", 6 * MB);
  std::string refused;
  for (int i = 0; i < 5 && refused.empty(); ++i) {
    std::string p = card.Record(1, "INF", 2 * MB);
    if (p.rfind("rc", 0) == 0) refused = p;
  }
  EXPECT_EQ(refused, "rc-3");
  for (const auto& e : events) EXPECT_TRUE(Exists(e)) << e;
}

TEST(FileMan, ARequestThatCannotSucceedDeletesNothing) {
  ::setenv("TZ", "UTC", 1);
  // 40 MB card, three 1-MB events and 34 MB of other data: about 2.8 MB free.
  struct Case {
    int64_t eventSize;
    int expectRc;
    size_t expectRemoved;
  } cases[] = {
      {8 * MB, KSR_FILEMAN_NO_OVERWRITE, 0},  // free plus all three events is short of 8 MB
      {5 * MB, KSR_FILEMAN_OK, 3},            // all three have to go, and then it fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eventSize);
    ResetCard(40 * MB);
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
      events.push_back("/mnt/mmc/EVENT/20230101_00000" + std::to_string(i) + "_EVT_1.avi");
      WriteFile(events.back(), 1 * MB);
    }
    WriteFile("/mnt/mmc/CONFIG/other.bin", 34 * MB);
    auto entries = DefaultEntries();
    entries[1].m_fileSize = entries[1].m_minFreeSize = c.eventSize;
    Card card(entries);
    ASSERT_NE(card.fm, nullptr);
    char path[128];
    EXPECT_EQ(KSR_FileMan_GetFileName(card.fm, 2, 1, "EVT", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName, path,
                                      sizeof path),
              c.expectRc);
    EXPECT_EQ(g_removed.size(), c.expectRemoved);
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(Exists(events[i]), i >= c.expectRemoved) << events[i];
  }

  // A counted folder whose open files already take its whole count keeps
  // its closed file: deleting it would not make a place.
  ResetCard(40 * MB);
  auto entries = DefaultEntries();
  entries[3].m_fileNum = 1;
  Card card(entries);
  ASSERT_NE(card.fm, nullptr);
  char open[128], refused[128];
  ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 8, 1, "USR", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName, open,
                                    sizeof open), 0);
  // A file written without the name service is taken into the folder.
  const std::string taken = "/mnt/mmc/USER/20230101_000000_USR_2.avi";
  WriteFile(taken, 1 * MB);
  ASSERT_EQ(KSR_FileMan_RecDone(card.fm, 8, taken.c_str(), "avi", 2, 0), 0);
  EXPECT_EQ(KSR_FileMan_GetFileName(card.fm, 8, 1, "USR", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                    refused, sizeof refused),
            KSR_FILEMAN_NO_OVERWRITE);
  EXPECT_TRUE(Exists(taken));
  EXPECT_EQ(g_removed, std::vector<std::string>{});
}

TEST(FileMan, FilesBeingWrittenKeepTheirRoomFromLaterRequests) {
  ::setenv("TZ", "UTC", 1);
  // Two channels ask for a drive file back to back while about 2.8 MB is
  // free: the first file still grows by 2 MB, so the second request has to
  // overwrite a drive file or be refused.
  struct Case {
    int driveFiles;  // closed 2-MB drive files on the card
    int64_t other;   // other data on the card
    int expectRc;
    size_t expectRemoved;
  } cases[] = {
      {2, 33 * MB, KSR_FILEMAN_OK, 1},
      {0, 37 * MB, KSR_FILEMAN_NO_OVERWRITE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driveFiles);
    ResetCard(40 * MB);
    std::vector<std::string> drive;
    for (int i = 0; i < c.driveFiles; ++i) {
      drive.push_back("/mnt/mmc/INF/20230101_00000" + std::to_string(i) + "_INF_1.avi");
      WriteFile(drive.back(), 2 * MB);
    }
    WriteFile("/mnt/mmc/CONFIG/other.bin", static_cast<uint64_t>(c.other));
    Card card(DefaultEntries());
    ASSERT_NE(card.fm, nullptr);
    char first[128], second[128];
    ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 1, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                      first, sizeof first), 0);
    EXPECT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 2, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                      second, sizeof second),
              c.expectRc);
    EXPECT_EQ(g_removed.size(), c.expectRemoved);
    if (c.expectRemoved > 0 && !g_removed.empty()) {
      EXPECT_EQ(g_removed[0], drive[0]);
    }
    // What is free holds every file handed out once it is whole.
    bb::fileman::CardSpace space;
    ASSERT_TRUE(bb::fileman::QueryCardSpace("/mnt/mmc", &space));
    const uint64_t handedOut = c.expectRc == KSR_FILEMAN_OK ? 2 : 1;
    EXPECT_GE(space.free, handedOut * 2 * MB);
  }
}

TEST(FileMan, AFullKindOverwritesOnlyItsOwnOldest) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  Card card(DefaultEntries());
  ASSERT_NE(card.fm, nullptr);
  std::string drive = card.Record(1, "INF", 2 * MB);
  // 20 % of 37 MB holds three 2-MB events; the fourth overwrites the first.
  std::vector<std::string> events;
  for (int i = 0; i < 4; ++i) events.push_back(card.Record(2, "EVT", 2 * MB));
  EXPECT_FALSE(Exists(events[0]));
  EXPECT_TRUE(Exists(events[1]) && Exists(events[2]) && Exists(events[3]));
  EXPECT_TRUE(Exists(drive));
  EXPECT_EQ(g_removed, std::vector<std::string>{events[0]});

  // Counted folder: three manual recordings kept, the fourth replaces the
  // oldest; a folder with no count takes nothing.
  std::vector<std::string> manual;
  for (int i = 0; i < 4; ++i) manual.push_back(card.Record(8, "USR", 1 * MB));
  EXPECT_FALSE(Exists(manual[0]));
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 8), 3);
  EXPECT_EQ(card.Record(16, "EVT", 1 * MB), "rc-2");
}

TEST(FileMan, NameServiceHoldsNamesAndDoneRenamesOrRemoves) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  Card card(DefaultEntries());
  ASSERT_NE(card.fm, nullptr);
  char a[128], b[128];
  // Two files of one channel started in the same second.
  ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 1, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName, a,
                                    sizeof a), 0);
  ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 1, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName, b,
                                    sizeof b), 0);
  // Both names are made before either file is done.
  EXPECT_STREQ(a, "/mnt/mmc/INF/20230704_090000_INF_1.tmp");
  EXPECT_STREQ(b, "/mnt/mmc/INF/20230704_090001_INF_1.tmp");
  EXPECT_TRUE(Exists(a) && Exists(b));
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 1), 0);  // open files are not recordings yet

  EXPECT_EQ(KSR_FileMan_RecDone(card.fm, 1, a, "avi", 1, 0), 0);
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_090000_INF_1.avi"));
  EXPECT_FALSE(Exists(a));
  // A removal names exactly its file: the final name of a file still being
  // written is not that file.
  std::string bFinal = std::string(b).substr(0, std::strlen(b) - 3) + "avi";
  EXPECT_EQ(KSR_FileMan_RecDone(card.fm, 1, bFinal.c_str(), "avi", 1, 1), -1);
  EXPECT_EQ(KSR_FileMan_DeleteFile("/mnt/mmc/INF", bFinal.c_str() + std::strlen("/mnt/mmc/INF/"), 0), -1);
  EXPECT_TRUE(Exists(b));
  EXPECT_EQ(g_removed, std::vector<std::string>{});
  EXPECT_EQ(KSR_FileMan_RecDone(card.fm, 1, b, "avi", 1, 1), 0);  // a bad file is removed
  EXPECT_FALSE(Exists(b));
  EXPECT_EQ(g_removed, std::vector<std::string>{b});

  // Only files of the manager's folders are touched.
  WriteFile("/mnt/mmc/CONFIG/keep.txt", 10);
  EXPECT_EQ(KSR_FileMan_RecDone(card.fm, 1, "/mnt/mmc/INF/../CONFIG/keep.txt", "avi", 1, 1), -1);
  EXPECT_EQ(KSR_FileMan_RecDone(card.fm, 1, "/mnt/mmc/CONFIG/keep.txt", "avi", 1, 1), -1);
  EXPECT_EQ(KSR_FileMan_DeleteFile("/mnt/mmc/CONFIG", "keep.txt", 0), -1);
  EXPECT_EQ(KSR_FileMan_DeleteFile("/mnt/mmc/INF", "../CONFIG/keep.txt", 0), -1);
  EXPECT_TRUE(Exists("/mnt/mmc/CONFIG/keep.txt"));

  EXPECT_EQ(KSR_FileMan_DeleteFile("/mnt/mmc/INF/", "20230704_090000_INF_1.avi", 0), 0);
  EXPECT_FALSE(Exists("/mnt/mmc/INF/20230704_090000_INF_1.avi"));
  EXPECT_EQ(g_removed.back(), "/mnt/mmc/INF/20230704_090000_INF_1.avi");
}

// A file the recorder could not finish is closed as it stands: it keeps its
// temporary name, stops holding room for its growth, is listed nowhere and
// goes to the repair at the next card start.
TEST(FileMan, AnUnfinishedFileIsClosedAndKeptForRepair) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  WriteFile("/mnt/mmc/CONFIG/other.bin", 37 * MB);  // about 2.8 MB free
  auto entries = DefaultEntries();
  for (auto& e : entries) e.recovery = Recover;
  char first[128], second[128];
  {
    Card card(entries);
    ASSERT_NE(card.fm, nullptr);
    ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 1, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                      first, sizeof first), 0);
    WriteFile(first, MB / 2);
    // While it is open its growth to a whole file leaves no room.
    ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 2, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                      second, sizeof second),
              KSR_FILEMAN_NO_OVERWRITE);
    ASSERT_EQ(KSR_FileMan_RecDone(card.fm, 1, first, "avi", 1, KSR_FILEMAN_DONE_UNFINISHED), 0);
    const std::string p(first);
    EXPECT_TRUE(Exists(p));
    EXPECT_FALSE(Exists(p.substr(0, p.size() - 3) + "avi"));
    EXPECT_EQ(g_removed, std::vector<std::string>{});
    EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 1), 0);
    char latest[128];
    EXPECT_EQ(KSR_FileMan_GetLatestFilePath(card.fm, latest, sizeof latest), -1);
    // Its room is given back: the next file fits without an overwrite.
    EXPECT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 2, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                      second, sizeof second), 0);
    EXPECT_EQ(g_removed, std::vector<std::string>{});
  }
  Card card(entries);
  ASSERT_NE(card.fm, nullptr);
  EXPECT_NE(std::find(g_recovered.begin(), g_recovered.end(), std::string(first)), g_recovered.end());
  const std::string p(first);
  EXPECT_TRUE(Exists(p.substr(0, p.size() - 3) + "avi"));
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 1), 1);
}

TEST(FileMan, CardStartRecoversUnfinishedFilesAndListsRecordings) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  WriteFile("/mnt/mmc/INF/20230704_090000_INF_1.avi", 100);
  WriteFile("/mnt/mmc/INF/20230704_090100_INF_1.tmp", 100);  // repaired
  WriteFile("/mnt/mmc/INF/20230704_090100_INF_2.tmp", 100);  // cannot be repaired
  WriteFile("/mnt/mmc/INF/.TFF_REC_RESERVE00001.SYS", 100);
  WriteFile("/mnt/mmc/INF/holiday.avi", 100);
  WriteFile("/mnt/mmc/INF/20230704_090200_INF_1.avi.part", 100);
  auto entries = DefaultEntries();
  for (auto& e : entries) e.recovery = Recover;
  Card card(entries);
  ASSERT_NE(card.fm, nullptr);

  std::vector<std::string> expectRecovered = {"/mnt/mmc/INF/20230704_090100_INF_1.tmp",
                                              "/mnt/mmc/INF/20230704_090100_INF_2.tmp"};
  EXPECT_EQ(g_recovered, expectRecovered);
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_090100_INF_1.avi"));
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_090100_INF_2.tmp"));

  KSR_FILEMAN_FOLDER* inf = KSR_FileMan_GetHandleMain(0, 1);
  ASSERT_NE(inf, nullptr);
  EXPECT_STREQ(KSR_FileMan_GetPath(inf), "/mnt/mmc/INF");
  EXPECT_EQ(Names(inf), (std::vector<std::string>{"20230704_090100_INF_1.avi", "20230704_090000_INF_1.avi"}));
  EXPECT_EQ(KSR_FileMan_GetHandleNum(), 1);
  EXPECT_EQ(KSR_FileMan_GetHandleMain(0, 32), nullptr);
  EXPECT_EQ(KSR_FileMan_GetHandleMain(1, 1), nullptr);

  char latest[128];
  ASSERT_EQ(KSR_FileMan_GetLatestFilePath(card.fm, latest, sizeof latest), 0);
  EXPECT_STREQ(latest, "/mnt/mmc/INF/20230704_090100_INF_1.avi");
  char tiny[8];
  EXPECT_EQ(KSR_FileMan_GetLatestFilePath(card.fm, tiny, sizeof tiny), -1);
}

TEST(FileMan, ARepairEndingOnAListedNameListsItOnce) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  // The repair (Recover here) renames over the finished file of that name.
  WriteFile("/mnt/mmc/EVENT/20230704_090000_EVT_1.avi", 100);
  WriteFile("/mnt/mmc/EVENT/20230704_090000_EVT_1.tmp", 200);
  auto entries = DefaultEntries();
  for (auto& e : entries) e.recovery = Recover;
  Card card(entries);
  ASSERT_NE(card.fm, nullptr);
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 2), 1);
  EXPECT_EQ(Names(KSR_FileMan_GetHandleMain(0, 2)), std::vector<std::string>{"20230704_090000_EVT_1.avi"});
  // Deleting it leaves nothing listed.
  EXPECT_EQ(KSR_FileMan_DeleteFile("/mnt/mmc/EVENT", "20230704_090000_EVT_1.avi", 0), 0);
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 2), 0);
}

TEST(FileMan, CardStateAtStart) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  {
    Card card(DefaultEntries());
    ASSERT_NE(card.fm, nullptr);
    char latest[128];
    EXPECT_EQ(KSR_FileMan_GetLatestFilePath(card.fm, latest, sizeof latest), -1);
    EXPECT_STREQ(latest, "");
    for (const char* f : {"INF", "EVENT", "PARK", "USER"}) EXPECT_TRUE(Exists(std::string("/mnt/mmc/") + f));
  }
  // A card whose drive share cannot hold one file needs formatting.
  ResetCard(3 * MB);
  {
    Card card(DefaultEntries());
    ASSERT_NE(card.fm, nullptr);
    EXPECT_EQ(KSR_FileMan_IsNeedFormat(card.fm), 1);
  }
  // No card, a bad folder name.
  {
    auto entries = DefaultEntries();
    EXPECT_EQ(KSR_FileMan_Init("/mnt/mmc1", entries.data(), 4, 0, nullptr), nullptr);
    ResetCard(40 * MB);
    std::snprintf(entries[0].m_mainPath, sizeof entries[0].m_mainPath, "..");
    EXPECT_EQ(KSR_FileMan_Init("/mnt/mmc", entries.data(), 4, 0, nullptr), nullptr);
  }
}

TEST(FileMan, AFolderFormattedAwayIsMadeAgain) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  WriteFile("/mnt/mmc/INF/20230704_090000_INF_1.avi", 100);
  Card card(DefaultEntries());
  ASSERT_NE(card.fm, nullptr);
  ASSERT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 1), 1);
  // The card is emptied while the manager runs.
  ::nftw(HostPath("/mnt/mmc/INF").c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
         8, FTW_DEPTH | FTW_PHYS);
  std::string p = card.Record(1, "INF", 10);
  EXPECT_EQ(p.rfind("/mnt/mmc/INF/", 0), 0u) << p;
  EXPECT_TRUE(Exists(p));
  EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 1), 1);
  EXPECT_EQ(g_removed, std::vector<std::string>{});
}

// Another writer filling the card takes whatever a deletion frees (the
// board keeps reporting the same small room): the manager deletes only
// what one look at the card said would make the room, then reports the
// card full and deletes nothing more; with the room not there at all, it
// deletes nothing.
TEST(FileMan, ACardFilledByOtherFilesKeepsItsRecordings) {
  ::setenv("TZ", "UTC", 1);
  struct Case {
    const char* what;
    int64_t freeMB;         // the room the board reports, whatever is deleted
    int64_t other;          // other data on the card
    size_t firstDeleted;    // by the first request
  } cases[] = {
      {"filled for good", -1, 30 * MB, 0},
      {"filled as it frees", 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetCard(40 * MB);
    std::vector<std::string> drive;
    for (int i = 0; i < 8; ++i) {
      drive.push_back("/mnt/mmc/INF/20230101_00000" + std::to_string(i) + "_INF_1.avi");
      WriteFile(drive.back(), 1 * MB);
    }
    if (c.other > 0) WriteFile("/mnt/mmc/CONFIG/other.bin", static_cast<uint64_t>(c.other));
    bb::sim::CardSetup setup;
    setup.sizeMB = 40;
    setup.freeMB = c.freeMB;
    ASSERT_EQ(bb::sim::Board(BoardRoot()).InsertCard(setup), 0);
    auto entries = DefaultEntries();
    entries[0].m_fileSize = entries[0].m_minFreeSize = 2 * MB;
    // 40 MB less 30 MB and the drive files leaves under 2 MB, and all eight
    // drive files would not make 2 MB free in the first case.
    if (c.other > 0) entries[0].m_fileSize = entries[0].m_minFreeSize = 12 * MB;
    Card card(entries);
    ASSERT_NE(card.fm, nullptr);
    char path[128];
    EXPECT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 1, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName, path,
                                      sizeof path),
              KSR_FILEMAN_NO_OVERWRITE);
    EXPECT_EQ(g_removed.size(), c.firstDeleted);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(KSR_FileMan_GetFileName(card.fm, 1, 1, "INF", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName,
                                        path, sizeof path),
                KSR_FILEMAN_NO_OVERWRITE);
    }
    EXPECT_EQ(g_removed.size(), c.firstDeleted);
    for (size_t i = c.firstDeleted; i < drive.size(); ++i) EXPECT_TRUE(Exists(drive[i])) << drive[i];
    EXPECT_EQ(KSR_FileMan_GetTotalFileNum(card.fm, 1), static_cast<int>(drive.size() - c.firstDeleted));
  }
}

// The newest-first walk of a folder follows what the folder holds at each
// step, also when recordings come and go between two steps.
TEST(FileMan, AListWalkFollowsChangesBetweenSteps) {
  ::setenv("TZ", "UTC", 1);
  ResetCard(40 * MB);
  for (int i = 0; i < 6; ++i) WriteFile("/mnt/mmc/EVENT/20230101_00000" + std::to_string(i) + "_EVT_1.avi", 100);
  Card card(DefaultEntries());
  ASSERT_NE(card.fm, nullptr);
  KSR_FILEMAN_FOLDER* events = KSR_FileMan_GetHandleMain(0, 2);
  int cursor = 0;
  char name[64];
  auto step = [&] { return KSR_FileMan_GetRecFileNameAll(events, &cursor, name, sizeof name) == 1 ? name : ""; };
  EXPECT_STREQ(step(), "20230101_000005_EVT_1.avi");
  EXPECT_STREQ(step(), "20230101_000004_EVT_1.avi");
  // The cursor counts the names handed out: with one of them gone, the
  // third step gives what now stands third.
  ASSERT_EQ(KSR_FileMan_DeleteFile("/mnt/mmc/EVENT", "20230101_000005_EVT_1.avi", 0), 0);
  EXPECT_STREQ(step(), "20230101_000002_EVT_1.avi");
  EXPECT_STREQ(step(), "20230101_000001_EVT_1.avi");
  // An open file is not listed; walking on is not disturbed by it.
  char open[128];
  ASSERT_EQ(KSR_FileMan_GetFileName(card.fm, 2, 1, "EVT", "tmp", &card.start, RECORD_VVR_FileMan_MakeFileName, open,
                                    sizeof open), 0);
  EXPECT_STREQ(step(), "20230101_000000_EVT_1.avi");
  EXPECT_STREQ(step(), "");
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(Names(events), (std::vector<std::string>{"20230101_000004_EVT_1.avi", "20230101_000003_EVT_1.avi",
                                                     "20230101_000002_EVT_1.avi", "20230101_000001_EVT_1.avi",
                                                     "20230101_000000_EVT_1.avi"}));
}
