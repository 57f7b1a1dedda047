// The integrity report: the deletion check over recorded-file logs of every
// shape (byte-exact delete lists), the change check's verdicts on closed,
// mended, cut, renamed and index-edited recordings, and the screen's pages,
// its kind 3 and its two ways back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "avimend/avi_fixture.h"
#include "builders/play_windows.h"
#include "integrity/integrity_checks.h"
#include "integrity/ks_integrity.h"
#include "media/avi_writer.h"
#include "records/avi_trailer.h"
#include "screen_fixture.h"
#include "settings/list_setting.h"
#include "support/child.h"

namespace {

using screentest::Request;

const std::string kPresent = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
const std::string kGone = "/mnt/mmc/INF/20230704_093115_INF_1.avi";

class IntegrityTest : public screentest::ScreenTest {
 protected:
  std::string Host(const std::string& device) { return board().Path(device); }
  void Put(const std::string& device, const std::string& bytes) {
    const std::string path = Host(device);
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& device) {
    std::ifstream in(Host(device), std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void SetUp() override {
    ScreenTest::SetUp();
    Put(kPresent, "x");
  }

  // A recording as the recorder closes it, the hash of its index in the
  // trailer; its layout.
  avifix::Layout Closed(const std::string& device, const std::string& trailerPath = "") {
    avifix::Spec spec;
    spec.trailerPath = trailerPath.empty() ? device : trailerPath;
    const std::string host = Host(device);
    ::mkdir(host.substr(0, host.rfind('/')).c_str(), 0755);
    avifix::Layout l = avifix::Write(host, spec, avifix::Mode::Closed);
    std::vector<uint8_t> file = avifix::ReadAll(host);
    uint32_t lanes[kAviTrailerHashLanes];
    AviIndexHash(&file[l.idx1Pos + 8], 16 * l.chunks.size(), lanes);
    for (int i = 0; i < kAviTrailerHashLanes; ++i) avifix::PatchU32(host, l.trailerPos + kAviTrailerHashAt + 4 * i, lanes[i]);
    return l;
  }
};

TEST_F(IntegrityTest, TheDeletionCheckListsTheMissingLinesByteForByte) {
  const std::string longPath = "/mnt/mmc/INF/" + std::string(300, 'x') + ".avi";
  struct Case {
    const char* name;
    const char* log;  // nullptr: no log
    std::string text;
    std::string list;
    int entries, ok, fail;
  };
  const std::string binary("\x01\x02\0\xff\n", 5);
  const Case cases[] = {
      {"lf", "", kPresent + "\n" + kGone + "\n", kGone + "\n", 2, 1, 1},
      {"crlf", "", kPresent + "\r\n" + kGone + "\r\n", kGone + "\r\n", 2, 1, 1},
      {"no final newline", "", kGone + "\n" + kPresent + "\n" + kGone, kGone + "\n" + kGone, 3, 1, 2},
      {"a 300-character path", "", kPresent + "\n" + longPath + "\n", longPath + "\n", 2, 1, 1},
      {"binary", "", binary + kPresent + "\n", binary, 2, 1, 1},
      {"not absolute", "", kPresent.substr(1) + "\n", kPresent.substr(1) + "\n", 1, 0, 1},
      {"empty", "", "", "", 0, 0, 0},
      {"missing", nullptr, "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Host(kKsRecordedFileLog).c_str());
    if (c.log != nullptr) Put(kKsRecordedFileLog, c.text);
    Put(kKsDeleteList, "old list\n");
    std::vector<KS_INTEGRITY_ENTRY> entries;
    const KsIntegrityCounts n = KsDeleteCheck(&entries, nullptr);
    EXPECT_EQ(Read(kKsDeleteList), c.list) << "rewritten every time";
    EXPECT_EQ(n.entries, c.entries);
    EXPECT_EQ(n.ok, c.ok);
    EXPECT_EQ(n.fail, c.fail);
    ASSERT_EQ(entries.size(), static_cast<size_t>(c.entries));
  }
  // One entry a line, whatever its length; the name is its file's, cut.
  Put(kKsRecordedFileLog, longPath + "\n");
  std::vector<KS_INTEGRITY_ENTRY> entries;
  KsDeleteCheck(&entries, nullptr);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(entries[0].name), std::string(127, 'x'));
  EXPECT_EQ(entries[0].state, kKsStateDeleted);
  EXPECT_EQ(Read(kKsDeleteList + std::string(".tmp")), "<none>");

  // At most 30000 entries.
  std::string many;
  for (size_t i = 0; i <= kKsIntegrityMaxEntries; ++i) many += "/mnt/mmc/INF/" + std::to_string(i) + ".avi\n";
  Put(kKsRecordedFileLog, many);
  entries.clear();
  EXPECT_EQ(KsDeleteCheck(&entries, nullptr).entries, static_cast<int>(kKsIntegrityMaxEntries));
  EXPECT_EQ(entries.size(), kKsIntegrityMaxEntries);
}

TEST_F(IntegrityTest, WithoutACardTheCheckRunsOnAndWritesNoList) {
  ASSERT_EQ(board().UnmountCard(), 0);
  Put(kKsRecordedFileLog, kGone + "\n" + kGone + "\n");
  std::vector<KS_INTEGRITY_ENTRY> entries;
  const KsIntegrityCounts n = KsDeleteCheck(&entries, nullptr);
  EXPECT_EQ(n.fail, 2);
  EXPECT_EQ(Read(kKsDeleteList), "<none>");
}

TEST_F(IntegrityTest, TheChangeCheckTellsUntouchedRecordingsFromChangedOnes) {
  // Closed by the recorder's own writer.
  const std::string closed = "/mnt/mmc/EVENT/20230704_093010_EVT_1.avi";
  ::mkdir(Host("/mnt/mmc/EVENT").c_str(), 0755);
  bb::media::AviWriter writer;
  bb::media::AviStreams streams;
  streams.width = 640, streams.height = 360, streams.audio = true, streams.text = true;
  ASSERT_TRUE(writer.Open(Host(closed), closed, streams, 0));
  const uint8_t key[] = {0, 0, 0, 1, 0x67, 1, 2, 3}, sample[72] = {}, pcm[4800] = {};
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(writer.WriteVideo(key, sizeof key, i == 0), bb::media::AviWriter::kOk);
    ASSERT_EQ(writer.WriteAudio(pcm, sizeof pcm), bb::media::AviWriter::kOk);
    ASSERT_EQ(writer.WriteText(sample, sizeof sample), bb::media::AviWriter::kOk);
  }
  ASSERT_TRUE(writer.Close());
  // Mended by avimend after a power cut.
  const std::string mended = "/mnt/mmc/EVENT/20230704_093020_EVT_1.avi";
  avifix::Spec spec;
  spec.trailerPath = mended;
  avifix::WriteCut(Host(mended), spec, 60000);
  ASSERT_EQ(bbtest::Run({bbtest::Program("avimend"), mended}, {{"BB_SIM_ROOT", board().Root()}}).code(), 0);
  // Cut, never mended.
  avifix::WriteCut(Host("/mnt/mmc/EVENT/20230704_093025_EVT_1.avi"), spec, 60000);
  // Renamed: the trailer names another recording.
  Closed("/mnt/mmc/EVENT/20230704_093040_EVT_1.avi", "/mnt/mmc/EVENT/20230704_093030_EVT_1.avi");
  // An index entry edited.
  const std::string edited = "/mnt/mmc/EVENT/20230704_093045_EVT_1.avi";
  const avifix::Layout l = Closed(edited);
  avifix::PatchU32(Host(edited), l.idx1Pos + 8 + 16 * 3 + 12, l.chunks[3].size + 2);
  Closed("/mnt/mmc/USER/20230704_093100_USR_1.avi");
  // Not recordings.
  Put("/mnt/mmc/EVENT/notes.txt", "x");
  Put("/mnt/mmc/EVENT/.20230704_093110_EVT_1.avi", "x");
  ::mkdir(Host("/mnt/mmc/EVENT/20230704_093120_EVT_1.avi").c_str(), 0755);

  std::vector<KS_INTEGRITY_ENTRY> entries;
  const KsIntegrityCounts n = KsChangeCheck(&entries, nullptr);
  const std::vector<std::pair<std::string, int>> expected = {
      {"20230704_093010_EVT_1.avi", kKsStateOk},      {"20230704_093020_EVT_1.avi", kKsStateOk},
      {"20230704_093025_EVT_1.avi", kKsStateChanged}, {"20230704_093040_EVT_1.avi", kKsStateChanged},
      {"20230704_093045_EVT_1.avi", kKsStateChanged}, {"20230704_093100_USR_1.avi", kKsStateOk},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].state, expected[i].second) << entries[i].name;
  }
  EXPECT_EQ(n.ok, 3);
  EXPECT_EQ(n.fail, 3);
}

TEST_F(IntegrityTest, TheListPagesAndTheWayBackToTheSettings) {
  std::string log;
  for (int i = 0; i < 12; ++i) log += "/mnt/mmc/INF/gone_" + std::to_string(10 + i) + ".avi\n";
  Put(kKsRecordedFileLog, log);
  SetAppID(GUI_APP_LIST_SETTING);
  GotoKSIntegrityFromSettingApp(1);
  auto* report = App<CKSIntegrity>(GUI_APP_KS_INTEGRITY);
  ASSERT_EQ(GetAppID(), GUI_APP_KS_INTEGRITY);
  EXPECT_EQ(report->GetId(), 6);
  EXPECT_EQ(GuiComKSIntegrityReportCount(), 12);
  Tap(240, 260);  // OK: the list
  EXPECT_STREQ(report->Window()->GetName(), "KS Integrity");
  const std::pair<std::pair<int, int>, int> moves[] = {
      {{447, 219}, 5}, {{447, 219}, 10}, {{447, 219}, 10}, {{447, 142}, 5}, {{447, 142}, 0}, {{447, 142}, 0}};
  for (const auto& [at, first] : moves) {
    Tap(at.first, at.second);
    EXPECT_EQ(report->FirstShown(), first);
  }
  Tap(447, 219);
  Tap(447, 219);
  const KS_INTEGRITY_UI_ITEM* rows = GetKSIntegrityUiList();
  EXPECT_STREQ(rows[0].name, "gone_20.avi");
  EXPECT_STREQ(rows[1].name, "gone_21.avi");
  EXPECT_EQ(rows[1].status, kKsStateDeleted);
  EXPECT_STREQ(rows[2].name, "");
  Tap(447, 64);  // back
  EXPECT_EQ(GetAppID(), GUI_APP_LIST_SETTING);
  EXPECT_STREQ(App<CListSetting>(GUI_APP_LIST_SETTING)->Window()->GetName(), "System Info");
}

TEST_F(IntegrityTest, KindThreeReportsBothAndListsTheChangesThenAsksToRecord) {
  Put(kKsRecordedFileLog, kPresent + "\n" + kGone + "\n");
  Closed("/mnt/mmc/EVENT/20230704_093010_EVT_1.avi", "/mnt/mmc/EVENT/elsewhere.avi");
  SetAppID(GUI_APP_RECORDING);
  GotoKSIntegrityFromRecordingApp(3);
  auto* report = App<CKSIntegrity>(GUI_APP_KS_INTEGRITY);
  EXPECT_EQ(Read(kKsDeleteList), kGone + "\n") << "the deletion check ran first";
  ASSERT_EQ(report->Entries().size(), 1u);
  EXPECT_EQ(report->Entries()[0].state, kKsStateChanged);
  EXPECT_EQ(GuiComKSIntegrityReportCount(), 1);
  Requests();
  Tap(240, 260);
  Tap(447, 21);  // live
  EXPECT_EQ(RequestIds(), (std::vector<int>{262}));
  EXPECT_TRUE(report->Entries().empty()) << "freed on the way out";
}

}  // namespace
