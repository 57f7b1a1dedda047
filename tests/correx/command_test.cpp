// The recorder's command queue: every command of queue 4000 and what the
// recorder reports on queue 1000 for it, in order. Each row runs in a
// process of its own (ctest), on a fresh board.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ipc/ipc.h"
#include "record_net.h"
#include "recorder_harness.h"
#include "records/network.h"

using namespace correx_test;
using Ids = std::vector<uint32_t>;

namespace {

// The table test runs setup, clears the reports kept so far, runs act and then check. Positions in
// r.last inside check therefore count from the first report of act: last[0] belongs to
// expected[0].
struct Row {
  const char* name;
  std::function<void(Recorder&)> setup;  // brings the recorder to the state the row needs
  std::function<Ids(Recorder&)> act;     // the command(s); returns the reports they produced
  Ids expected;
  std::function<void(Recorder&)> check;  // what else must hold afterwards
};

void None(Recorder&) {}

// In each row built with Cmd, count equals the number of expected ids. A report beyond them is not
// part of the comparison, so rows that must rule one out call Quiet in check.
std::function<Ids(Recorder&)> Cmd(uint32_t id, size_t count) {
  return [id, count](Recorder& r) { return r.Command(id, count); };
}

// A command and then the end of the event it started.
std::function<Ids(Recorder&)> EventCmd(uint32_t id) {
  // The id is captured by value because the row calls this function long after EventCmd has
  // returned.
  return [id](Recorder& r) {
    Ids got = r.Command(id, 1);
    // The started report is awaited first, so the event is already running when it is told to end.
    standin::EndEventNow();
    Ids closed = r.Reports(2);
    // The closing pair is appended to the started report: 1104 and then 1105, 1127 become the
    // single list that the row compares.
    got.insert(got.end(), closed.begin(), closed.end());
    return got;
  };
}

std::function<Ids(Recorder&)> Timer(int32_t timer) {
  return [timer](Recorder& r) {
    // The payload is just the 4-byte timer id, not the record that Send would attach.
    r.corvad->SendData(IPC_MSG_ID_CORREX_TIMER, &timer, sizeof timer);
    // No count is passed here, so the same helper serves timer 5, which yields 1126, and timer 7,
    // which yields nothing.
    return r.Quiet(400);
  };
}

void Drive(Recorder& r) { r.StartDrive(); }
void MotionPark(Recorder& r) { r.StartPark(false); }
// The park flavour decides which report names the closed file: a restart from here gives 1113,
// where the rows that start from Drive give 1124.
void TimelapsePark(Recorder& r) { r.StartPark(true); }

bool IsFile(const std::string& devicePath) { return Exists(devicePath); }

// The lists share a pattern. A recording start gives 1114 and 1121, then the id of its own command
// (1093, 1095 or 1096), then 1170. Ending a drive recording gives 1124 for the closed file and
// 1127 for the update before the command's own id, such as 1094 for a stop or 1097 for a restart.
const Row kRows[] = {
    {"Start", None, Cmd(4001, 4), {1114, 1121, 1093, 1170},
     [](Recorder& r) {
       CORREX_INFO own = r.Own();
       EXPECT_STREQ(own.version, "0.20");  // corvad's text is replaced
       // The record sent with the command holds -1 here, so a 1 can only have been set by the
       // recorder. The other rows expect 2 after a live start and 0 after a stop.
       EXPECT_EQ(own.recordStatus, 1);
       EXPECT_EQ(standin::GetStats().lastStartKind, 1);
     }},
    {"DriveStart", None, Cmd(4004, 4), {1114, 1121, 1095, 1170}, None},
    {"ParkStart",
     [](Recorder& r) { r.corvad->Info().recordMode = 1; },
     Cmd(4005, 4), {1114, 1121, 1096, 1170},
     [](Recorder&) { EXPECT_EQ(standin::GetStats().lastStartKind, 4); }},
    {"ErrorRestartReportsInsteadOfStarted",
     [](Recorder& r) { r.corvad->Info().returnMute = 16; },
     Cmd(4001, 3), {1114, 1121, 1122},
     [](Recorder& r) {
       // 1122 takes the place of 1093, and Cmd asked for three reports only, so a late 1170 would
       // show up just here.
       EXPECT_EQ(r.Quiet(), Ids{});  // no stream description either
       // The command carried 16; the recorder's own copy must have it cleared once the restart is
       // reported.
       EXPECT_EQ(r.Own().returnMute, 0);
     }},
    {"Stop", Drive, Cmd(4002, 3), {1124, 1127, 1094},
     [](Recorder& r) {
       // last[0] is the 1124 report, whose payload is the path of the drive file that the stop
       // closed.
       EXPECT_TRUE(IsFile(r.last[0].Text())) << r.last[0].Text();
       EXPECT_EQ(r.Own().recordStatus, 0);
       EXPECT_EQ(Sleeps(), std::vector<int>{});  // a plain stop never waits
     }},
    {"SleepStop", Drive, Cmd(4003, 3), {1124, 1127, 1094}, None},
    {"Restart", Drive, Cmd(4007, 3), {1124, 1127, 1097},
     [](Recorder& r) { EXPECT_EQ(r.Own().recordStatus, 1); }},
    {"LiveStart", None, Cmd(4008, 2), {1114, 1102},
     [](Recorder& r) {
       EXPECT_EQ(r.Own().recordStatus, 2);
       EXPECT_EQ(standin::GetStats().lastStartKind, 64);
     }},
    {"LiveStop", [](Recorder& r) { ASSERT_EQ(r.Command(4008, 2), (Ids{1114, 1102})); }, Cmd(4009, 1), {1103},
     [](Recorder& r) { EXPECT_EQ(r.Own().recordStatus, 0); }},
    {"DriveToPark", Drive, Cmd(4011, 3), {1124, 1127, 1099},
     [](Recorder& r) { EXPECT_EQ(r.Own().recordMode, 1); }},
    {"ParkToDrive", MotionPark, Cmd(4010, 1), {1098},
     [](Recorder& r) { EXPECT_EQ(r.Own().recordMode, 0); }},
    {"DriveRestart", Drive, Cmd(4013, 3), {1124, 1127, 1100},
     [](Recorder&) {
       // It settles after the stop before it starts again.
       std::vector<int> s = Sleeps();
       // One pause of 1000 among the recorded sleeps is enough; others may stand beside it. The
       // plain stop above must show none at all.
       EXPECT_NE(std::find(s.begin(), s.end(), 1000), s.end());
     }},
    {"ParkRestartClosesTheTimelapseFile", TimelapsePark, Cmd(4014, 3), {1113, 1127, 1101}, None},
    {"GsensorEvent", Drive, EventCmd(4026), {1104, 1105, 1127},
     [](Recorder& r) {
       // rfind with position 0 can match only at the very start, so this tests the folder prefix
       // and returns 0 on a match.
       EXPECT_EQ(r.last[1].Text().rfind("/mnt/mmc/EVENT/", 0), 0u) << r.last[1].Text();
       EXPECT_TRUE(IsFile(r.last[1].Text()));
       EXPECT_EQ(r.last[2].Info().eventStatus, 0);  // the update carries the ended event
     }},
    {"ManualEvent", Drive, EventCmd(4027), {1106, 1107, 1127},
     [](Recorder& r) { EXPECT_EQ(r.last[1].Text().rfind("/mnt/mmc/USER/", 0), 0u); }},
    {"MotionEvent", MotionPark, EventCmd(4028), {1109, 1110, 1127},
     [](Recorder& r) { EXPECT_EQ(r.last[1].Text().rfind("/mnt/mmc/PARK/", 0), 0u); }},
    {"SnapshotDuringManualEvent",
     [](Recorder& r) {
       r.StartDrive();
       ASSERT_EQ(r.Command(4027, 1), Ids{1106});
     },
     Cmd(4029, 4), {1111, 1112, 1127, 1112},
     [](Recorder& r) {
       // 1112 comes twice with different payloads: last[1] carries the path of the picture,
       // last[3] the whole record.
       std::string jpeg = r.last[1].Text();
       EXPECT_EQ(jpeg.rfind("/mnt/mmc/JPEG/", 0), 0u) << jpeg;
       // The picture takes its tag from the running event, here USR for the manual one.
       EXPECT_NE(jpeg.find("_USR_1.jpg"), std::string::npos) << jpeg;
       EXPECT_EQ(r.last[3].data.size(), sizeof(CORREX_INFO));
     }},
    {"SnapshotWithoutEventMakesNoFile", Drive, Cmd(4029, 2), {1111, 1112},
     [](Recorder& r) { EXPECT_EQ(r.Quiet(), Ids{}); }},
    {"HighPriorityGsensorReplacesManual",
     [](Recorder& r) {
       r.StartDrive();
       ASSERT_EQ(r.Command(4027, 1), Ids{1106});
     },
     Cmd(4030, 1), {1104},
     [](Recorder& r) {
       EXPECT_EQ(r.Quiet(), Ids{});  // the stopped manual file is not reported
       // Across the event rows the status is 1 for a G-sensor event, 3 for a manual one and 0 when
       // none runs, so this shows which event won.
       EXPECT_EQ(r.Own().eventStatus, 1);
     }},
    {"HighPriorityManualReplacesGsensor",
     [](Recorder& r) {
       r.StartDrive();
       ASSERT_EQ(r.Command(4026, 1), Ids{1104});
     },
     Cmd(4031, 1), {1106}, [](Recorder& r) { EXPECT_EQ(r.Own().eventStatus, 3); }},
    {"EventStop",
     [](Recorder& r) {
       r.StartDrive();
       // The event is ended by command 4032 here and not by EndEventNow, yet it must give the same
       // closing pair, 1105 and 1127.
       ASSERT_EQ(r.Command(4026, 1), Ids{1104});
     },
     Cmd(4032, 2), {1105, 1127}, [](Recorder& r) { EXPECT_EQ(r.Own().eventStatus, 0); }},
    {"TimerRunNotice", None, Timer(5), {1126}, None},
    {"TimerUnknownIdDoesNothing", None, Timer(7), {}, None},
    {"TimerAlive", None,
     [](Recorder& r) {
       int before = r.corvad->AliveCount();
       int32_t one = 1;
       r.corvad->SendData(IPC_MSG_ID_CORREX_TIMER, &one, sizeof one);
       r.Quiet(400);
       EXPECT_GT(r.corvad->AliveCount(), before);
       return Ids{};
     },
     {}, None},
    {"LiveWithoutEncodingIsUnknownToTheStateMachine", Drive,
     [](Recorder& r) {
       // Neither command may produce a report or disturb the running drive recording, whose status
       // stays 1.
       r.corvad->Send(4024);
       r.corvad->Send(4025);
       return r.Quiet(400);
     },
     {}, [](Recorder& r) { EXPECT_EQ(r.Own().recordStatus, 1); }},
    {"OffReasonGoesIntoTheOwnRecord", None,
     [](Recorder& r) {
       r.corvad->Info().offReason = 5;
       r.corvad->Send(4044);
       return r.Quiet(300);
     },
     {}, [](Recorder& r) { EXPECT_EQ(r.Own().offReason, 5); }},
    {"SensorSampleOnlyWhileRecording", None,
     [](Recorder& r) {
       USERDATA_RECORD sample{};
       r.corvad->SendData(4043, &sample, sizeof sample);
       // This gives the recorder time to take the sample. Read straight away, the counter would be
       // 0 even if the sample were going to be accepted.
       r.Quiet(200);
       EXPECT_EQ(standin::GetStats().userData, 0);
       r.StartDrive();
       // The same sample is sent again with recording on. A final count of 1 shows that this one
       // was taken and that the earlier one was dropped, not kept for later.
       r.corvad->SendData(4043, &sample, sizeof sample);
       return r.Quiet(300);
     },
     {}, [](Recorder&) { EXPECT_EQ(standin::GetStats().userData, 1); }},
    {"OversizedPayloadIsCutToTheRecord", None,
     [](Recorder& r) {
       uint8_t big[800];
       std::memset(big, 0x7f, sizeof big);
       // A valid record lies at the front and 0x7f bytes fill the rest of the 800, so the start
       // must look just like that of the Start row.
       std::memcpy(big, &r.corvad->Info(), sizeof(CORREX_INFO));
       r.corvad->SendData(4001, big, sizeof big);
       return r.Reports(4);
     },
     {1114, 1121, 1093, 1170},
     [](Recorder& r) { EXPECT_STREQ(r.Own().version, "0.20"); }},
};

// Rows print as their name.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

}  // namespace

class CommandTable : public ::testing::TestWithParam<Row> {};

TEST_P(CommandTable, ReportsInOrder) {
  const Row& row = GetParam();
  Recorder r;
  row.setup(r);
  // An ASSERT inside a setup function leaves only that function, so the test has to stop itself
  // when the starting state was not reached.
  if (HasFatalFailure()) return;
  // Reports from setup are dropped here; otherwise the positions used in check would shift by
  // their number.
  r.last.clear();
  EXPECT_EQ(row.act(r), row.expected);
  row.check(r);
}

// The row name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Recorder, CommandTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Commands that end in queues other than corvad's.
TEST(Commands, StreamAndFileRemovalCommands) {
  Recorder r;
  // The test reads the HTTP thread's queue in its place.
  RECORD_NET_HttpStop();
  // The drive starts only after the HTTP thread has stopped, so its notice 7011 stays in the queue
  // until the test reads it, followed by 7012 for the stop.
  r.StartDrive();
  r.last.clear();
  // The HTTP thread hears of every start and stop.
  ASSERT_EQ(r.Command(4002, 3), (Ids{1124, 1127, 1094}));
  std::vector<uint32_t> http;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_QUEUE_HTTP) == 1) http.push_back(m.id);
  EXPECT_EQ(http, (Ids{7011, 7012}));

  NETWORK_STREAM_INFO s{};
  std::memset(s.ipaddress, 'a', sizeof s.ipaddress);  // not terminated
  s.video = 2;
  r.corvad->SendData(4057, &s, sizeof s);
  int32_t track = 3;
  r.corvad->SendData(4058, &track, sizeof track);
  // Besides proving that corvad hears nothing of these two commands, the wait lets them reach the
  // streamer queue before the reads below, which do not block.
  ASSERT_EQ(r.Quiet(300), Ids{});
  ASSERT_EQ(IPCMessageReceive(&m, IPC_QUEUE_STREAMER), 1);
  EXPECT_EQ(m.id, 8002u);
  EXPECT_EQ(m.length, sizeof s);
  NETWORK_STREAM_INFO sent;
  std::memcpy(&sent, m.data, sizeof sent);
  // The address was filled to its last byte, so the recorder must have put the terminator there
  // itself; the other fields pass unchanged.
  EXPECT_EQ(sent.ipaddress[sizeof sent.ipaddress - 1], '\0');
  EXPECT_EQ(sent.video, 2);
  ASSERT_EQ(IPCMessageReceive(&m, IPC_QUEUE_STREAMER), 1);
  EXPECT_EQ(m.id, 8004u);
  EXPECT_EQ(m.length, 4u);

  // Removal: a recording of the card goes, a path outside its folders stays.
  std::string recorded = r.last[0].Text();
  // The path comes from the 1124 report of the stop above, still first because nothing was
  // reported since. The file must exist now, or its absence later would prove nothing.
  ASSERT_TRUE(Exists(recorded));
  WriteFile("/mnt/mmc/CONFIG/keep.txt", 1);
  REMOVE_FILE_INFO bad{};
  bad.type = 1;
  bad.ch = 1;
  // The path starts inside INF and climbs out through "..", so a comparison of the prefix alone
  // would accept it.
  std::snprintf(bad.path, sizeof bad.path, "%s", "/mnt/mmc/INF/../CONFIG/keep.txt");
  // It is queued ahead of the valid removal, so it has had its turn by the time the recording is
  // gone.
  r.corvad->SendData(4054, &bad, sizeof bad);
  REMOVE_FILE_INFO rm{};
  rm.type = 1;
  rm.ch = 1;
  std::snprintf(rm.path, sizeof rm.path, "%s", recorded.c_str());
  r.corvad->SendData(4054, &rm, sizeof rm);
  // The file goes first, its thumbnail right after.
  for (int i = 0; i < 50 && (Exists(recorded) || standin::GetStats().thumbDeletes == 0); ++i) r.Quiet(20);
  EXPECT_FALSE(Exists(recorded));
  EXPECT_TRUE(Exists("/mnt/mmc/CONFIG/keep.txt"));
  // Exactly one thumbnail deletion belongs to the valid request; the refused one must not cause a
  // second.
  EXPECT_EQ(standin::GetStats().thumbDeletes, 1);
}

TEST(Commands, FileReportIsFollowedByTheUpdateEvenWhenFilesCloseTogether) {
  Recorder r;
  r.corvad->Info().fileDuration[0] = 1000;  // drive files of one second
  r.corvad->Info().rearConnect[0] = 1;   // two channels close at once
  r.corvad->Info().rearTotal = 1;
  ASSERT_EQ(r.Command(4004, 4), (Ids{1114, 1121, 1095, 1170}));
  // Eight reports are four files: two rounds of one-second files on two channels, each file with
  // its update.
  Ids got = r.Reports(8, 4000);
  ASSERT_EQ(got.size(), 8u);
  // Steps by pairs, so 1124, 1124, 1127, 1127 would fail: each file needs its own update directly
  // behind it.
  for (size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i], 1124u);
    EXPECT_EQ(got[i + 1], 1127u);
  }
}

TEST(Commands, LongFileReportPathIsCut) {
  Recorder r;
  std::string path(900, 'p');
  RecordAppIPCRecDoneCommand(IPC_MSG_ID_CORVAD_ENCODING_INF_REC_DONE, path.c_str());
  // A null path still sends the report, with an empty payload.
  RecordAppIPCRecDoneCommand(IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED, nullptr);
  ASSERT_EQ(r.Reports(2), (Ids{1124, 1105}));
  // Of the 900 characters, 799 arrive.
  EXPECT_EQ(r.last[0].data.size(), 799u);
  EXPECT_EQ(r.last[1].data.size(), 0u);
}

// What the corvad stand-in answers the HTTP thread (asked here directly).
TEST(Commands, CorvadStandinAnswersTheHttpQuestions) {
  Recorder r;
  RECORD_NET_HttpStop();  // the test reads the HTTP thread's queue in its place
  // 1199 and 1201 share the answer id 7006, and the lengths 88 and 56 tell their records apart.
  struct {
    uint32_t question, answer;
    size_t length;
  } cases[] = {{1171, 7001, 340}, {1173, 7002, 136}, {1192, 7003, 104}, {1197, 7004, 20},
               {1198, 7005, 4},   {1199, 7006, 88},  {1201, 7006, 56},  {1200, 7007, 4}};
  for (const auto& c : cases) {
    IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, c.question, nullptr, 0));
    IPC_MESSAGE m{};
    int got = 0;
    // A blocking receive can come back without a message, so it is tried up to ten times before
    // the test gives up.
    for (int i = 0; i < 10 && got != 1; ++i) got = IPCMessageReceiveBlocked(&m, IPC_QUEUE_HTTP);
    ASSERT_EQ(got, 1) << c.question;
    EXPECT_EQ(m.id, c.answer) << c.question;
    EXPECT_EQ(m.length, c.length) << c.question;
  }
  // The streams are passed on to the streaming thread, which answers.
  NETWORK_STREAM_INFO s{};
  s.port = 5004;
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_START, &s, sizeof s));
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_STOP, nullptr, 0));
  for (uint32_t id : {8000u, 8001u}) {
    IPC_MESSAGE m{};
    int got = 0;
    for (int i = 0; i < 10 && got != 1; ++i) got = IPCMessageReceiveBlocked(&m, IPC_QUEUE_STREAMER);
    ASSERT_EQ(got, 1) << id;
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.length, id == 8000u ? sizeof s : 0u);
  }
  // Eight questions from the table plus the two stream commands make ten.
  EXPECT_EQ(r.corvad->Answered(), 10);
}
