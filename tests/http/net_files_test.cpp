// Recordings, thumbnails, history databases and bookmarks, as the phone
// app asks for them.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "net_harness.h"

namespace fs = std::filesystem;

namespace bbtest {
namespace {

using Ids = std::vector<uint32_t>;

constexpr const char* kName = "20230704_093015_INF_1.avi";

class NetFiles : public NetServerTest {
 protected:
  // The base SetUp has to come first: it creates the INF folder the recording is written to and
  // learns the port that Login needs. A case therefore starts logged in, with one recording on the
  // card and recording still running.
  void SetUp() override {
    NetServerTest::SetUp();
    // 2,097,155 bytes, an odd length, so a transfer in even-sized blocks has to end with a short
    // one.
    recording_.resize(2 * 1024 * 1024 + 3);
    // The fixed seed gives the same bytes on each run, so a mismatch can be reproduced.
    std::mt19937 rng(11);
    for (auto& c : recording_) c = static_cast<char>(rng());
    WriteFile(Card(std::string("/mnt/mmc/INF/") + kName), recording_);
    Login();
  }
  std::string recording_;
};

// Every way the app could name a file outside the recordings, for each
// path that takes a folder and a name.
struct Traversal {
  const char* path;
  const char* name;
};
// The texts go into the URL as they stand, so the server receives the percent escapes: %2F is a
// slash, %0D%0A a line end, %22 a quote and %00 a NUL byte.
const Traversal kTraversals[] = {
    {"/mnt/mmc/INF", "../../../etc/passwd"},
    {"/mnt/mmc/INF", "..%2F..%2Fetc%2Fpasswd"},
    {"/etc", "passwd"},
    {"/mnt/mmc", "network_ap.cfg"},
    {"/mnt/mmc/CONFIG", ".history-drive.db"},
    {"/mnt/mmc/INF/..", kName},
    {"/mnt/mmc/INF/../INF", kName},
    {"mnt/mmc/INF", kName},
    {"/mnt/mmc/INF", "20230704_093015_INF_1.tmp"},
    {"/mnt/mmc/INF", "x%0D%0ASet-Cookie:%20a=b.avi"},
    {"/mnt/mmc/INF", "x%22.avi"},
    {"/mnt/mmc/INF", "x%00.avi"},
    {"/mnt/mmc/INF", "link.avi"},            // a link out of the card
    {"/mnt/mmc/LINKDIR", kName},             // a linked folder is no recording folder
    {"/mnt/mmc/INF", ""},
    {"", kName},
};

TEST_F(NetFiles, DownloadIsByteExactAndOnlyOfRecordingsDuringFileAccess) {
  std::string url = std::string("/filedownload?path=/mnt/mmc/INF&name=") + kName;
  EXPECT_EQ(Get(url).status, 400);  // recording runs
  StopForFileAccess();
  auto r = Get(url);
  ASSERT_EQ(r.status, 200);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 2 MB strings on a mismatch; the
  // size is enough to spot a cut transfer.
  EXPECT_TRUE(r.body == recording_) << "size " << r.body.size();
  EXPECT_EQ(r.Header("content-disposition"), std::string("attachment; filename=\"") + kName + "\"");
  EXPECT_EQ(Get("/filedownload?path=/mnt/mmc/INF/&name=" + std::string(kName)).status, 200);

  // Both links must exist before the loop, or their rows would be refused merely as missing files.
  // LINKDIR leads to the real INF folder, so kName can be reached through it.
  fs::create_symlink("/etc/passwd", Card("/mnt/mmc/INF/link.avi"));
  fs::create_symlink(Card("/mnt/mmc/INF"), Card("/mnt/mmc/LINKDIR"));
  for (const Traversal& t : kTraversals) {
    auto bad = Get(std::string("/filedownload?path=") + t.path + "&name=" + t.name);
    EXPECT_EQ(bad.status, 400) << t.path << " " << t.name;
    // Guards the row with the encoded line end: a name copied decoded into a reply header would
    // add a Set-Cookie header of its own.
    EXPECT_EQ(bad.Header("set-cookie"), "");
  }
  EXPECT_EQ(Get(std::string("/filedownload?name=") + kName).status, 400);
  EXPECT_EQ(Get("/filedownload?path=/mnt/mmc/INF").status, 400);
  EXPECT_EQ(Get("/filedownload?path=/mnt/mmc/INF&name=" + std::string(70, 'a') + ".avi").status, 400);
  EXPECT_EQ(Get("/filedownload?path=/mnt/mmc/INF&name=20230704_093016_INF_1.avi").status, 400);  // missing
}

// Without a second card its mount point is a plain folder of the board:
// nothing there is a recording.
TEST_F(NetFiles, PathsOfACardThatIsNotMountedAreRefused) {
  // Folder and file really exist here, so a 400 cannot be put down to a missing file.
  fs::create_directories(Card("/mnt/mmc1/INF"));
  WriteFile(Card(std::string("/mnt/mmc1/INF/") + kName), recording_);
  StopForFileAccess();
  const std::string query = std::string("?path=/mnt/mmc1/INF&name=") + kName;
  EXPECT_EQ(Get("/filedownload" + query).status, 400);
  EXPECT_EQ(Get("/getfileinfo" + query).status, 400);
  EXPECT_EQ(Get("/deletefile" + query).status, 400);
  EXPECT_TRUE(fs::exists(Card(std::string("/mnt/mmc1/INF/") + kName)));
  // The same name on the mounted card is served in the same state, which leaves the folder as the
  // reason for the refusals above.
  EXPECT_EQ(Get(std::string("/filedownload?path=/mnt/mmc/INF&name=") + kName).status, 200);
}

TEST_F(NetFiles, BookmarksAndTheRangeDeleteAreKeptAsNoOps) {
  EXPECT_EQ(Get("/getbookmarkstat").status, 400);  // recording runs
  EXPECT_EQ(Get("/bookmarkcancel").status, 200);
  EXPECT_EQ(Get("/setbookmark?name=a&path=b").status, 400);
  EXPECT_EQ(Get("/deldrvrecdbrange?start=1&end=2").status, 400);
  StopForFileAccess();
  // Forgets the requests kept so far, so that the 1196 found below was sent after recording
  // stopped.
  corvad_.Clear();

  auto s = Get("/getbookmarkstat");
  ASSERT_EQ(s.status, 200);
  EXPECT_EQ(s.body, "{\"wholefiles\":0,\"bookmarks\":0,\"wholesize\":0,\"bookmarksize\":0,\"done\":0,\"cancel\":0}");
  EXPECT_EQ(Get("/bookmarkcancel").status, 200);
  EXPECT_EQ(Get("/setbookmark?name=a").status, 400);
  EXPECT_EQ(Get("/setbookmark?path=b").status, 400);
  ASSERT_EQ(Get("/setbookmark?name=a&path=b").status, 200);
  IPC_MESSAGE m{};
  ASSERT_TRUE(corvad_.WaitFor(1196, &m));
  EXPECT_EQ(m.length, 144u);
  EXPECT_EQ(Get("/deldrvrecdbrange?start=1").status, 400);
  EXPECT_EQ(Get("/deldrvrecdbrange?end=1").status, 400);
  EXPECT_EQ(Get("/deldrvrecdbrange?start=1&end=2").status, 200);
}

}  // namespace
}  // namespace bbtest
