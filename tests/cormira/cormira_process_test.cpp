// The real cormira with the real player on two-channel recordings of the
// pipeline, corvis's stand-in in corvis's place: one scenario a row.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <thread>

#include "cormira_run.h"

namespace cormira_test {
namespace {

using std::chrono::milliseconds;
using std::this_thread::sleep_for;

// Runs cormira through plays, pauses, jumps, layout changes, captures and failures, and checks its
// reports, the picture on the screen and its output. A step sends a numbered command and Expect
// waits for the report that answers it. Updates also arrive every second by themselves, so play
// times are compared between reports or against wide limits, not with exact values. Camera tells
// which camera a screen area shows, 1 or 2, or 0 for neither. Where something must not happen, a
// later command's report is awaited first, so that the earlier commands have been handled.
constexpr uint32_t kStart = IPC_MSG_ID_CORVIS_PLAYER_PLAY_START;
constexpr uint32_t kPaused = IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED;
constexpr uint32_t kResumed = IPC_MSG_ID_CORVIS_PLAYER_PLAY_RESUME;
constexpr uint32_t kStopped = IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP;
constexpr uint32_t kEnd = IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE;
constexpr uint32_t kError = IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR;
constexpr uint32_t kUpdate = IPC_MSG_ID_CORVIS_PLAYER_UPDATE;
constexpr uint32_t kCaptured = IPC_MSG_ID_CORVIS_PLAYER_CAPTURE_SUCCESS;
constexpr uint32_t kNotCaptured = IPC_MSG_ID_CORVIS_PLAYER_CAPTURE_FAIL;

using Process = CormiraRun;

TEST_F(Process, TheCommandLineStartsAPlayThatReportsEverySecondAndEndsSilently) {
  files_ = Record(5);
  Start({"-f" + FileList(files_), "-c0"});
  Report r = Expect(kStart);
  EXPECT_STREQ(r.info.version, "0.20");
  EXPECT_EQ(r.info.playStatus, 1);
  EXPECT_EQ(r.info.chNum, 2);
  EXPECT_EQ(r.info.chWidth[0], 160);
  EXPECT_EQ(r.info.chHeight[1], 96);
  EXPECT_EQ(r.info.totalTime, 5000);
  EXPECT_EQ(r.info.pipType, 0);
  EXPECT_EQ(r.info.filePath[0][0], '\0') << "the status carries no paths";
  // The two are initialised from left to right, so b is the later report.
  Report a = Expect(kUpdate), b = Expect(kUpdate);
  EXPECT_GT(b.info.playTime, a.info.playTime);
  EXPECT_EQ(b.info.playStatus, 1);

  // Layout 0: the front camera full screen, the rear in the top-right inset.
  ASSERT_TRUE(bbtest::WaitFor([&] { return Camera(290, 20, 140, 110) == 2; }, 5000));
  // These areas are read without waiting, because the wait above has already seen the picture.
  EXPECT_EQ(Camera(20, 180, 200, 60), 1);
  EXPECT_EQ(Camera(20, 20, 200, 120), 1);
  // All 480 * 320 * 4 = 614400 bytes must still be zero: the video may not be drawn into this
  // framebuffer.
  EXPECT_EQ(bbtest::ReadFile(board_.root() + "/dev/fb0"), std::string(480 * 320 * 4, '\0')) << "the GUI's picture";

  // The process is ended before its output is read, so that the closing lines are in it.
  EXPECT_EQ(Terminate(), 0);
  const std::string out = Out();
  EXPECT_EQ(out.find("player filepath"), std::string::npos) << "silent until the end: " << out;
  EXPECT_TRUE(bbtest::Has(out, "player terminated(0)")) << out;
}

struct Scenario {
  const char* name;
  void (*run)(CormiraRun& t);
};

const Scenario kScenarios[] = {
    {"MissingFileOnTheCommandLineEndsWithItsError",
     [](CormiraRun& t) {
       t.Start({"-f/mnt/mmc/INF/none_1.avi"});
       Report r = t.Expect(kError);
       EXPECT_EQ(r.info.errorStatus, 1);
       EXPECT_EQ(r.info.playStatus, 0);
       // The exit status is 0 although the play failed; the failure shows only in the report and
       // in the number of the closing output line.
       EXPECT_EQ(t.WaitEnd(10000), 0);
       EXPECT_TRUE(bbtest::Has(t.Out(), "player terminated(2102)")) << t.Out();
     }},
    {"ASecondPlayIsRefusedAndStillAnsweredAsStarted",
     [](CormiraRun& t) {
       t.PlayRecording();
       // The second recording differs in length and channels, 2 seconds and one channel, so the 2
       // channels and 5000 ms below can only belong to the first.
       std::vector<std::string> other = t.Record(2, 1, "20240101_121212_INF");
       ASSERT_TRUE(t.corvis_.Play(PlayRequest(other)));
       Report r = t.Expect(kStart);
       EXPECT_EQ(r.info.playStatus, 1);
       EXPECT_EQ(r.info.chNum, 2) << "still the first recording";
       EXPECT_EQ(r.info.totalTime, 5000);
       EXPECT_TRUE(t.OutHas("Stop first!"));
       EXPECT_GT(t.Expect(kUpdate).info.playTime, 0);
     }},
    {"PauseHoldsThePositionAndResumeGoesOn",
     [](CormiraRun& t) {
       t.PlayRecording();
       t.Expect(kUpdate);
       ASSERT_TRUE(t.corvis_.Send(3006));
       Report p = t.Expect(kPaused);
       EXPECT_EQ(p.info.playStatus, 2);
       Report a = t.Expect(kUpdate), b = t.Expect(kUpdate);
       EXPECT_EQ(a.info.playTime, b.info.playTime) << "2105 every second, also paused";
       EXPECT_EQ(b.info.playStatus, 2);
       ASSERT_TRUE(t.corvis_.Send(3007));
       EXPECT_EQ(t.Expect(kResumed).info.playStatus, 1);
       // The first update after resuming may still be close to the paused position, so the
       // comparison uses the one after it.
       t.Expect(kUpdate);
       EXPECT_GT(t.Expect(kUpdate).info.playTime, b.info.playTime);
       // Resuming a play that is not paused is answered like a real resume; only the output tells
       // the difference.
       ASSERT_TRUE(t.corvis_.Send(3007));
       EXPECT_EQ(t.Expect(kResumed).info.playStatus, 1);
       EXPECT_TRUE(t.OutHas("is not pause. cant't resume."));
     }},
    {"ForwardAtSpeedTwoJumpsOnceByTwoSeconds",
     [](CormiraRun& t) {
       t.PlayRecording();
       Report before = t.Expect(kUpdate);
       ASSERT_TRUE(t.corvis_.SendWord(3009, 2));
       Report jump = t.Expect(kUpdate);
       // Speed 2 means one jump of 2000 ms, and the time played since the earlier update comes on
       // top, hence a lower bound.
       EXPECT_GE(jump.info.playTime, before.info.playTime + 2000);
       EXPECT_EQ(jump.info.playSpeed, 1);
       Report next = t.Expect(kUpdate);
       // Updates are about 1000 ms apart in normal play. A second jump would add 2000 ms, so 1900
       // separates the two cases.
       EXPECT_LT(next.info.playTime - jump.info.playTime, 1900) << "normal play after the one jump";
     }},
    {"RewindAtSpeedMinusThreeFromOneSecondGoesToTheStart",
     [](CormiraRun& t) {
       t.PlayRecording();
       Report at = t.Expect(kUpdate);
       // The rewind only passes the start if the position is below three seconds: from 1000, 1000
       // - 3000 = -2000 has to become 0.
       ASSERT_LT(at.info.playTime, 2000);
       ASSERT_TRUE(t.corvis_.SendWord(3012, -3));
       Report r = t.Expect(kUpdate);
       EXPECT_LT(r.info.playTime, 200);
       EXPECT_EQ(r.info.playSpeed, 1);
       EXPECT_TRUE(t.OutHas("play time is zero."));
     }},
    {"ForwardPastTheEndAndTwoEndsOfStreamGiveOneEndOfFile",
     [](CormiraRun& t) {
       t.PlayRecording(2);
       // Four seconds forward from any position in a two-second recording lies past its end.
       ASSERT_TRUE(t.corvis_.SendWord(3009, 4));
       Report end = t.Expect(kEnd);
       EXPECT_EQ(end.info.playStatus, 0);
       ASSERT_TRUE(t.corvis_.Send(3029));
       ASSERT_TRUE(t.corvis_.Send(3029));
       // The stop goes last, so its report comes after both 3029 messages were handled, and a
       // second end report would already be in the count.
       ASSERT_TRUE(t.corvis_.Send(3008));
       t.Expect(kStopped);
       EXPECT_EQ(t.corvis_.Of(kEnd).size(), 1u);
       // A new play may end again.
       ASSERT_TRUE(t.corvis_.Play(PlayRequest(t.files_)));
       t.Expect(kStart);
       EXPECT_EQ(t.Expect(kEnd, 10000).info.playStatus, 0);
     }},
    {"ASpeedBelowOneStartsASecondBeforeTheEnd",
     [](CormiraRun& t) {
       Report r = t.PlayRecording(5, -2);
       EXPECT_GE(r.info.playTime, 4000);
       EXPECT_TRUE(t.OutHas("Rewind play. speed:-2, time:4000/5000"));
       Report jump = t.Expect(kUpdate);
       // From 4000, half a second of play and 2000 ms back give about 2500, well under the limit;
       // without the jump the time would be above 4000.
       EXPECT_LT(jump.info.playTime, 3500) << "2 s back after half a second";
       EXPECT_EQ(jump.info.playSpeed, 1);
     }},
    {"ASpeedBelowOneOnARecordingOfASecondPlaysFromTheStart",
     [](CormiraRun& t) {
       // A second before the end of a one-second recording is 1000 - 1000 = 0, so there is nothing
       // to rewind, and speed 0 becomes normal play.
       Report r = t.PlayRecording(1, 0);
       EXPECT_EQ(r.info.playSpeed, 1);
       EXPECT_LT(r.info.playTime, 500);
       EXPECT_EQ(t.Expect(kEnd).info.playStatus, 0);
     }},
    {"AFileThatIsNoRecordingIsAStartedPlayThatFailed",
     [](CormiraRun& t) {
       ::mkdir(bb::board::Path("/mnt/mmc/INF").c_str(), 0755);
       // The temporary stream is closed at the end of this statement, so the file is complete
       // before cormira starts.
       std::ofstream(bb::board::Path("/mnt/mmc/INF/20240101_000000_INF_1.avi")) << "not a recording";
       t.Start();
       ASSERT_TRUE(t.corvis_.Play(PlayRequest({"/mnt/mmc/INF/20240101_000000_INF_1.avi"})));
       Report r = t.Expect(kStart);
       // The start report alone does not mean that something plays: the failed play is answered
       // with the same id, and only playStatus and errorStatus tell.
       EXPECT_EQ(r.info.playStatus, 0);
       EXPECT_EQ(r.info.errorStatus, 2);
       EXPECT_TRUE(t.OutHas("VP Init error"));
     }},
    {"AZoomWhileStoppedIsOnlyStored",
     [](CormiraRun& t) {
       t.PlayRecording();
       ASSERT_TRUE(t.corvis_.Send(3008));
       EXPECT_EQ(t.Expect(kStopped).info.playStatus, 0);
       ASSERT_TRUE(t.corvis_.Zoom(3016, CORMIRA_ZOOM{1, 3, 10, 20, 160, 96, 200, 120, 480, 320}));
       // There is nothing to pause, but the report carries the stored zoom back. It also shows
       // that the zoom command was handled before the output is searched for its line.
       ASSERT_TRUE(t.corvis_.Send(3006));
       Report r = t.Expect(kPaused);
       EXPECT_EQ(r.info.zoom.zoomStep, 1);
       EXPECT_EQ(r.info.zoom.y, 20);
       EXPECT_EQ(r.info.playStatus, 0);
       EXPECT_FALSE(bbtest::Has(t.Out(), "PLAYER_VP_Zoom."));
     }},
    {"ALayoutWhilePausedPlaysAgainInTheNewLayout",
     [](CormiraRun& t) {
       t.PlayRecording();
       ASSERT_TRUE(t.corvis_.Send(3006));
       t.Expect(kPaused);
       ASSERT_TRUE(t.corvis_.SendWord(3018, 3));
       Report a;
       for (int i = 0; i < 3 && a.info.pipType != 3; ++i) a = t.Expect(kUpdate);  // a tick may come first
       // No resume was sent; the new layout alone takes the play from paused, 2, to playing, 1.
       EXPECT_EQ(a.info.playStatus, 1);
       EXPECT_EQ(a.info.pipType, 3);
       EXPECT_GT(t.Expect(kUpdate).info.playTime, a.info.playTime);
       EXPECT_EQ(t.Camera(20, 20, 440, 120), 2) << "the rear camera alone";
     }},
    {"FastForwardWhilePausedResumesFirst",
     [](CormiraRun& t) {
       t.PlayRecording();
       ASSERT_TRUE(t.corvis_.Send(3006));
       t.Expect(kPaused);
       ASSERT_TRUE(t.corvis_.SendWord(3009, 2));
       // The forward command brings this report about itself, as no 3007 was sent.
       EXPECT_EQ(t.Expect(kResumed).info.playStatus, 1);
       EXPECT_EQ(t.Expect(kUpdate).info.playSpeed, 1);
     }},
    {"APictureShowsAndRefusesThePlayControls",
     [](CormiraRun& t) {
       t.files_ = t.Record(1, 1);
       ::mkdir(bb::board::Path("/mnt/mmc/JPEG").c_str(), 0755);
       // The picture is the first frame of a camera 1 recording, so that Camera can recognise it
       // on the screen.
       ASSERT_EQ(bbtest::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", bb::board::Path(t.files_[0]), "-frames:v", "1",
                              "-f", "image2", bb::board::Path("/mnt/mmc/JPEG/20240101_101010_EVT_1.JPG")})
                     .code(),
                 0);
       t.Start({"-f/mnt/mmc/JPEG/20240101_101010_EVT_1.JPG"});
       Report r = t.Expect(kStart);
       EXPECT_EQ(r.info.playFileType, 1);
       EXPECT_EQ(r.info.chNum, 1);
       EXPECT_EQ(t.Camera(20, 20, 440, 280), 1);
       ASSERT_TRUE(t.corvis_.Send(3006));
       EXPECT_EQ(t.Expect(kPaused).info.playStatus, 1) << "refused";
       ASSERT_TRUE(t.corvis_.SendWord(3015, 500));
       ASSERT_TRUE(t.corvis_.Send(3008));
       EXPECT_EQ(t.Expect(kStopped).info.playStatus, 0);
       // Looked at only after the stop report, when an update caused by the play or by the refused
       // commands would already have arrived.
       EXPECT_TRUE(t.corvis_.Of(kUpdate).empty());
     }},
    {"AMissingPictureAskedForDuringAPlayEndsIt",
     [](CormiraRun& t) {
       t.PlayRecording();
       // A second recording is turned away with "Stop first!" and the first plays on, but a
       // missing picture ends the running play.
       ASSERT_TRUE(t.corvis_.Play(PlayRequest({"/mnt/mmc/JPEG/none.jpg"})));
       Report r = t.Expect(kError);
       EXPECT_EQ(r.info.errorStatus, 1);
       EXPECT_EQ(r.info.playStatus, 0);
       EXPECT_TRUE(bbtest::WaitFor([&] { return t.Camera(20, 20, 440, 280) == 0; }, 5000)) << "nothing plays";
       // The play has really ended, so a new one is accepted without a stop before it.
       ASSERT_TRUE(t.corvis_.Play(PlayRequest(t.files_)));
       EXPECT_EQ(t.Expect(kStart).info.playStatus, 1);
     }},
    {"AFrameRequestGetsNoAnswerAndAWrongSizeIsRefused",
     [](CormiraRun& t) {
       t.PlayRecording();
       std::vector<uint8_t> request(184, 0), record(380, 0);
       ASSERT_TRUE(t.corvis_.Send(3020, request.data(), request.size()));
       ASSERT_TRUE(t.corvis_.Send(3020, record.data(), record.size()));
       ASSERT_TRUE(t.corvis_.Send(3021));
       EXPECT_TRUE(t.OutHas("PLAYER_VP_GetThumbnail: Invalid argsize (380)"));
       EXPECT_TRUE(t.OutHas("player ipc msg : Unknown msg : 3021"));
       EXPECT_FALSE(bbtest::Has(t.Out(), "Invalid argsize (184)"));
       ASSERT_TRUE(t.corvis_.Send(3006));
       t.Expect(kPaused);
       // The pause report just received follows the frame requests, so an answer to one of them
       // would be in this list under another id.
       for (const Report& r : t.corvis_.All()) EXPECT_TRUE(r.id == kStart || r.id == kUpdate || r.id == kPaused);
     }},
    {"ACaptureGoesOnlyToAJpegNameInAJpegFolder",
     [](CormiraRun& t) {
       t.PlayRecording();
       ::mkdir(bb::board::Path("/mnt/mmc/JPEG").c_str(), 0755);
       ASSERT_TRUE(bbtest::WaitFor([&] { return t.Camera(20, 180, 200, 60) == 1; }, 5000)) << "a picture shown";
       ASSERT_TRUE(t.corvis_.Capture("/mnt/mmc/JPEG/20240101_101011_USR_1.jpg"));
       t.Expect(kCaptured);
       bbtest::Result probe =
           bbtest::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                        "csv=p=0", bb::board::Path("/mnt/mmc/JPEG/20240101_101011_USR_1.jpg")});
       // The capture has the size of the screen, 480 by 320, and not the recording's 160 by 96.
       EXPECT_EQ(probe.out, "mjpeg,480,320\n");
       // Each path breaks one rule: another folder, a place off the card, a way back out of the
       // JPEG folder, another extension, a subfolder, no name before the extension, and a mount
       // point that only begins like the card's.
       for (const char* path : {"/mnt/mmc/INF/x.jpg", "/tmp/x.jpg", "/mnt/mmc/JPEG/../INF/x.jpg",
                                "/mnt/mmc/JPEG/x.png", "/mnt/mmc/JPEG/sub/x.jpg", "/mnt/mmc/JPEG/.jpg",
                                "/mnt/mmc1/JPEG/x.jpg"}) {
         ASSERT_TRUE(t.corvis_.Capture(path));
         t.Expect(kNotCaptured);
         // The refusal has to leave no file behind, not merely report a failure.
         EXPECT_NE(::access(bb::board::Path(path).c_str(), F_OK), 0) << path;
       }
       CORMIRA_CAPTURE unterminated;
       std::memset(unterminated.path, 'a', sizeof unterminated.path);
       // Just the 14 characters of the folder are copied, without a terminating zero, so the path
       // begins in the accepted folder and has no end within the slot.
       std::memcpy(unterminated.path, "/mnt/mmc/JPEG/", 14);
       ASSERT_TRUE(t.corvis_.Send(3024, &unterminated, sizeof unterminated));
       t.Expect(kNotCaptured);
     }},
    {"ARecordingDamagedInItsMiddleFailsThePlay",
     [](CormiraRun& t) {
       t.files_ = t.Record(5);
       std::string data = bbtest::ReadFile(bb::board::Path(t.files_[0]));
       size_t pos = 0, seen = 0;
       // In an AVI file 00dc marks a chunk of compressed video of stream 0. Its four-byte size
       // follows at pos + 4 and its data at pos + 8.
       while ((pos = data.find("00dc", pos)) != std::string::npos) {
         uint32_t size = 0;
         std::memcpy(&size, &data[pos + 4], 4);
         // The count goes up first, so that every chunk found is counted; chunks 21 to 30 are then
         // damaged. The size test keeps the writes inside the file's data.
         if (++seen > 20 && seen <= 30 && pos + 8 + size <= data.size()) {
           // The chunk's first five bytes stay as they are. The rest follows a fixed formula, so
           // each run damages the file alike: i = 5 gives 376 & 0xff = 120.
           for (uint32_t i = 5; i < size; ++i) data[pos + 8 + i] = static_cast<char>((i * 73 + 11) & 0xff);
         }
         pos += 8;
       }
       std::ofstream(bb::board::Path(t.files_[0]), std::ios::binary) << data;
       t.Start();
       ASSERT_TRUE(t.corvis_.Play(PlayRequest(t.files_)));
       // The play starts without an error because the first twenty chunks are whole; the failure
       // comes when the damaged ones are reached.
       EXPECT_EQ(t.Expect(kStart).info.errorStatus, 0);
       Report r = t.Expect(kError);
       EXPECT_EQ(r.info.errorStatus, 2);
       EXPECT_EQ(r.info.playStatus, 0);
     }},
    {"SigtermEndsTheResidentPlayer",
     [](CormiraRun& t) {
       t.PlayRecording();
       // Status 0 means that the process left by itself after handling the signal and was not
       // killed by it.
       EXPECT_EQ(t.Terminate(), 0);
       const std::string out = t.Out();
       EXPECT_TRUE(bbtest::Has(out, "Cormira Aborted by signal SIGTERM (15)..\nCormira SIGTERM..")) << out;
       EXPECT_TRUE(bbtest::Has(out, "PLAYER_MSG_ID_SYSTEM_EXIT(0)")) << out;
       EXPECT_TRUE(bbtest::Has(out, "player terminated(0)")) << out;
       EXPECT_TRUE(bbtest::Has(out, "Player ipc msg skip end.")) << out;
     }},
};

// Must stay in the namespace of Scenario, where GoogleTest looks it up to print a row by its name.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class Scenarios : public CormiraRun, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Scenarios, Run) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Cormira, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace cormira_test
