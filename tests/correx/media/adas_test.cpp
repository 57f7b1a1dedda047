// The driver-assistance link over the real pipeline and its scripted engine
// on the manual media clock: the board's scenario (sim/adas) gives the
// engine's results, the link turns them into warnings for corvad behind its
// speed gates, and the reports are read from queue 1000.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvad_standin.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "media/adas_script.h"
#include "media/record_media.h"
#include "media/record_media_pipeline.h"
#include "media/record_osd.h"
#include "media/vrkbb_testing.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_main.h"
#include "record_msg.h"
#include "sim_board.h"
#include "support/log_capture.h"

namespace {

// One report as the tests compare it. Vectors of these are matched whole, so an additional,
// missing or reordered warning fails a test; the stream operator below lets a failure print as
// 1144(1).
struct Warning {
  uint32_t id;
  int32_t value;
  bool operator==(const Warning& o) const { return id == o.id && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Warning& w) { return os << w.id << "(" << w.value << ")"; }
using Warnings = std::vector<Warning>;

// Replaces the recorder's sleep while a test runs, so its waits return at once. TearDown puts the
// default back with nullptr.
void NoSleep(int) {}

class AdasLink : public ::testing::Test {
 protected:
  // The card and both queues are emptied first, so nothing left by an earlier test is read. The
  // shared record is filled in before the services and the recorder are opened.
  void SetUp() override {
    ::setenv("BB_SIM_CAMERA_SIZE", "128x72", 1);
    correx_test::ResetCard(64ull << 20);
    RecordSetSleep(NoSleep);
    IPCMessageClear(IPC_QUEUE_CORVAD);
    IPCMessageClear(IPC_QUEUE_CORREX);
    corvad = std::make_unique<standin::Corvad>();
    CORREX_INFO& i = corvad->Info();
    // Ten pictures a second makes one picture per 100 ms of the manual clock, which the lost-fix
    // test relies on.
    for (int ch = 0; ch < 4; ch++) i.fps.driveCapFPS[ch] = i.fps.driveEncFPS[ch] = 10;
    i.adas = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;  // every warning, the rear one too
    // One rear camera is connected, so channel 1 has a debug line of its own and the rear warning
    // can be tested.
    i.rearConnect[0] = 1;
    ASSERT_EQ(RecordServicesOpen(), 0);
    const int channels[3] = {1, 0, 0};
    ASSERT_EQ(RecordInit(1, 0, channels, 0, 0), 0);
  }
  // Takes down in the reverse order of SetUp: the recorder, then its services, then the corvad
  // side they talk to.
  void TearDown() override {
    RecordIPCCommand(IPC_QUEUE_CORREX, static_cast<uint32_t>(RECORD_MSG_ID_EXIT));
    RecordDestroy();
    RecordServicesClose();
    corvad.reset();
    RecordSetSleep(nullptr);
  }
  // The temporary stream closes at the end of the statement, so the whole script is on disk on
  // return. Tests that need a script write it before Drive.
  void Scenario(const std::string& lines) {
    std::ofstream(correx_test::HostPath(bb::media::kAdasScriptPath)) << lines;
  }
  // Returns once the stream info has come, so the clock is not moved before the recorder has
  // answered the start. A failed ASSERT leaves only this helper; the calling test goes on.
  void Drive() {
    corvad->Send(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
    ASSERT_TRUE(corvad->WaitFor(IPC_MSG_ID_CORVAD_NETWORK_STREAM_INFO, 5000));
  }
  void Stop() {
    corvad->Send(IPC_MSG_ID_CORREX_ENCODING_STOP);
    ASSERT_TRUE(corvad->WaitFor(IPC_MSG_ID_CORVAD_ENCODING_STOPPED, 5000));
  }
  void Advance(int ms) { ASSERT_EQ(VRKBB_TestAdvance(RECORD_VVR_PipelineHandle(), ms), 0); }
  // The warnings (1140, 1144-1148) that came.
  Warnings Taken() {
    // Reads until Next gives nothing within its 200 limit. Other reports are taken off the queue
    // and dropped, so a call whose result is ignored serves to empty it.
    Warnings w;
    for (;;) {
      standin::Report r;
      if (!corvad->Next(&r, 200)) return w;
      if (r.id == 1140 || (r.id >= 1144 && r.id <= 1148)) w.push_back({r.id, r.Int()});
    }
  }
  std::string DebugLine(int channel) {
    char line[160];
    RECORD_VVR_ExtAdasDebugStr(line, sizeof line, channel);
    return line;
  }

  // Built before SetUp and destroyed after TearDown, so the manual clock is in place for the
  // pipeline's whole life.
  bb::media::testing::ManualMediaClock clock;
  std::unique_ptr<standin::Corvad> corvad;
};

// The pairs sit on both sides of each gate: lane and front need 50, rear needs 30, and the lights
// and the vehicle ahead need standstill. In the early-lane case the result at 1.5 s is dropped and
// the one at 2.6 s gives 1144(2). A front value of 99 and a red light give no report.
TEST_F(AdasLink, WarningsPassTheirSpeedGatesAfterTwoSecondsOfSpeed) {
  struct Case {
    const char* what;
    const char* scenario;
    Warnings expected;
  };
  const Case cases[] = {
      {"lane at 49", "at 0 speed 49\nat 2.5 ldws left\n", {}},
      {"lane at 50", "at 0 speed 50\nat 2.5 ldws left\n", {{1144, 1}}},
      {"lane before two seconds of speed", "at 0 speed 50\nat 1.5 ldws right\nat 2.6 ldws right\n", {{1144, 2}}},
      {"rear at 29", "at 0 speed 29\nat 2.5 rcws\n", {}},
      {"rear at 30", "at 0 speed 30\nat 2.5 rcws\n", {{1147, 1}}},
      {"front collision", "at 0 speed 60\nat 2.5 fcws 99\nat 2.8 fcws 4\n", {{1146, 4}}},
      {"front collision at 49", "at 0 speed 49\nat 2.5 fcws 4\n", {}},
      {"traffic lights", "at 0 speed 0\nat 2.5 tlds red\nat 2.8 tlds green\n", {{1148, 2}}},
      {"lights only standing", "at 0 speed 10\nat 2.5 tlds green\nat 2.7 fvsa\n", {}},
      {"vehicle ahead starts", "at 0 speed 0\nat 2.5 fvsa\n", {{1145, 1}}},
  };
  for (const Case& c : cases) {
    Scenario(c.scenario);
    Drive();
    // Throws away what the start itself reported, so only warnings from the scenario are compared.
    Taken();
    // Passes the latest scripted entry, at 2.8 s.
    Advance(3500);
    EXPECT_EQ(Taken(), c.expected) << c.what;
    Stop();
  }
}

TEST_F(AdasLink, CalibrationShowsAsNineAndOldResultsClearTheLine) {
  bbtest::LogCapture log;
  Scenario("at 0 speed 60\nat 0 ms 12\nat 2.5 fcws 99\nat 2.6 ldws left\n");
  Drive();
  Advance(2800);
  EXPECT_TRUE(log.Has("FCWS: CALIBRATING... (99)"));
  EXPECT_TRUE(log.Has("LDWS: LEFT LANE WARNING!"));
  // The engine's 99 is shown as the single digit 9.
  EXPECT_EQ(DebugLine(0), "[KT-71A] 060KM/H ADAS1 LD:1 FC:9 FV:0 TL:0 - 012ms");
  EXPECT_EQ(DebugLine(1), "[KT-71A] 060KM/H ADAS0 RC:0 - 012ms");
  EXPECT_EQ(DebugLine(2), "");
  // The clock now stands at 6.0 s, 3.4 s after the lane warning at 2.6 s. Speed and analysis time
  // stay in the line; only the warning digits and the ADAS flag fall back.
  Advance(3200);  // more than three seconds after the last warning
  EXPECT_EQ(DebugLine(0), "[KT-71A] 060KM/H ADAS0 LD:0 FC:0 FV:0 TL:0 - 012ms");
  Stop();
}

// Before the first drive start the link has no set-up and names the
// recorder's own model.
TEST_F(AdasLink, TheDebugLineBeforeAnySetUpNamesTheRecordersModel) {
  EXPECT_EQ(DebugLine(0), "[KT-71A] ---KM/H ADAS0 LD:0 FC:0 FV:0 - 000ms");
}

TEST_F(AdasLink, AFixLostForOneCallStartsTheWaitAgain) {
  auto fix = [](bool on) {
    // Status and speed change under one lock, so the recorder's threads cannot see one without the
    // other.
    auto lock = RecordContextLock();
    RecordCtx().userData.status = on ? 0x04 : 0;
    RecordCtx().userData.speed = 70;
  };
  fix(true);
  Scenario("at 3.2 ldws left\nat 4.2 ldws right\n");
  Drive();
  Advance(1500);
  fix(false);
  Advance(100);  // one analysed picture without a fix
  fix(true);
  Advance(3000);
  EXPECT_EQ(Taken(), (Warnings{{1144, 2}}));
  Stop();
}

TEST_F(AdasLink, TheEngineIsOffOutsideDriveRecordingAndForOtherChannels) {
  bbtest::LogCapture log;
  uint8_t header[VRKBB_ADAS_HEADER_SIZE] = {0};
  VRKBB_ADAS_CONFIG cfg{};
  cfg.enable = 1;
  EXPECT_EQ(RECORD_VVR_ExtAdasCallback(0, &cfg, header, nullptr), 0);  // not recording
  EXPECT_EQ(cfg.enable, 0);
  Drive();
  // Set again before the call, so that the 0 expected afterwards must come from the callback.
  cfg.enable = 1;
  EXPECT_EQ(RECORD_VVR_ExtAdasCallback(2, &cfg, header, nullptr), 0);
  EXPECT_EQ(cfg.enable, 0);
  EXPECT_TRUE(log.Has("RECORD_VVR_ExtAdasCallback: Invalid ch[2] for ADAS!"));
  // The header's speed is taken from then on.
  int32_t speed = 55;
  // Offset 10 is not aligned for a 32-bit value, hence the copy by bytes.
  std::memcpy(header + 10, &speed, sizeof speed);
  EXPECT_EQ(RECORD_VVR_ExtAdasCallback(0, &cfg, header, nullptr), 1);
  EXPECT_EQ(RECORD_VVR_ExtAdasCallback(0, &cfg, header, nullptr), 1);
  EXPECT_EQ(cfg.speedValid, 1);
  EXPECT_EQ(cfg.speed, 55);
  EXPECT_EQ(cfg.enable, 1);
  Stop();
}

TEST_F(AdasLink, LaneAndStopAndGoAnalysesReportWhileDriving) {
  Scenario("at 1.0 raw left\nat 1.2 raw right\nat 2.5 stopngo go\nat 2.6 stopngo wait\nat 2.7 raw left\n");
  Drive();
  VRKBB_HANDLE h = RECORD_VVR_PipelineHandle();
  auto control = [h] {
    VRKBB_ADAS_CONTROL c{};
    VRKBB_TestGetAdasControl(h, &c);
    return c;
  };
  corvad->Send(IPC_MSG_ID_CORREX_ENCODING_LDWS_START);
  // The command is handled on another thread. The clock must stand still until the analysis is on,
  // or the entries at 1.0 and 1.2 s could pass unseen.
  ASSERT_TRUE(bbtest::Eventually([&] { return control().ldws == 1; }));
  Taken();
  Advance(2000);
  EXPECT_EQ(Taken(), (Warnings{{1140, 2}, {1140, 3}}));
  // The stop-and-go block takes the analysis over.
  corvad->Send(IPC_MSG_ID_CORREX_ENCODING_STOPNGO_START);
  ASSERT_TRUE(bbtest::Eventually([&] { return control().stopngo == 1; }));
  // Runs from 2.0 to 3.0 s. Go gives 1140(1), wait gives nothing, and the lane result at 2.7 s is
  // ignored because stop-and-go has taken over.
  Advance(1000);
  EXPECT_EQ(Taken(), (Warnings{{1140, 1}}));
  Stop();
}

}  // namespace
