// Card initialisation and the recorder's side of the file manager: the
// per-card configuration, the newest-recording report, cards that need
// formatting or are missing, recovery of unfinished files through the
// repair tool, name requests and removal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/sim_state.h"
#include "corvad_standin.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "log/bb_log.h"
#include "media_standin.h"
#include "record_context.h"
#include "sim_board.h"
#include "storage/record_storage.h"

using namespace correx_test;

namespace {

struct Storage : ::testing::Test {
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ResetCard(64ull << 20);
    standin::Reset();
    IPCMessageClear(IPC_QUEUE_CORVAD);
    corvad = std::make_unique<standin::Corvad>();
    auto lock = RecordContextLock();
    standin::FillTestInfo(&RecordCtx().info);
  }
  void TearDown() override {
    RECORD_VVR_FileMan_DeInit();
    // Cases may share one process: drop the second card and the repair tool
    // a case put on the board.
    std::vector<bb::board::sim::MountEntry> kept;
    for (const auto& m : bb::board::sim::LoadMounts(BoardRoot())) {
      if (m.target != "/mnt/mmc1") kept.push_back(m);
    }
    bb::board::sim::SaveMounts(BoardRoot(), kept);
    ::unlink(HostPath(kRecordRepairTool).c_str());
    corvad.reset();
    bb::LogSetSink(nullptr);
  }
  CORREX_INFO& Info() { return RecordCtx().info; }
  int SdInit(int* count) {
    struct tm clock {};
    return RECORD_VVR_SDInit(1, &clock, count);
  }
  // The newest-recording report that each first initialisation sends.
  WIRE_TM NewestReport() {
    standin::Report r;
    EXPECT_TRUE(corvad->WaitFor(IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE, 2000, &r));
    WIRE_TM w{};
    EXPECT_EQ(r.data.size(), sizeof w);
    std::memcpy(&w, r.data.data(), r.data.size() < sizeof w ? r.data.size() : sizeof w);
    return w;
  }
  void RepairTool(const char* script) {
    std::string path = HostPath(kRecordRepairTool);
    // The board links its program folder to the built programs: replace the
    // link, never write through it.
    ::unlink(path.c_str());
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\n%s\n", script);
    std::fclose(f);
    ::chmod(path.c_str(), 0755);
  }
  std::unique_ptr<standin::Corvad> corvad;
};

}  // namespace

TEST_F(Storage, EntriesFollowTheCardsSettings) {
  CORREX_INFO& i = Info();
  KSR_FILEMAN_ENTRY e[6];
  ASSERT_EQ(RecordBuildFileManEntries(i, 0, e), 5);
  int kinds[5] = {1, 2, 4, 8, 32};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(e[n].m_recMode, kinds[n]);
  EXPECT_STREQ(e[0].m_mainPath, "INF");
  EXPECT_EQ(e[0].m_ratio, 60);
  EXPECT_EQ(e[0].m_sizeAllocType, 1);
  EXPECT_EQ(e[0].m_fileSize, 1 << 20);
  EXPECT_EQ(e[0].m_fileNumPerFolder, 10);
  EXPECT_EQ(e[0].m_useRename, 1);
  EXPECT_EQ(e[0].recovery, &RECORD_VVR_FileMan_Recovery);
  EXPECT_EQ(e[3].m_sizeAllocType, 2);
  EXPECT_EQ(e[3].m_fileNum, 10);
  EXPECT_STREQ(e[4].m_mainPath, "JPEG");
  EXPECT_STREQ(e[4].m_prefix, "USR");
  EXPECT_EQ(e[4].m_minFreeSize, 5242880);
  EXPECT_EQ(e[4].m_fileNumPerFolder, 50);
  EXPECT_EQ(e[4].recovery, nullptr);

  // A size-based kind needs its enable and a share; the second card keeps
  // no fixed size for them and recovers nothing.
  i.sdRatio[0].ratioPark = 0;
  i.sdRatio[0].evtEnable = 0;
  EXPECT_EQ(RecordBuildFileManEntries(i, 0, e), 3);
  EXPECT_EQ(RecordBuildFileManEntries(i, 1, e), 0);
  i.sdRatio[1].ratioDrive = 100;
  i.sdRatio[1].infEnable = 1;
  ASSERT_EQ(RecordBuildFileManEntries(i, 1, e), 1);
  EXPECT_EQ(e[0].m_fileSize, 0);
  EXPECT_EQ(e[0].m_minFreeSize, 1 << 20);
  EXPECT_EQ(e[0].recovery, nullptr);
}

TEST_F(Storage, NewestRecordingIsReportedAndASecondInitDoesNothing) {
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.avi", 10);
  WriteFile("/mnt/mmc/EVENT/20230705_101112_EVT_1.avi", 10);
  int count = 0;
  ASSERT_EQ(SdInit(&count), 0);
  EXPECT_EQ(count, 2);
  WIRE_TM w = NewestReport();
  EXPECT_EQ(w.tm_year, 123);
  EXPECT_EQ(w.tm_mon, 6);
  EXPECT_EQ(w.tm_mday, 5);
  EXPECT_EQ(w.tm_hour, 10);
  EXPECT_EQ(w.tm_min, 11);
  EXPECT_EQ(w.tm_sec, 12);
  EXPECT_EQ(RECORD_VVR_FileMan_GetTotalFileNum(0), 2);
  EXPECT_EQ(RECORD_VVR_FileMan_GetTotalFileNum(2), 1);

  count = -1;
  ASSERT_EQ(SdInit(&count), 0);
  EXPECT_EQ(count, 2);  // the count still comes back
  EXPECT_EQ(corvad->Drain(200), std::vector<uint32_t>{});
}

TEST_F(Storage, EmptyCardReportsAZeroTime) {
  int count = -1;
  ASSERT_EQ(SdInit(&count), 0);
  EXPECT_EQ(count, 0);
  WIRE_TM w = NewestReport();
  WIRE_TM zero{};
  EXPECT_EQ(std::memcmp(&w, &zero, sizeof w), 0);
}

TEST_F(Storage, CardThatNeedsFormattingIsLookedAtAgainNextTime) {
  ResetCard(4ull << 20);  // the manual folder's ten files alone do not fit
  int count = 0;
  EXPECT_EQ(SdInit(&count), 1);
  NewestReport();
  EXPECT_EQ(RECORD_VVR_FileManGet(0), nullptr);
  EXPECT_EQ(SdInit(&count), 1);  // not "ready" the second time either
  ResetCard(64ull << 20);
  EXPECT_EQ(SdInit(&count), 0);
}

TEST_F(Storage, FirstCardKeepsItsRemovalNoticeWhenTheSecondNeedsFormatting) {
  // A second card is mounted, configured with more manual files than it can
  // hold.
  auto mounts = bb::board::sim::LoadMounts(BoardRoot());
  mounts.push_back({"/dev/mmcblk1p1", "/mnt/mmc1", "vfat", "rw"});
  ASSERT_EQ(bb::board::sim::SaveMounts(BoardRoot(), mounts), 0);
  Info().sdRatio[1].userEnable = 1;
  Info().sdRatio[1].numManual = 1000;
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.avi", 10);
  int count = 0;
  EXPECT_EQ(SdInit(&count), 2);
  NewestReport();
  ASSERT_NE(RECORD_VVR_FileManGet(0), nullptr);
  EXPECT_EQ(RECORD_VVR_FileManGet(1), nullptr);
  // The first card's deletions still drop their thumbnails.
  REMOVE_FILE_INFO rm{};
  rm.type = 1;
  rm.ch = 1;
  std::snprintf(rm.path, sizeof rm.path, "%s", "/mnt/mmc/INF/20230704_093015_INF_1.avi");
  EXPECT_EQ(RECORD_VVR_RecRemove(&rm), 0);
  EXPECT_EQ(standin::GetStats().thumbDeletes, 1);
}

TEST_F(Storage, NoCard) {
  UnmountCard();
  int count = 0;
  EXPECT_EQ(SdInit(&count), -1);
  NewestReport();
}

TEST_F(Storage, UnfinishedFilesAreRepairedAndRenamedOnlyOnSuccess) {
  // The tool is run without a shell with the file's device path; it accepts
  // channel 1 files and refuses the others.
  std::string log = HostPath("/tool.log");
  RepairTool(("echo \"$@\" >> " + log + "\ncase \"$1\" in *_1.tmp) exit 0;; *) exit 1;; esac").c_str());
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.tmp", 100);
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_2.tmp", 100);
  WriteFile("/mnt/mmc/EVENT/20230704_093020_EVT_1.tmp", 100);
  int count = 0;
  ASSERT_EQ(SdInit(&count), 0);
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_093015_INF_1.avi"));
  EXPECT_TRUE(Exists("/mnt/mmc/EVENT/20230704_093020_EVT_1.avi"));
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_093015_INF_2.tmp"));
  EXPECT_FALSE(Exists("/mnt/mmc/INF/20230704_093015_INF_2.avi"));
  EXPECT_EQ(count, 2);
  FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  EXPECT_EQ(std::string(line), "/mnt/mmc/INF/20230704_093015_INF_1.tmp\n");
}

TEST_F(Storage, ARepairedFileNeverReplacesAFinishedOne) {
  RepairTool("exit 0");
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.avi", 10);
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.tmp", 100);
  int count = 0;
  ASSERT_EQ(SdInit(&count), 0);
  // The finished recording stays as it was; the repaired one stays
  // unfinished under its own name and is not counted.
  struct stat st;
  ASSERT_EQ(::stat(HostPath("/mnt/mmc/INF/20230704_093015_INF_1.avi").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_093015_INF_1.tmp"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(RECORD_VVR_FileMan_GetTotalFileNum(1), 1);
}

TEST_F(Storage, RecoveryWithoutTheToolKeepsTheFile) {
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.tmp", 100);
  EXPECT_EQ(RECORD_VVR_FileMan_Recovery("/mnt/mmc/INF/20230704_093015_INF_1.tmp"), 1);
  EXPECT_TRUE(Exists("/mnt/mmc/INF/20230704_093015_INF_1.tmp"));
  // A hostile name is one argument, never a command.
  RepairTool("exit 0");
  std::string hostile = "/mnt/mmc/INF/x;touch " + HostPath("/owned") + ";.tmp";
  WriteFile(hostile, 1);
  EXPECT_EQ(RECORD_VVR_FileMan_Recovery(hostile.c_str()), 0);
  EXPECT_FALSE(Exists("/owned"));
}

TEST_F(Storage, NameRequestsByKind) {
  int count = 0;
  ASSERT_EQ(SdInit(&count), 0);
  KSR_FILEMAN* fm = RECORD_VVR_FileManGet(0);
  ASSERT_NE(fm, nullptr);
  struct Case {
    bool jpeg;
    int kind;
    const char* expectFolderPrefix;  // nullptr: no name
  } cases[] = {
      {false, 1, "/mnt/mmc/INF/"},  {false, 2, "/mnt/mmc/EVENT/"}, {false, 4, "/mnt/mmc/PARK/"},
      {false, 8, "/mnt/mmc/USER/"}, {false, 16, nullptr},           {false, 3, nullptr},
      {true, 8, "/mnt/mmc/JPEG/"},  {true, 4, nullptr},              {true, 1, nullptr},
  };
  for (const auto& c : cases) {
    char out[128];
    int rc = c.jpeg ? RECORD_VVR_JPGGetFileName(fm, 1, c.kind, out, sizeof out)
                    : RECORD_VVR_GetFileName(fm, 1, c.kind, out, sizeof out);
    SCOPED_TRACE(std::string(c.jpeg ? "jpeg " : "video ") + std::to_string(c.kind));
    if (c.expectFolderPrefix == nullptr) {
      EXPECT_NE(rc, 0);
      EXPECT_STREQ(out, "");
      continue;
    }
    ASSERT_EQ(rc, 0);
    std::string p(out);
    EXPECT_EQ(p.rfind(c.expectFolderPrefix, 0), 0u) << p;
    EXPECT_EQ(p.substr(p.size() - 4), c.jpeg ? ".jpg" : ".tmp");
  }
  // The event JPEG folder holds no file (its count is 0): refused, logged.
  std::vector<std::string> lines;
  bb::LogSetSink([&lines](const char* l, size_t n) { lines.emplace_back(l, n); });
  RECORD_VVR_FileMan_DeInit();
  Info().sdRatio[0].ejpegEnable = 1;
  ASSERT_EQ(SdInit(&count), 0);
  char out[128];
  EXPECT_EQ(RECORD_VVR_JPGGetFileName(RECORD_VVR_FileManGet(0), 1, 2, out, sizeof out), KSR_FILEMAN_NO_OVERWRITE);
  bb::LogSetSink(nullptr);
  bool stopped = false;
  for (const auto& l : lines) stopped = stopped || l.find("RecordStopOverwrite") != std::string::npos;
  EXPECT_TRUE(stopped);
}

TEST_F(Storage, RemovalTakesOnlyRecordingsOfTheCard) {
  WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.avi", 10);
  WriteFile("/mnt/mmc/JPEG/20230704_093015_USR_1.jpg", 10);
  WriteFile("/mnt/mmc/CONFIG/config.bin", 10);
  int count = 0;
  ASSERT_EQ(SdInit(&count), 0);
  REMOVE_FILE_INFO rm{};
  rm.type = 1;
  rm.ch = 1;
  std::snprintf(rm.path, sizeof rm.path, "%s", "/mnt/mmc/CONFIG/config.bin");
  EXPECT_NE(RECORD_VVR_RecRemove(&rm), 0);
  std::snprintf(rm.path, sizeof rm.path, "%s", "/mnt/mmc/INF/../CONFIG/config.bin");
  EXPECT_NE(RECORD_VVR_RecRemove(&rm), 0);
  EXPECT_TRUE(Exists("/mnt/mmc/CONFIG/config.bin"));
  std::snprintf(rm.path, sizeof rm.path, "%s", "/mnt/mmc/INF/20230704_093015_INF_1.avi");
  EXPECT_EQ(RECORD_VVR_RecRemove(&rm), 0);
  EXPECT_FALSE(Exists("/mnt/mmc/INF/20230704_093015_INF_1.avi"));
  rm.type = 32;
  std::snprintf(rm.path, sizeof rm.path, "%s", "/mnt/mmc/JPEG/20230704_093015_USR_1.jpg");
  EXPECT_EQ(RECORD_VVR_RecRemove(&rm), 0);
  EXPECT_FALSE(Exists("/mnt/mmc/JPEG/20230704_093015_USR_1.jpg"));
  EXPECT_EQ(standin::GetStats().thumbDeletes, 2);

  // A file still being written is never removed, by its own name or by the
  // name it will have when done.
  char open[128];
  ASSERT_EQ(RECORD_VVR_GetFileName(RECORD_VVR_FileManGet(0), 1, 1, open, sizeof open), 0);
  std::string done = std::string(open).substr(0, std::strlen(open) - 3) + "avi";
  rm.type = 1;
  for (const std::string& p : {done, std::string(open)}) {
    std::snprintf(rm.path, sizeof rm.path, "%s", p.c_str());
    EXPECT_NE(RECORD_VVR_RecRemove(&rm), 0) << p;
  }
  EXPECT_TRUE(Exists(open));
  EXPECT_EQ(standin::GetStats().thumbDeletes, 2);
}

TEST_F(Storage, SharesAndCountsOutsideTheirRangesAreBounded) {
  struct Case {
    int32_t given;
    int share, count;  // what the file manager gets
  } cases[] = {{50, 50, 50}, {100, 100, 100}, {101, 100, 101}, {INT32_MAX, 100, 9999}, {-1, 0, 0},
               {INT32_MIN, 0, 0}};
  for (const Case& c : cases) {
    CORREX_INFO& i = Info();
    i.sdRatio[0].ratioDrive = c.given;
    i.sdRatio[0].numManual = c.given;
    KSR_FILEMAN_ENTRY e[6];
    const int n = RecordBuildFileManEntries(i, 0, e);
    int share = 0, count = -1;  // kinds 1 drive, 8 manual
    for (int k = 0; k < n; ++k) {
      if (e[k].m_recMode == 1) share = e[k].m_ratio;
      if (e[k].m_recMode == 8) count = static_cast<int>(e[k].m_fileNum);
    }
    EXPECT_EQ(share, c.share) << c.given;
    EXPECT_EQ(count, c.count) << c.given;
  }
}

TEST_F(Storage, StorageTableFromTheRecord) {
  CORREX_INFO& i = Info();
  i.fileDuration[2] = 5000;
  i.timelapse.timelapseParkDuration = 7;
  RECORD_VVR_STORAGE t;
  RecordBuildStorageTable(i, 4, &t);
  EXPECT_EQ(t.margin, 10000);
  EXPECT_EQ(t.startKind, 4);
  EXPECT_EQ(t.syncFlush, 1);
  EXPECT_STREQ(t.file[0].folderName, "INF");
  EXPECT_EQ(t.file[0].duration, 60000);
  EXPECT_EQ(t.file[0].fileNum, 9999);
  EXPECT_EQ(t.file[1].preDuration, 5000);
  EXPECT_EQ(t.file[2].timelapseDuration, 7);
  EXPECT_EQ(t.file[3].ratio, 10);  // the manual count
  EXPECT_EQ(t.file[4].enable, 0);  // event JPEG
  EXPECT_EQ(t.file[5].enable, 1);  // user JPEG
  EXPECT_STREQ(t.file[5].prefix, "JPG");
  EXPECT_STREQ(t.file[5].mountPath, "/mnt/mmc");
}

TEST_F(Storage, FileLengthsAreMillisecondsAndAnUnbelievableOneTakesTheDefault) {
  // The drive length defaults to a minute, the pre-event seconds to none.
  struct Case {
    int32_t ms;
    int drive, pre;
  } cases[] = {{0, 60000, 0},         {1000, 1000, 1000},     {3600000, 3600000, 3600000},
               {3600001, 60000, 0},   {60000000, 60000, 0},   {-1, 60000, 0},
               {INT32_MAX, 60000, 0}};
  for (const Case& c : cases) {
    CORREX_INFO& i = Info();
    i.fileDuration[0] = c.ms;
    i.fileDuration[2] = c.ms;
    RECORD_VVR_STORAGE t;
    RecordBuildStorageTable(i, 1, &t);
    EXPECT_EQ(t.file[0].duration, c.drive) << c.ms;
    EXPECT_EQ(t.file[1].preDuration, c.pre) << c.ms;
  }
}
