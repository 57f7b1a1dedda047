// Requests no playback screen makes, on the command line and on queue
// 3000: each is taken safely, as the row says.
#include <climits>
#include <cstring>
#include <ostream>

#include "cormira_run.h"

namespace cormira_test {
namespace {

// Gives cormira out-of-range values and odd file arguments and checks the status it reports back.
// Each row of kHostile is a function that the single HostileInput test runs on its own CormiraRun
// fixture. A row starts the process, asks for a play on the command line or by message, and waits
// with Expect for a report whose fields show what cormira made of the value.
constexpr uint32_t kStart = IPC_MSG_ID_CORVIS_PLAYER_PLAY_START;
constexpr uint32_t kError = IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR;
constexpr uint32_t kUpdate = IPC_MSG_ID_CORVIS_PLAYER_UPDATE;
constexpr uint32_t kPaused = IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED;

struct Hostile {
  const char* name;
  void (*run)(CormiraRun& t);
};

// A request of the recording with one change.
void PlayWith(CormiraRun& t, void (*change)(CORMIRA_INFO*)) {
  t.files_ = t.Record(3);
  t.Start();
  CORMIRA_INFO r = PlayRequest(t.files_);
  change(&r);
  // A fatal failure here leaves only this helper; the row that called it goes on to its Expect.
  ASSERT_TRUE(t.corvis_.Play(r));
}

const Hostile kHostile[] = {
    {"AnUnterminatedPathSlotIsAMissingFile",
     [](CormiraRun& t) {
       // The slot is filled to its last byte without a terminating zero, so its reader has to stop
       // at the slot's size.
       PlayWith(t, [](CORMIRA_INFO* r) { std::memset(r->filePath[1], 'a', sizeof r->filePath[1]); });
       Report e = t.Expect(kError);
       EXPECT_EQ(e.info.errorStatus, 1);
       EXPECT_EQ(e.info.playStatus, 0);
     }},
    {"APathOf64CharactersIsNeverCutToAnotherFile",
     [](CormiraRun& t) {
       t.files_ = t.Record(1, 1);
       // The folder has 13 characters, and 13 + 51 = 64. The file renamed below keeps 50 of the
       // p's, so a cut path would open it and report a start instead of the error.
       const std::string path = "/mnt/mmc/INF/" + std::string(51, 'p');
       ASSERT_EQ(path.size(), 64u);
       // The path cut to 63 characters names a recording that exists.
       ASSERT_EQ(::rename(bb::board::Path(t.files_[0]).c_str(), bb::board::Path(path.substr(0, 63)).c_str()), 0);
       t.Start({"-f" + path});
       EXPECT_EQ(t.Expect(kError).info.errorStatus, 1);
       EXPECT_EQ(t.WaitEnd(10000), 0);
     }},
    {"EmptyItemsOfTheFileListAreSkipped",
     [](CormiraRun& t) {
       t.files_ = t.Record(3);
       t.Start({"-f,," + t.files_[0] + ",," + t.files_[1], "-c1"});
       Report r = t.Expect(kStart);
       EXPECT_EQ(r.info.chNum, 2);
       EXPECT_EQ(r.info.playStatus, 1);
       EXPECT_EQ(r.info.zoom.pip, 3) << "type 1 with two channels";
     }},
    {"SpeedsOutsideTheRangePlayAtNormalSpeed",
     [](CormiraRun& t) {
       PlayWith(t, [](CORMIRA_INFO* r) { r->playSpeed = 5; });
       EXPECT_EQ(t.Expect(kStart).info.playSpeed, 1);
       ASSERT_TRUE(t.corvis_.SendWord(3012, -5));
       // Neither command is followed by a wait; the pause report asked for next shows the speed
       // that is left after both.
       ASSERT_TRUE(t.corvis_.SendWord(3009, INT_MAX));
       ASSERT_TRUE(t.corvis_.Send(3006));
       Report p = t.Expect(kPaused);
       EXPECT_EQ(p.info.playSpeed, 1);
       EXPECT_EQ(p.info.playStatus, 2);
     }},
    {"AMinusFiveSpeedPlaysFromTheStart",
     [](CormiraRun& t) {
       // A speed of -2 starts a second before the end, but -5 is out of range and must not be
       // taken for a rewind.
       PlayWith(t, [](CORMIRA_INFO* r) { r->playSpeed = -5; });
       Report r = t.Expect(kStart);
       EXPECT_EQ(r.info.playSpeed, 1);
       EXPECT_LT(r.info.playTime, 1000);
     }},
    {"AnUnknownLayoutTypeIsTheFrontCamera",
     [](CormiraRun& t) {
       PlayWith(t, [](CORMIRA_INFO* r) { r->pipType = 14; });
       EXPECT_EQ(t.Expect(kStart).info.pipType, 2);
       ASSERT_TRUE(bbtest::WaitFor([&] { return t.Camera(20, 20, 440, 140) == 1; }, 5000));
       ASSERT_TRUE(t.corvis_.SendWord(3018, INT_MIN));
       EXPECT_EQ(t.Expect(kUpdate).info.playStatus, 1);
     }},
    {"ZoomStepThreeIsNoZoom",
     [](CormiraRun& t) {
       PlayWith(t, [](CORMIRA_INFO* r) { r->zoom.zoomStep = 3; });
       EXPECT_EQ(t.Expect(kStart).info.zoom.zoomStep, 0);
       // The zoom is read back through the pause report, which carries the stored value.
       ASSERT_TRUE(t.corvis_.Zoom(3016, CORMIRA_ZOOM{3, 2, 0, 0, 160, 96, 160, 96, INT_MAX, INT_MAX}));
       ASSERT_TRUE(t.corvis_.Send(3006));
       EXPECT_EQ(t.Expect(kPaused).info.zoom.zoomStep, 0);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Hostile;
// otherwise failures print the row's raw bytes.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileInput : public CormiraRun, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileInput, Run) { GetParam().run(*this); }

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cormira, HostileInput, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace cormira_test
