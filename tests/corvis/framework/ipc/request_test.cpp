// The request thread's table against the requests as corvis's screens
// expect them to reach corvad, cormira and correx: queue, id, length and
// payload; settings values read at the send; the blocks; the requests that
// are ignored or unknown; the senders' records; the timer callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "ipc/gui_msg.h"
#include "ipc/gui_request.h"
#include "ipc/gui_senders.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "settings/settings.h"
#include "shell/gui_log.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

// Posts requests on the in-process queue, lets the handler take them on the test's own thread and
// reads what arrived on the IPC queues. Handle deals with one posted request; One then drains the
// queues and returns the message as a Sent, or nothing unless exactly one came. Draining means
// each check starts from empty queues, and a message left unread would be counted in the next
// check. Most requests are covered by a table of rows; settings, records, dropped requests and log
// lines have tests of their own.
struct Sent {
  uint32_t queue;
  uint32_t id;
  std::vector<int32_t> words;
};

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_GUI", "3", 1);
    GuiDebugInit();
    IPCMessageInit(0, "request-test");
    // Drops requests left in the process by an earlier test, which Handle would otherwise take
    // first.
    SystemMessageClear(0);
  }
  // Every message on the four queues corvis sends to, in queue order.
  std::vector<IPC_MESSAGE> TakeAll() {
    // The result is ordered by queue and not by time across queues: a message sent early to 4000
    // still comes after later ones to 3000.
    std::vector<IPC_MESSAGE> out;
    for (int q : {1000, 2000, 3000, 4000}) {
      IPC_MESSAGE m;
      while (IPCMessageReceive(&m, q) > 0) out.push_back(m);
    }
    return out;
  }
  // Posts through the in-process queue and lets the request thread's
  // handler take it.
  void Handle() {
    SYSTEM_MESSAGE m;
    // Fails when nothing was posted, so each post needs one Handle of its own.
    ASSERT_EQ(SystemMessageReceive(&m, GUI_MSG_TYPE_UI), 1);
    GuiRequestHandle(m);
  }
  std::optional<Sent> One() {
    auto all = TakeAll();
    // Two messages for one request count as a failure just as none does.
    if (all.size() != 1) return std::nullopt;
    Sent s{all[0].queue, all[0].id, {}};
    // Takes whole words only; one to three bytes left at the end would not appear in the result.
    for (uint32_t i = 0; i + 4 <= all[0].length; i += 4) {
      int32_t w;
      // Copied rather than cast, as the data is a byte array with no promise of alignment for a
      // word.
      std::memcpy(&w, all[0].data + i, 4);
      s.words.push_back(w);
    }
    // Whatever lies past the length must be zero, so that no stale bytes leave with a message.
    for (size_t i = all[0].length; i < IPC_MESSAGE_DATA_SIZE; ++i) EXPECT_EQ(all[0].data[i], 0) << "byte " << i;
    return s;
  }

  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
};

// Requests without a record, as written in the request table of the
// screens' interface to the other programs.
struct Row {
  int request;
  uint32_t queue;
  uint32_t message;
  int params;  // posted with 0, 1 or 2 parameters (7 and 9)
  // The payload expected: empty, {7} or {7, 9}, in step with params.
  std::vector<int32_t> words;
};

// Each row reads request, queue, message, parameter count, payload. {257, 1000, 1015, 2, {7, 9}}
// posts request 257 with 7 and 9 and expects message 1015 on queue 1000 with those two words, 8
// bytes in all.
const Row kRows[] = {
    {201, 1000, 1002, 0, {}},    {202, 1000, 1003, 0, {}},     {205, 1000, 1004, 1, {7}},
    {206, 1000, 1005, 1, {7}},   {208, 1000, 1006, 0, {}},     {209, 1000, 1007, 1, {7}},
    {225, 1000, 1132, 0, {}},    {249, 1000, 1210, 0, {}},     {250, 1000, 1211, 0, {}},
    {257, 1000, 1015, 2, {7, 9}}, {258, 1000, 1024, 1, {7}},   {259, 1000, 1025, 0, {}},
    {262, 1000, 1016, 0, {}},    {263, 1000, 1017, 0, {}},     {265, 1000, 1018, 0, {}},
    {266, 1000, 1019, 0, {}},    {268, 1000, 1020, 0, {}},     {269, 1000, 1021, 0, {}},
    {271, 1000, 1022, 0, {}},    {272, 1000, 1023, 0, {}},     {274, 1000, 1026, 0, {}},
    {275, 1000, 1027, 0, {}},    {280, 1000, 1085, 0, {}},     {281, 1000, 1086, 0, {}},
    {297, 1000, 1028, 0, {}},    {300, 1000, 1029, 0, {}},     {303, 1000, 1030, 0, {}},
    {306, 1000, 1031, 0, {}},    {313, 1000, 1037, 1, {7}},    {316, 1000, 1040, 0, {}},
    {318, 1000, 1042, 1, {7}},   {319, 1000, 1046, 0, {}},     {321, 1000, 1083, 0, {}},
    {322, 1000, 1084, 0, {}},    {323, 1000, 1047, 1, {7}},    {324, 1000, 1048, 1, {7}},
    {325, 1000, 1044, 1, {7}},   {326, 1000, 1052, 0, {}},     {327, 1000, 1053, 0, {}},
    {328, 1000, 1054, 1, {7}},   {331, 1000, 1062, 0, {}},     {332, 1000, 1063, 1, {7}},
    {333, 1000, 1064, 1, {7}},   {334, 1000, 1065, 1, {7}},    {335, 1000, 1066, 0, {}},
    {336, 1000, 1067, 0, {}},    {337, 1000, 1068, 1, {7}},    {338, 1000, 1069, 1, {7}},
    {339, 1000, 1070, 1, {7}},   {340, 1000, 1071, 1, {7}},    {341, 1000, 1072, 0, {}},
    {344, 1000, 1075, 0, {}},    {345, 1000, 1076, 0, {}},     {346, 1000, 1077, 0, {}},
    {347, 1000, 1078, 0, {}},    {351, 1000, 1088, 1, {7}},    {352, 1000, 1089, 0, {}},
    {353, 1000, 1090, 1, {7}},   {354, 1000, 1091, 0, {}},     {355, 1000, 1009, 0, {}},
    {356, 1000, 1010, 0, {}},    {357, 1000, 1011, 0, {}},     {358, 1000, 1012, 1, {7}},
    {359, 1000, 1013, 0, {}},    {360, 1000, 1014, 0, {}},     {363, 1000, 1082, 0, {}},
    {385, 1000, 1043, 0, {}},    {387, 1000, 1049, 0, {}},     {388, 1000, 1051, 0, {}},
    {389, 1000, 1057, 2, {7, 9}}, {390, 1000, 1058, 2, {7, 9}}, {391, 1000, 1059, 2, {7, 9}},
    {392, 1000, 1060, 2, {7, 9}}, {393, 1000, 1061, 2, {7, 9}}, {414, 1000, 1150, 1, {7}},
    {415, 1000, 1151, 0, {}},    {416, 1000, 1152, 1, {7}},    {417, 1000, 1153, 0, {}},
    {418, 1000, 1154, 0, {}},    {419, 1000, 1155, 0, {}},     {420, 1000, 1156, 0, {}},
    {424, 1000, 1214, 0, {}},
    {369, 3000, 3006, 0, {}},    {370, 3000, 3007, 0, {}},     {371, 3000, 3008, 0, {}},
    {372, 3000, 3009, 1, {7}},   {373, 3000, 3010, 0, {}},     {374, 3000, 3011, 0, {}},
    {375, 3000, 3012, 1, {7}},   {376, 3000, 3013, 0, {}},     {377, 3000, 3014, 0, {}},
    {378, 3000, 3015, 1, {7}},   {381, 3000, 3018, 1, {7}},
};

// The values 7 and 9 differ so that swapped parameters show. A count other than 0, 1 or 2 posts
// nothing.
void Post(int id, int params) {
  if (params == 0) GuiCommand(id);
  if (params == 1) GuiParamCommand(id, 7);
  if (params == 2) Gui2ParamCommand(id, 7, 9);
}

TEST_F(RequestTest, EachRequestSendsItsMessage) {
  for (const Row& r : kRows) {
    Post(r.request, r.params);
    Handle();
    auto s = One();
    // Stops at the first row without a single message, because the checks below read through s.
    ASSERT_TRUE(s.has_value()) << r.request;
    EXPECT_EQ(s->queue, r.queue) << r.request;
    EXPECT_EQ(s->id, r.message) << r.request;
    EXPECT_EQ(s->words, r.words) << r.request;
  }
}

TEST_F(RequestTest, SettingChangesSendTheValueStoredAtTheSend) {
  const struct {
    int request;
    uint32_t message;
    // The setter for the stored value, which returns 0 on success.
    int (*set)(int);
    int value;
  } rows[] = {{308, 1032, SetVoiceRecordValue, 0}, {309, 1033, SetVoiceMentValue, 0},
              {311, 1035, SetEffectSoundValue, 0}, {314, 1038, SetPIPPosValue, 3},
              {315, 1039, SetPlayListTypeValue, 1}, {317, 1041, SetParkOffValue, 1}};
  for (const auto& r : rows) {
    // The posted 7 equals none of the stored values, so a payload taken from the parameter instead
    // of the settings would be noticed.
    GuiParamCommand(r.request, 7);
    ASSERT_EQ(r.set(r.value), 0) << r.request;  // changed after the post
    Handle();
    auto s = One();
    ASSERT_TRUE(s.has_value()) << r.request;
    EXPECT_EQ(s->id, r.message);
    EXPECT_EQ(s->words, (std::vector<int32_t>{r.value})) << r.request;
    EXPECT_TRUE(log_.Has(" - " + std::to_string(r.value) + "\n")) << log_.Text();
  }
  // The three warning switches in one word: lane departure, stop-and-go,
  // then key 62.
  SetAdasTypeValue(60, 1);
  // The middle switch is off between two that are on, so the word has one byte each of 1, 0 and 1:
  // 0x00010001.
  SetAdasTypeValue(61, 0);
  SetAdasTypeValue(62, 1);
  GuiCommand(312);
  Handle();
  auto s = One();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->id, 1036u);
  EXPECT_EQ(s->words, (std::vector<int32_t>{0x10001}));
}

TEST_F(RequestTest, RecordsTravelInBlocksCutToTheirSize) {
  DEBUG_MODE mode{};
  mode.enable = 1, mode.autoduration = 45, mode.gpslog = 1;
  GuiDebugModeParamCommand(261, &mode);
  Handle();
  auto all = TakeAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].queue, 1000u);
  EXPECT_EQ(all[0].id, 1087u);
  // The length is that of the record itself, with nothing added for the block it travelled in.
  ASSERT_EQ(all[0].length, sizeof mode);
  EXPECT_EQ(std::memcmp(all[0].data, &mode, sizeof mode), 0);

  // Ten different values, so that a field copied to the wrong place is seen in the bytes and in
  // the log line.
  CORMIRA_ZOOM z{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  GuiZoomCommand(380, z);
  Handle();
  CORMIRA_CAPTURE c{};
  std::strcpy(c.path, "/mnt/mmc/JPEG/capture.jpg");
  GuiPlayCaptureCommand(384, c);
  Handle();
  REMOVE_FILE_INFO f{32, 1, "/mnt/mmc/JPEG/x.jpg"};
  GuiFileRemoveCommand(426, &f);
  Handle();
  CORMIRA_INFO thumb{};
  std::strcpy(thumb.filePath[0], "/mnt/mmc/INF/a.avi");
  GuiPlayCommand(383, thumb);
  Handle();
  // A block longer than its record is cut to the record.
  void* big = bbMemAlloc(100);
  // Fills only the first 40 of the 100 bytes; the rest must not travel, so a length of 40 is
  // expected.
  std::memcpy(big, &z, sizeof z);
  // Built by hand because the block's length has to differ from the record's. The test does not
  // free the block after handing it over.
  SystemMessageSend(SYSTEM_MESSAGE{GUI_MSG_TYPE_UI, 379, 0, 100, big});
  Handle();
  all = TakeAll();
  ASSERT_EQ(all.size(), 5u);
  // In the order TakeAll returns them: queue 3000 in sending order, with 380, 384, 383 and 379,
  // then 4000 with request 426, though that was posted before 383.
  const struct {
    uint32_t queue, id, length;
    const void* record;
  } expected[] = {{3000, 3017, 40, &z}, {3000, 3024, 256, &c}, {3000, 3020, 380, &thumb}, {3000, 3016, 40, &z},
                  {4000, 4054, 136, &f}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(all[i].queue, expected[i].queue) << i;
    EXPECT_EQ(all[i].id, expected[i].id) << i;
    ASSERT_EQ(all[i].length, expected[i].length) << i;
    EXPECT_EQ(std::memcmp(all[i].data, expected[i].record, expected[i].length), 0) << i;
  }
  EXPECT_TRUE(log_.Has("gui Ui msg : GUI_MSG_ID_UI_PLAYER_ZOOM_EXIT(step:1,pip:2,x:3,y:4,sw:5,sh:6,dw:7,dh:8)\n"));
  EXPECT_TRUE(log_.Has("gui Ui msg : GUI_MSG_ID_UI_PLAYER_CAPTURE(/mnt/mmc/JPEG/capture.jpg)\n"));
  EXPECT_TRUE(log_.Has("gui Ui msg : GUI_MSG_ID_UI_PLAY_FILE_REMOVE:/mnt/mmc/JPEG/x.jpg\n"));
}

TEST_F(RequestTest, ARequestMissingItsRecordIsDropped) {
  // These requests all need a record and get neither a block nor a length.
  for (int id : {261, 368, 379, 380, 383, 384}) {
    SystemMessageSend(SYSTEM_MESSAGE{GUI_MSG_TYPE_UI, id, 0, 0, nullptr});
    Handle();
  }
  // Here the block exists but its stated length is 0, which is enough to drop the request.
  void* block = bbMemAlloc(136);
  SystemMessageSend(SYSTEM_MESSAGE{GUI_MSG_TYPE_UI, 426, 0, 0, block});
  Handle();
  EXPECT_TRUE(TakeAll().empty());
  // Six and not seven, since 426 reports its missing record with a line of its own.
  EXPECT_EQ(log_.Count("without its record. Skip"), 6u) << log_.Text();
  EXPECT_TRUE(log_.Has("gui Ui msg : GUI_MSG_ID_UI_PLAYER_THUMB\n")) << "383 is logged first";
  EXPECT_TRUE(log_.Has("gui Ui msg : GUI_MSG_ID_UI_PLAY_FILE_REMOVE err\n"));
}

TEST_F(RequestTest, IgnoredAndUnknownRequestsSendNothing) {
  for (int id : {310, 364, 365, 366, 421}) {
    GuiParamCommand(id, 1);
    Handle();
  }
  // Has to come before the unknown ids, which do log a line with this text.
  EXPECT_FALSE(log_.Has("gui Ui msg")) << log_.Text();
  for (int id : {203, 211, 279, 427}) {
    GuiCommand(id);
    Handle();
    EXPECT_TRUE(log_.Has("gui Ui msg : Unknown msg - " + std::to_string(id) + "\n")) << log_.Text();
  }
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(RequestTest, TheLogLinesShowNamesValuesAndTheirLevels) {
  ::setenv("BB_DEBUG_GUI", "0", 1);
  // The level is read again here, as the one from SetUp would let more lines through.
  GuiDebugInit();
  for (int id : {201, 249, 250, 424, 415, 419}) {
    GuiCommand(id);
    Handle();
  }
  // Compares the whole text, so it also proves that 201, 415 and 419 print nothing at level 0.
  EXPECT_EQ(log_.Text(), "[GUI] gui Ui msg : GUI_MSG_ID_UI_WIFI_ON_REQUEST\n"
                         "[GUI] gui Ui msg : GUI_MSG_ID_UI_WIFI_OFF_REQUEST\n"
                         "[GUI] gui Ui msg : GUI_MSG_ID_UI_GPS_COLD_START\n");
  ::setenv("BB_DEBUG_GUI", "1", 1);
  GuiDebugInit();
  log_.Clear();
  GuiParamCommand(206, 1);
  Handle();
  // The angle is printed in hexadecimal: 0x1f appears as 1f, not 31.
  GuiParamCommand(339, 0x1f);
  Handle();
  Gui2ParamCommand(389, 3, 4);
  Handle();
  GuiParamCommand(323, 1);
  Handle();
  EXPECT_EQ(log_.Text(), "[GUI] gui Ui msg : GUI_MSG_ID_UI_SD1_FORMAT_START_REQUEST\n"
                         "[GUI] gui Ui msg : GUI_MSG_ID_UI_LDWS_ANGLE_TEST(angle:1f)\n"
                         "[GUI] gui Ui msg : GUI_MSG_ID_UI_ADAS_FRONT_REGION_VERTICAL - ver(3) hori(4)\n"
                         "[GUI] gui Ui msg : GUI_MSG_ID_UI_EXIT_SETTING(menuOn:1)\n");
  // Empties the queues of the messages these requests sent, which this test does not look at.
  TakeAll();
}

TEST_F(RequestTest, SendersFillTheirRecordsAndZeroTheRest) {
  // Sends directly to the IPC queue without a request in between, so no Handle is needed.
  GuiAppIPC2ParamCommand(1015, 3, 5);
  auto s = One();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->words, (std::vector<int32_t>{3, 5}));
  // A timer expiry comes back to corvis's own queue.
  GuiTimerCallback(7);
  s = One();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->queue, 2000u);
  EXPECT_EQ(s->id, 2019u);
  EXPECT_EQ(s->words, (std::vector<int32_t>{7}));
  REMOVE_FILE_INFO f{1, 2, "/mnt/mmc/INF/x.avi"};
  GuiRecordFileRemoveCommand(4054, &f);
  s = One();  // checks the 664 bytes after the record
  ASSERT_TRUE(s.has_value());
  // The record is 136 bytes, which makes 34 words.
  EXPECT_EQ(s->words.size(), 34u);
}

}  // namespace
