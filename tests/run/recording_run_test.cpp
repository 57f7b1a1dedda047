// The device's main road with the real programs on a simulated board:
// corvad starts correx, which records drive, event and park files of the
// lengths in the settings store; every file is judged by ffprobe. Each run
// keeps to a few seconds of recording (lengths of 2-3 s, small pictures).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "run/run_device.h"
#include "settings/settings.h"
#include "sim/chip_board.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using runtest::Device;
using runtest::Probe;
using runtest::Video;

constexpr int kFps = 30;
constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kCardMB = 9216;

// The first picture of after follows the last of before.
::testing::AssertionResult Follows(Device& d, const std::string& before, const std::string& after) {
  const int step = runtest::PictureStep(before, after, kFps);
  if (step == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << after << " begins " << step << " picture(s) after the last of " << before
         << (Has(d.Out(), "dropped") ? " (pictures were dropped: the machine was too busy)" : "");
}

// Closed files of a folder once there are at least n.
std::vector<std::string> WaitFiles(Device& d, const std::string& folder, size_t n, int ms) {
  runtest::WaitFor([&] { return d.Files(folder, ".avi").size() >= n; }, ms);
  return d.Files(folder, ".avi");
}

// One file comes to the folder: it plays and lasts the seconds asked, or up
// to one more when it begins at the key picture before them.
void ExpectOneFile(Device& d, const std::string& folder, double seconds) {
  std::vector<std::string> files = WaitFiles(d, folder, 1, 20000);
  ASSERT_EQ(files.size(), 1u) << d.Out();
  Video v = Probe(files[0]);
  ASSERT_TRUE(v.plays) << v.errors;
  EXPECT_GE(v.seconds, seconds - 0.05) << files[0];
  EXPECT_LE(v.seconds, seconds + 1.05) << files[0];
}

TEST(MainRoad, DriveFilesChangeAtTheConfiguredLengthWithoutAGap) {
  Device d;  // 2-s drive files
  d.Start();
  std::vector<std::string> files = WaitFiles(d, "INF", 4, 40000);
  ASSERT_GE(files.size(), 4u) << d.Out();
  std::vector<std::string> thumbs = d.Thumbnails();
  for (size_t i = 0; i < files.size(); ++i) {
    Video v = Probe(files[i]);
    ASSERT_TRUE(v.plays) << files[i] << ": " << v.errors;
    EXPECT_EQ(v.width, 640);
    EXPECT_NE(std::find(thumbs.begin(), thumbs.end(), runtest::Stem(files[i])), thumbs.end())
        << "no thumbnail for " << files[i];
    // The first file starts with the recording; each other one lasts the
    // length and begins with the picture after the last of the one before.
    if (i == 0) continue;
    EXPECT_NEAR(v.seconds, 2.0, 0.1) << files[i];
    EXPECT_TRUE(Follows(d, files[i - 1], files[i]));
  }
  EXPECT_FALSE(Has(d.Out(), "[ERROR]")) << d.Out();
}

TEST(MainRoad, AShakeGivesOneEventFileOfPreEventAndEventSecondsAndTheLoopGoesOn) {
  runtest::DeviceOptions o;
  o.driveSeconds = 3;  // pre-event 2 s, event 3 s
  Device d(o);
  d.Start();
  ASSERT_FALSE(WaitFiles(d, "INF", 1, 30000).empty()) << d.Out();
  const size_t before = d.Files("INF", ".avi").size();

  const int64_t shake = runtest::NowMs();
  ASSERT_EQ(bb::sim::Shake(d.Board(), 0, 2.0, 400), 0);
  ASSERT_TRUE(runtest::WaitFor([&] { return !d.Files("EVENT", ".tmp").empty(); }, 10000)) << d.Out();
  const int64_t named = runtest::NowMs();
  ExpectOneFile(d, "EVENT", 2.0 + 3.0);
  // The file ends 3 s after the event began, which was less than the
  // pre-event seconds after the shake: the picture of the shake is in it.
  EXPECT_LT(named - shake, 2000);

  // Loop recording went on through the event, without a gap.
  std::vector<std::string> drive = WaitFiles(d, "INF", before + 3, 20000);
  ASSERT_GE(drive.size(), before + 3) << d.Out();
  for (size_t i = 1; i < drive.size(); ++i) EXPECT_TRUE(Follows(d, drive[i - 1], drive[i]));
  EXPECT_EQ(d.Files("EVENT", ".avi").size(), 1u) << "one shake, one event";
}

TEST(MainRoad, InParkAMotionGivesAParkFileOfTheParkLength) {
  runtest::DeviceOptions o;
  o.parkSeconds = 3;
  Device d(o);
  d.Start();
  ASSERT_FALSE(WaitFiles(d, "INF", 1, 30000).empty()) << d.Out();
  // The park start request (the supply monitor's ACC off goes the same
  // road), then the motion the screens report.
  ASSERT_EQ(IPCMessageInit(0, "run-test"), 1);
  ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_PARK_START, nullptr, 0)), 1);
  ASSERT_TRUE(runtest::WaitFor([&] { return Has(d.Out(), "recordMode:PARK, parkMode:PARK"); }, 15000))
      << d.Out();
  // Parked without motion: the drive file closed, nothing more is written.
  ASSERT_TRUE(runtest::WaitFor([&] { return d.Files("INF", ".tmp").empty(); }, 5000)) << d.Out();
  const size_t drive = d.Files("INF", ".avi").size();
  EXPECT_TRUE(d.Files("PARK", ".avi").empty());

  ASSERT_EQ(IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_MOTION, nullptr, 0)), 1);
  ExpectOneFile(d, "PARK", 3.0);  // no seconds before a park event
  EXPECT_EQ(d.Files("INF", ".avi").size(), drive);
  EXPECT_TRUE(d.Files("INF", ".tmp").empty());
}

// A sparse file of that size on the card (the card counts what files say
// they hold).
void OldFile(Device& d, const std::string& relative, int64_t bytes) {
  std::filesystem::create_directories(std::filesystem::path(d.Card(relative)).parent_path());
  std::ofstream(d.Card(relative)).close();
  std::filesystem::resize_file(d.Card(relative), static_cast<uintmax_t>(bytes));
}

TEST(MainRoad, OnAFullCardTheOldestDriveFilesGoFirstAndEventFilesStay) {
  runtest::DeviceOptions o;
  o.board.cardSetup.sizeMB = kCardMB;  // the smallest card the device takes
  Device d(o);
  // The drive share as the card's manager reckons it: the card less the
  // place of the counted files (manual recordings, JPEGs), times the drive
  // ratio; a file being written counts whole.
  int32_t sizes[24];
  CORREX_SD_RATIO ratios[2];
  ASSERT_EQ(GetRecordFixedSize(0, 1, sizes), 0);
  GetMemorySpaceAssignRatio(1, ratios);
  const CORREX_SD_RATIO& r = ratios[0];
  const int64_t drive = sizes[0], manual = sizes[12], jpeg = sizes[16];
  const int64_t counted = (r.userEnable ? r.numManual * manual : 0) + (r.ejpegEnable ? r.numEventJpeg * jpeg : 0) +
                          (r.ujpegEnable ? r.numUserJpeg * jpeg : 0);
  const int64_t share = (kCardMB * kMiB - counted) * r.ratioDrive / 100;
  // Old recordings fill the share but for half a MiB: the first of the new
  // files fits, the next ones soon need room.
  const std::vector<std::string> old = {"INF/20240101_100000_INF_1.avi", "INF/20240101_100100_INF_1.avi",
                                        "INF/20240101_100200_INF_1.avi", "INF/20240101_100300_INF_1.avi"};
  OldFile(d, old[0], share - drive - kMiB / 2 - 3 * kMiB);
  for (size_t i = 1; i < old.size(); ++i) OldFile(d, old[i], kMiB);
  const std::vector<std::string> events = {"EVENT/20240101_100010_EVT_1.avi", "EVENT/20240101_100110_EVT_1.avi"};
  for (const std::string& e : events) OldFile(d, e, 20 * kMiB);

  d.Start();
  ASSERT_TRUE(runtest::WaitFor([&] { return !std::filesystem::exists(d.Card(old[0])); }, 40000))
      << "the oldest drive file is never removed:\n" << d.Out();
  // Only the oldest went, and no event file; the file being written
  // meanwhile and the ones after it follow each other.
  for (size_t i = 1; i < old.size(); ++i) EXPECT_TRUE(std::filesystem::exists(d.Card(old[i]))) << old[i];
  for (const std::string& e : events) EXPECT_TRUE(std::filesystem::exists(d.Card(e))) << e;
  const size_t kept = old.size() - 1;
  std::vector<std::string> files = WaitFiles(d, "INF", kept + 3, 20000);
  std::vector<std::string> recorded(files.begin() + static_cast<long>(kept), files.end());
  ASSERT_GE(recorded.size(), 3u) << d.Out();
  for (size_t i = 0; i < recorded.size(); ++i) {
    ASSERT_TRUE(Probe(recorded[i]).plays) << recorded[i];
    if (i > 0) {
      EXPECT_TRUE(Follows(d, recorded[i - 1], recorded[i]));
    }
  }
}

TEST(MainRoad, AfterAPowerCutTheDeviceRepairsTheCutFileWhichPlaysToNearTheCut) {
  runtest::DeviceOptions o;
  o.driveSeconds = 60;
  Device d(o);
  d.Start();
  ASSERT_TRUE(runtest::WaitFor([&] { return !d.Files("INF", ".tmp").empty(); }, 30000)) << d.Out();
  const int64_t opened = runtest::NowMs();
  const std::string cut = d.Files("INF", ".tmp")[0];
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  const double recorded = (runtest::NowMs() - opened) / 1000.0;
  d.Cut();
  EXPECT_FALSE(d.Running());
  ASSERT_TRUE(std::filesystem::exists(cut));

  d.Start();
  const std::string repaired = cut.substr(0, cut.size() - 3) + "avi";
  ASSERT_TRUE(runtest::WaitFor([&] { return std::filesystem::exists(repaired); }, 30000)) << d.Out();
  EXPECT_FALSE(std::filesystem::exists(cut));
  Video v = Probe(repaired);
  ASSERT_TRUE(v.plays) << v.errors;
  EXPECT_GE(v.seconds, recorded - 1.5) << "lost more than a second and a half";
  EXPECT_LE(v.seconds, recorded + 0.5);
  // And the device records again.
  ASSERT_TRUE(runtest::WaitFor([&] { return d.Files("INF", ".tmp").size() == 1; }, 20000)) << d.Out();
}

TEST(MainRoad, APulledCardLeavesNothingOnTheBareMountPoint) {
  Device d;
  d.Start();
  ASSERT_FALSE(WaitFiles(d, "INF", 1, 30000).empty()) << d.Out();
  // Pulled while recording: the recording stops, its rows go to the
  // history, and corvad restarts the board.
  ASSERT_EQ(d.Board().RemoveCard(), 0);
  ASSERT_TRUE(runtest::WaitFor([&] { return !d.Running(); }, 30000)) << d.Out();
  d.Cut();
  // The board comes up again without a card.
  d.Start();
  ASSERT_TRUE(runtest::WaitFor([&] { return Has(d.Out(), "[EVENT] SD0 EMPTY"); }, 20000)) << d.Out();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string point = d.Root() + "/mnt/mmc";
  ASSERT_TRUE(std::filesystem::is_directory(point));
  for (const auto& e : std::filesystem::recursive_directory_iterator(point)) ADD_FAILURE() << e.path() << "\n";
}

}  // namespace
