// The drive and GPS history databases: written in batches, and readable by
// the sqlite3 command as the phone app's download is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "board/board.h"
#include "board/board_testing.h"
#include "history/history.h"
#include "sim/temp_board.h"
#include "test_root.h"
#include "timer/timer_testing.h"

namespace {

using corvad_test::Root;

const HISTORY_CONFIG kStart = {1, 4, 180, {0, 0}};

// Runs the sqlite3 command on a database file; returns what it prints.
std::string Sql(const std::string& db, const std::string& query) {
  std::string cmd = "sqlite3 -batch '" + db + "' \"" + query + "\" 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

std::string DriveDb() { return Root() + HISTORY_DRIVE_DB; }
std::string GpsDb() { return Root() + HISTORY_GPS_DB; }

// Moves the board's wall clock; the manual clock moves the monotonic one.
void WallForward(int seconds) { bb::board::SetWallClockUs(bb::board::WallClockUs() + int64_t{seconds} * 1000000); }

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    history_terminate();  // what an earlier case left goes to its own card
    corvad_test::ResetRoot();
    // The card is mounted: the board's mount table shows it.
    corvad_test::WriteFile(Root() + "/proc/mounts", "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n");
  }
  bb::timer::testing::ManualClock clock_;

  // One second of corvad's life: the two samples, then the clocks move on.
  void Second(int drive, int gEvent, int mEvent, bool fix = true) {
    history_set_drive(drive, gEvent, mEvent);
    history_set_gps(37.5f, 127.25f, drive, fix ? 1 : 0, 40, 1, 1);
    WallForward(1);
    clock_.Advance(1000);
  }
};

TEST_F(HistoryTest, SamplesReachTheCardOnceAMinuteInOneWrite) {
  ASSERT_EQ(history_init(&kStart), 0);
  history_restart();
  for (int i = 0; i < HISTORY_FLUSH_SECONDS - 5; ++i) Second(1, 0, 0);
  EXPECT_EQ(Sql(DriveDb(), "SELECT count(*) FROM drive;"), "0\n") << "the card was written before a minute";
  EXPECT_EQ(Sql(GpsDb(), "SELECT count(*) FROM gps;"), "0\n");
  for (int i = 0; i < 6; ++i) Second(1, 0, 0);
  EXPECT_EQ(Sql(DriveDb(), "SELECT count(*), mode FROM drive;"), "1|0\n");
  // One GPS point every four seconds of the minute.
  std::string points = Sql(GpsDb(), "SELECT count(*) FROM gps;");
  EXPECT_GE(std::stoi(points), 14);
  EXPECT_LE(std::stoi(points), 16);
  EXPECT_EQ(Sql(GpsDb(), "SELECT DISTINCT latitude, longitude, speed, drive, north, east FROM gps;"),
            "37.5|127.25|40|1|1|1\n");
}

TEST_F(HistoryTest, StretchesFollowTheModeAndCountEventStarts) {
  ASSERT_EQ(history_init(&kStart), 0);
  Second(1, 0, 0);  // before the first recording: not kept
  history_restart();
  for (int i = 0; i < 5; ++i) Second(1, 0, 0);
  Second(1, 1, 0);  // a G-sensor event lasting three seconds counts once
  Second(1, 1, 0);
  Second(1, 1, 0);
  Second(1, 0, 0);
  Second(1, 1, 0);
  for (int i = 0; i < 4; ++i) Second(0, 0, i == 1 || i == 2);  // parked, one motion event
  history_set_off(6);
  history_suspend();
  Second(1, 1, 1);  // after the recording: not kept
  EXPECT_EQ(Sql(DriveDb(), "SELECT mode, gsensor_events, motion_events, off_reason, end_time >= start_time"
                           " FROM drive ORDER BY id;"),
            "0|2|0|0|1\n1|0|1|6|1\n");
  // The board's clock is the host's plus an offset, so a second of the
  // host's may pass while the test runs on a loaded machine.
  EXPECT_EQ(Sql(DriveDb(), "SELECT (SELECT start_time FROM drive WHERE mode=1) - (SELECT start_time FROM drive"
                           " WHERE mode=0) BETWEEN 10 AND 11;"),
            "1\n");
}

TEST_F(HistoryTest, NoFixNoPoint) {
  ASSERT_EQ(history_init(&kStart), 0);
  history_restart();
  for (int i = 0; i < 10; ++i) Second(1, 0, 0, false);
  history_suspend();
  EXPECT_EQ(Sql(GpsDb(), "SELECT count(*) FROM gps;"), "0\n");
}

TEST_F(HistoryTest, ValuesAreBoundNotSpliced) {
  // A reason that would change the statement if it were pasted in is a
  // number like any other.
  ASSERT_EQ(history_init(&kStart), 0);
  history_restart();
  Second(1, 0, 0);
  history_set_off(-2147483647 - 1);
  history_suspend();
  EXPECT_EQ(Sql(DriveDb(), "SELECT off_reason FROM drive;"), "-2147483648\n");
  EXPECT_EQ(Sql(DriveDb(), "PRAGMA integrity_check;"), "ok\n");
}

TEST_F(HistoryTest, WithoutACardRowsWaitAndArriveLater) {
  // A card in the slot, not yet mounted: /mnt/mmc is the bare mount point.
  bb::sim::TempBoard board;
  struct Back {
    ~Back() { bb::board::testing::SetRoot(Root()); }
  } back;
  const std::string bare = board.root() + "/sim/mnt-mmc";
  ASSERT_EQ(board->Path("/mnt/mmc/CONFIG"), board.root() + "/mnt/mmc/CONFIG");
  EXPECT_EQ(history_init(&kStart), -1);
  history_restart();
  for (int i = 0; i < HISTORY_FLUSH_SECONDS + 2; ++i) Second(1, 0, 0);
  EXPECT_EQ(history_sync_drive(), -1);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(bare, ec)) << "written on the bare mount point";

  ASSERT_EQ(bb::board::Mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
  history_suspend();
  const std::string drive = board.root() + HISTORY_DRIVE_DB, gps = board.root() + HISTORY_GPS_DB;
  EXPECT_EQ(Sql(drive, "SELECT count(*) FROM drive;"), "1\n");
  EXPECT_GE(std::stoi(Sql(gps, "SELECT count(*) FROM gps;")), 15);
  EXPECT_TRUE(std::filesystem::is_empty(bare, ec)) << "written on the bare mount point";
  // The rows are the card's: they stay with it when it is unmounted.
  ASSERT_EQ(bb::board::Umount("/mnt/mmc"), 0);
  EXPECT_EQ(Sql(board.root() + "/sim/card.d/CONFIG/.history-drive.db", "SELECT count(*) FROM drive;"), "1\n");
}

TEST_F(HistoryTest, BackupAndRestoreCarryTheHistoryOverAFormat) {
  ASSERT_EQ(history_init(&kStart), 0);
  history_restart();
  for (int i = 0; i < 8; ++i) Second(1, 0, 0);
  history_set_off(3);
  ASSERT_EQ(history_terminate(), 0);
  ASSERT_EQ(history_backup(), 0);
  std::filesystem::remove_all(Root() + "/mnt/mmc");  // the format
  std::filesystem::create_directories(Root() + "/mnt/mmc");
  ASSERT_EQ(history_restore(), 0);
  EXPECT_EQ(Sql(DriveDb(), "SELECT mode, off_reason FROM drive;"), "0|3\n");
  // A point every four seconds of the board's clock, which also moves with
  // the host's while the test runs.
  EXPECT_EQ(Sql(GpsDb(), "SELECT count(*) BETWEEN 2 AND 3 FROM gps;"), "1\n");
}

TEST_F(HistoryTest, OldRowsGoAtInitAndSyncLeavesACompleteFile) {
  ASSERT_EQ(history_init(&kStart), 0);
  history_restart();
  Second(1, 0, 0);
  history_suspend();
  WallForward(181 * 86400);
  ASSERT_EQ(history_init(&kStart), 0);
  EXPECT_EQ(Sql(DriveDb(), "SELECT count(*) FROM drive;"), "0\n");

  history_restart();
  Second(0, 0, 0);
  ASSERT_EQ(history_sync_drive(), 0);  // pending rows are written for the download
  ASSERT_EQ(history_sync_gps(), 0);
  EXPECT_EQ(Sql(DriveDb(), "SELECT mode FROM drive;"), "1\n");
  struct stat st;
  EXPECT_NE(stat((DriveDb() + "-journal").c_str(), &st), 0) << "a journal is left beside the database";
}

TEST_F(HistoryTest, DisabledHistoryWritesNothing) {
  HISTORY_CONFIG off = kStart;
  off.enable = 0;
  ASSERT_EQ(history_init(&off), 0);
  history_restart();
  for (int i = 0; i < 3; ++i) Second(1, 0, 0);
  history_suspend();
  struct stat st;
  EXPECT_NE(stat(DriveDb().c_str(), &st), 0);
}

}  // namespace
