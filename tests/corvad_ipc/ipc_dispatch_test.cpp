// Every id of queue 1000: the message a peer sends and what the interface
// thread makes of it, read back from the in-process queue and from the
// queues of the other programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "ipc_fixture.h"
#include "records/debug_mode.h"
#include "records/http_answers.h"

namespace ipc_test {
namespace {

// Types of in-process posts. TakePosts empties type 100 first and type 1000 second, so expected
// posts are listed in that order and not by arrival.
constexpr int UI = 100;
constexpr int ADAS = 1000;

// One message and everything it may cause. Posts and sent messages are compared as complete lists,
// so an empty list demands that nothing comes out; an empty log string only means that the log is
// not looked at.
struct Case {
  uint32_t id;
  Bytes data;
  std::vector<Post> posts;
  std::vector<Sent> sent;  // answers and relays, data compared in full
  std::string log;         // a line the log must hold ("" for none expected)
};

// The name line of an id ("app ipc msg : IPC_MSG_ID_CORVAD_<name>").
std::string Line(const char* name) { return std::string("app ipc msg : IPC_MSG_ID_CORVAD_") + name; }

// Builds the table for the dispatch test. A post is written as type, id, parameter 1, parameter 2
// and payload. Some ids stand in it more than once, with different data, where the data decides
// the result.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Plain notices: no data, one post without parameters.
  const std::pair<uint32_t, int> plain[] = {
      {1006, 210}, {1009, 257}, {1010, 258}, {1011, 226}, {1013, 259}, {1014, 260}, {1016, 265}, {1017, 266},
      {1018, 269}, {1019, 271}, {1020, 272}, {1021, 273}, {1022, 275}, {1023, 277}, {1025, 279}, {1026, 280},
      {1027, 281}, {1028, 289}, {1029, 295}, {1030, 283}, {1031, 286}, {1040, 320}, {1043, 338}, {1045, 340},
      {1046, 341}, {1049, 344}, {1050, 345}, {1051, 346}, {1052, 347}, {1053, 348}, {1062, 349}, {1066, 354},
      {1067, 355}, {1072, 360}, {1075, 363}, {1076, 364}, {1077, 365}, {1078, 366}, {1082, 331}, {1083, 332},
      {1084, 333}, {1085, 367}, {1086, 368}, {1089, 461}, {1091, 463}, {1120, 399}, {1126, 405}, {1129, 408},
      {1132, 1005}, {1151, 418}, {1153, 420}, {1154, 421}, {1155, 422}, {1156, 423}, {1157, 425}, {1158, 426},
      {1159, 427}, {1160, 428}, {1161, 429}, {1162, 430}, {1163, 431}, {1164, 432}, {1165, 433}, {1166, 434},
      {1167, 435}, {1168, 436}, {1173, 445}, {1178, 439}, {1183, 444}, {1189, 449}, {1190, 450}, {1191, 451},
      {1193, 452}, {1194, 453}, {1203, 454}, {1204, 455}, {1205, 456}, {1210, 335}, {1211, 336}, {1214, 458},
  };
  // For example, 1006 without data must give exactly one post of type 100 with id 210, both
  // parameters 0 and no payload.
  for (auto [ipc, app] : plain) cases.push_back({ipc, {}, {{UI, app, 0, 0, {}}}, {}, ""});
  // The recorder's driver-assistance warnings carry a word that is not read.
  for (auto [ipc, app] : {std::pair<uint32_t, int>{1145, 303}, {1146, 301}, {1147, 305}})
    cases.push_back({ipc, Words({9}), {{UI, app, 0, 0, {}}}, {}, Line("ADAS_LDWS")});

  // One word, passed on as parameter 1.
  const std::pair<uint32_t, int> oneWord[] = {
      {1004, 208}, {1005, 209}, {1007, 211}, {1012, 227}, {1024, 278}, {1032, 311}, {1033, 312}, {1034, 313},
      {1035, 314}, {1036, 316}, {1037, 317}, {1038, 318}, {1039, 319}, {1041, 321}, {1042, 322}, {1044, 339},
      {1047, 342}, {1048, 343}, {1054, 323}, {1063, 350}, {1064, 351}, {1065, 352}, {1068, 356}, {1069, 357},
      {1070, 358}, {1071, 359}, {1088, 460}, {1090, 462}, {1115, 394}, {1116, 395}, {1121, 400}, {1125, 404},
      {1137, 412}, {1150, 417}, {1152, 419}, {1179, 440}, {1180, 441}, {1181, 442}, {1195, 353}, {4052, 406},
  };
  // 27 is not 0, so a handler that drops the word is told apart from one that passes it on: 1004
  // with 27 must arrive as post 208 with parameter 1 equal to 27.
  for (auto [ipc, app] : oneWord) cases.push_back({ipc, Words({27}), {{UI, app, 27, 0, {}}}, {}, ""});
  // The word 5 is sent but must not show up in the post, whose parameters stay 0.
  cases.push_back({1002, Words({5}), {{UI, 101, 0, 0, {}}}, {}, Line("RESET")});
  // Takes a whole record as data but posts only the notice; that the stored record stays as it was
  // is checked in the overwrite test below.
  cases.push_back({1008, BytesOf(CORREX_INFO{}), {{UI, 203, 0, 0, {}}}, {}, Line("SD_FILE_INDEX_FULL")});

  // Two words.
  const std::pair<uint32_t, int> twoWords[] = {{1015, 261}, {1057, 1009}, {1058, 1010},
                                               {1059, 1011}, {1060, 1012}, {1061, 1013}};
  // The two values differ, so swapped parameters are noticed, and the negative one shows that the
  // sign survives the trip.
  for (auto [ipc, app] : twoWords) cases.push_back({ipc, Words({3, -4}), {{UI, app, 3, -4, {}}}, {}, ""});

  // Paths and file names: parameter 2 the length, the block the text and
  // its end.
  const std::string path = "/mnt/mmc/DRIVE/20240102_101500_D.avi";
  const std::pair<uint32_t, int> paths[] = {{1105, 384}, {1107, 386}, {1110, 389}, {1112, 391},
                                            {1113, 392}, {1124, 403}, {1128, 407}, {1187, 447},
                                            {1188, 448}};
  // The path has 36 characters, so the message is 37 bytes with its end while parameter 2 is 36.
  // TakePosts copies as many bytes as parameter 2 says, which is why the expected payload stops
  // before the terminating zero.
  for (auto [ipc, app] : paths)
    cases.push_back({ipc, TextBytes(path), {{UI, app, 0, static_cast<int>(path.size()), Bytes(path.begin(), path.end())}}, {}, path});

  // Recorder reports with the recording record (copied, see below).
  const std::pair<uint32_t, int> reports[] = {
      {1093, 372}, {1094, 373}, {1095, 374}, {1096, 375}, {1097, 376}, {1098, 377}, {1099, 378},
      {1100, 379}, {1101, 380}, {1102, 381}, {1103, 382}, {1104, 383}, {1106, 385}, {1108, 387},
      {1109, 388}, {1111, 390}, {1117, 396}, {1118, 397}, {1119, 398}, {1122, 401},
  };
  CORREX_INFO report{};
  report.recordStatus = 1;
  report.resolution.captureWidth[0] = 1920;
  report.resolution.captureHeight[0] = 1080;
  // The posts carry no data, although the message brought a full record: the contents go into the
  // shared recording record, and the post only tells the receiver about the event.
  for (auto [ipc, app] : reports) cases.push_back({ipc, BytesOf(report), {{UI, app, 0, 0, {}}}, {}, ""});
  // The one report in this table that updates the recording record without posting anything.
  cases.push_back({1127, BytesOf(report), {}, {}, Line("ENCODING_UPDATE")});

  DEBUG_MODE mode{};
  mode.enable = 1;
  mode.autoduration = 45;
  // Parameter 2 is the size of the block, and TakePosts reads just that many bytes. The comparison
  // therefore holds only while the structure is 24 bytes long; the same goes for the 136 bytes of
  // the network configuration below.
  cases.push_back({1087, BytesOf(mode), {{UI, 337, 0, 24, BytesOf(mode)}}, {}, Line("SYSTEM_RESET_DEBUG_MODE")});
  NETDEVICE_CONFIG config{};
  config.speakerVolume = 3;
  config.sleepmode = 255;
  cases.push_back({1174, BytesOf(config), {{UI, 446, 0, 136, BytesOf(config)}}, {}, Line("NETWORK_SET_CONFIGURATION")});

  // Driver-assistance posts of type 1000.
  cases.push_back({1142, {}, {{ADAS, 1003, 0, 0, {}}}, {}, Line("DECODING_ADAS_START")});
  cases.push_back({1143, {}, {{ADAS, 1004, 0, 0, {}}}, {}, Line("DECODING_ADAS_STOP")});

  // Values that choose the post.
  cases.push_back({1144, Words({1}), {{UI, 298, 0, 0, {}}}, {}, Line("ADAS_LDWS")});
  // 1144 turns 1 into post 298 and 2 into post 299; 3 is logged under the same name but posts
  // nothing.
  cases.push_back({1144, Words({2}), {{UI, 299, 0, 0, {}}}, {}, Line("ADAS_LDWS")});
  cases.push_back({1144, Words({3}), {}, {}, Line("ADAS_LDWS")});
  cases.push_back({1148, Words({2}), {{UI, 309, 0, 0, {}}}, {}, Line("ADAS_LDWS")});
  // 1148 differs from 1144 in that 1 is the value without a post and 2 the one with it.
  cases.push_back({1148, Words({1}), {}, {}, Line("ADAS_LDWS")});
  cases.push_back({1206, Words({1}), {{UI, 456, 0, 0, {}}}, {}, Line("NETWORK_SIGNAL")});
  cases.push_back({1206, Words({0}), {}, {}, Line("NETWORK_SIGNAL")});
  cases.push_back({1121, {}, {{UI, 400, 7777, 0, {}}}, {}, "fileCount:7777"});
  // A word in the message takes the place of the 7777 that is posted and logged when there is no
  // data.
  cases.push_back({1121, Words({12}), {{UI, 400, 12, 0, {}}}, {}, "fileCount:12"});

  // Logged only.
  cases.push_back({1001, {}, {}, {}, Line("END")});
  cases.push_back({1003, {}, {}, {}, Line("POWER_OFF")});
  // Data of 358 bytes is accepted and leaves no post and no message, only the name line.
  cases.push_back({1141, Bytes(358, 7), {}, {}, Line("DECODING_ADAS_UPDATE")});
  cases.push_back({1149, Words({1}), {}, {}, Line("ADAS_LDWS")});
  NET_INFORMATION set{};
  std::memcpy(set.name, "phone", 5);
  cases.push_back({1172, BytesOf(set), {}, {}, "phone"});

  // Relays to the other programs.
  NETDEVICE_NETCONFIG credentials{};
  // The texts are copied without a terminating zero; the zeroed structure supplies it.
  std::memcpy(credentials.ssid, "Home", 4);
  std::memcpy(credentials.password, "longpassword", 12);
  // A relay changes the queue and the id but must pass the bytes on untouched, and the interface
  // gets no post.
  cases.push_back({1175, BytesOf(credentials), {}, {{9000, 9003, BytesOf(credentials)}}, ""});
  cases.push_back({1184, Words({2}), {}, {{4000, 4058, Words({2})}}, ""});
  NET_BOOKMARK mark{};
  mark.channel = 1;
  mark.index = 14;
  mark.offset = 3000;
  cases.push_back({1196, BytesOf(mark), {}, {{4000, 4059, BytesOf(mark)}}, "Bookmark channel:1, index:14, offset:3000"});

  // Stream descriptions (the stored record is checked in the stream tests).
  NETWORK_STREAM_INFO stream{};
  std::memcpy(stream.ipaddress, "192.168.1.2", 11);
  stream.port = 554;
  cases.push_back({1169, BytesOf(stream), {}, {{4000, 4056, BytesOf(stream)}}, "ip:192.168.1.2, port:554"});
  // Same data as 1169, but this id keeps the description to the program itself: nothing goes to
  // queue 4000.
  cases.push_back({1170, BytesOf(stream), {}, {}, "ip:192.168.1.2, port:554"});
  cases.push_back({1176, BytesOf(stream), {{UI, 437, 0, 0, {}}}, {}, "LIVEVIEW ip:192.168.1.2, port:554"});
  cases.push_back({1177, BytesOf(stream), {{UI, 438, 0, 0, {}}}, {}, "LIVEVIEW change"});
  cases.push_back({1182, BytesOf(stream), {{UI, 443, 0, 0, {}}}, {}, "VOD ip:192.168.1.2, port:554"});

  // Questions of the HTTP thread: the answer's id and size (contents in the
  // answer tests).
  cases.push_back({1171, {}, {}, {{7000, 7001, Bytes(340)}}, "Get Information"});
  // The block of zeros stands for a length only. SizeOnly makes the test compare 104 with the size
  // of the answer and ignore the bytes.
  cases.push_back({1192, {}, {}, {{7000, 7003, Bytes(104)}}, "Get Status"});
  cases.push_back({1197, {}, {}, {{7000, 7004, Bytes(20)}}, "Get LDWS"});
  // The answer to a setting is empty and is compared in full, so data in it would fail the case.
  // The post 457 goes out besides the answer.
  cases.push_back({1198, Words({1920, 1080, 500, 900, 960}), {{UI, 457, 0, 0, {}}}, {{7000, 7005, {}}}, "Set LDWS"});
  cases.push_back({1199, {}, {}, {{7000, 7006, Bytes(88)}}, "Get ADAS"});
  cases.push_back({1201, {}, {}, {{7000, 7006, Bytes(56)}}, "Get ADAS Trigger"});
  // TakeAllSent reads queue 4000 before 7000, so the region command is listed ahead of the answer
  // whichever of them was sent first.
  cases.push_back({1202, Words({2, 0, 0, 1, 50, 1, 50, 0, 30, 0, 0, 1, 0, 1}), {}, {{4000, 4066, Bytes(772)}, {7000, 7007, {}}},
                   "Set ADAS Trigger"});
  // The region starts at a tenth of the 1920 by 1080 picture and covers eight tenths of it, so it
  // ends at 1728 by 972, well inside the picture.
  NET_ADAS adas{};
  adas.version = 2;
  adas.width = 1920;
  adas.height = 1080;
  adas.roi_x = 192;
  adas.roi_y = 108;
  adas.roi_w = 1536;
  adas.roi_h = 864;
  adas.ldws_sense_left = 2;
  adas.ldws_sense_right = 2;
  cases.push_back({1200, BytesOf(adas), {{UI, 457, 0, 0, {}}}, {{4000, 4066, Bytes(772)}, {7000, 7007, {}}}, "Set ADAS"});

  // The clock restore does nothing without a clock driver but log.
  cases.push_back({1114, Bytes(44), {}, {}, "ENCODING_RTC_UPDATE(RTC reset:0)"});
  return cases;
}

// Sizes only for the answers and region commands whose contents the other
// tests check byte for byte.
class IpcDispatch : public IpcTest {};

// An answer on queue 7000 without data is left out on purpose: there the full comparison costs
// nothing and is stricter.
bool SizeOnly(const Sent& s) { return (s.queue == 7000 && !s.data.empty()) || (s.queue == 4000 && s.id == 4066); }

TEST_F(IpcDispatch, EveryIdReachesItsQueueAsItsTableSays) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE("id " + std::to_string(c.id));
    // Report cases overwrite the shared recording record. Zeroing it and setting the capture size
    // again before each id keeps a case from depending on those that ran before it.
    std::memset(AppGetRecordInfo(), 0, sizeof(CORREX_INFO));
    SetCapture(1920, 1080);
    ClearLog();
    Handle(c.id, c.data);
    // Taking the posts also empties the queue, so a stray post is blamed on the id that caused it
    // and not on the next one.
    EXPECT_EQ(TakePosts(), c.posts);
    std::vector<Sent> sent = TakeAllSent();
    // The loop below indexes both lists by the same i, so the test has to stop here when the
    // counts differ.
    ASSERT_EQ(sent.size(), c.sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].queue, c.sent[i].queue);
      EXPECT_EQ(sent[i].id, c.sent[i].id);
      if (SizeOnly(c.sent[i])) {
        EXPECT_EQ(sent[i].data.size(), c.sent[i].data.size());
      } else {
        EXPECT_EQ(sent[i].data, c.sent[i].data);
      }
      EXPECT_TRUE(sent[i].zeroTail) << "bytes past the length are zero";
    }
    if (!c.log.empty()) {
      EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    }
  }
}

TEST_F(IpcDispatch, RecorderReportsOverwriteTheRecordingRecordWhole) {
  CORREX_INFO report{};
  // Neighbouring bytes differ by 13 modulo 256 (1, 14, 27 and so on, with 248 followed by 5), so a
  // copy that is cut short or shifted does not match.
  for (size_t i = 0; i < sizeof report; ++i) reinterpret_cast<uint8_t*>(&report)[i] = static_cast<uint8_t>(i * 13 + 1);
  // Two ids that also post and one, 1127, that does not: the copy must happen either way.
  for (uint32_t id : {1093u, 1127u, 1122u}) {
    std::memset(AppGetRecordInfo(), 0, sizeof(CORREX_INFO));
    Handle(id, BytesOf(report));
    EXPECT_EQ(std::memcmp(AppGetRecordInfo(), &report, sizeof report), 0) << id;
    // The posts are dropped here because the dispatch test already compares them.
    TakePosts();
  }
  // A report that is not a copy (file index full) leaves the record alone.
  std::memset(AppGetRecordInfo(), 0, sizeof(CORREX_INFO));
  Handle(1008, BytesOf(report));
  EXPECT_EQ(AppGetRecordInfo()->recordStatus, 0);
}

TEST_F(IpcDispatch, NameLinesCarryTheirEndings) {
  struct LogCase {
    uint32_t id;
    Bytes data;
    std::string line;
  };
  // The lines are matched to their line break, so extra text after a value fails too. The wording
  // is not uniform and is pinned as it is: 1013 and 1015 begin differently from the rest, and 1070
  // prints its word in hexadecimal, 255 as ff.
  const LogCase cases[] = {
      {1004, Words({1}), "app ipc msg : IPC_MSG_ID_CORVAD_SD1_FORMAT_NOTI\n"},
      {1005, Words({2}), "app ipc msg : IPC_MSG_ID_CORVAD_SD2_FORMAT\n"},
      {1013, {}, "gui Ui msg : IPC_MSG_ID_CORVAD_SCREENSAVER_OFF\n"},
      {1015, Words({2, 3}), "app Ui msg : IPC_MSG_ID_CORVAD_PARK_EVENT_NOTIFICATION. g:2, m:3\n"},
      {1044, Words({1}), "app ipc msg : IPC_MSG_ID_CORVAD_EXIT_PLAY(menuOn:1)\n"},
      {1064, Words({4}), "app ipc msg : IPC_MSG_ID_CORVAD_SPEAKER_VOLUME(4)\n"},
      {1070, Words({255}), "app ipc msg : IPC_MSG_ID_CORVAD_LDWS_ANGLE_TEST(ff)\n"},
      {1088, Words({9}), "app ipc msg : IPC_MSG_ID_CORVAD_CLOCK_AUDIO_NOTI:9\n"},
      {1107, TextBytes("/mnt/mmc/a.avi"), "app ipc msg : IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED(/mnt/mmc/a.avi)\n"},
      {1115, Words({3}), "app ipc msg : IPC_MSG_ID_CORVAD_ENCODING_CALLBACK_ERROR. error_type:3\n"},
      {1187, TextBytes("fw.bin"), "app ipc msg : IPC_MSG_ID_CORVAD_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE:fw.bin\n"},
      {1146, Words({1}), "app ipc msg : IPC_MSG_ID_CORVAD_ADAS_LDWS\n"},
      {4052, Words({6}), "app ipc msg : IPC_MSG_ID_CORREX_ENCODING_ISP_SET(6)\n"},
      {1055, {}, "app ipc msg : Unknown msg - 1055\n"},
  };
  for (const LogCase& c : cases) {
    ClearLog();
    Handle(c.id, c.data);
    // The prefix ties the text to the start of the message, so a name found in the middle of some
    // other line does not count.
    EXPECT_NE(Log().find("[APP] " + c.line), std::string::npos) << c.id << ":\n" << Log();
  }
  // Most of these messages also post. Taking the posts frees the blocks that the path messages
  // allocated.
  TakePosts();
}

TEST_F(IpcDispatch, UnknownIdsAreLoggedAndSilentIdsLeaveNoTrace) {
  // Mostly gaps between handled ids, plus 999 and 4053, which lie just outside the handled ones at
  // either end.
  for (uint32_t id : {1055u, 1056u, 1073u, 1074u, 1079u, 1080u, 1081u, 1092u, 1130u, 1131u, 1185u, 1186u, 1207u,
                      1208u, 1209u, 1212u, 1213u, 1215u, 1216u, 1219u, 999u, 4053u}) {
    ClearLog();
    Handle(id, Words({1}));
    EXPECT_NE(Log().find("app ipc msg : Unknown msg - " + std::to_string(id) + "\n"), std::string::npos) << id;
  }
  // These ids are recognised but do nothing, so the log must stay entirely empty; even the
  // unknown-message line would fail the check.
  for (uint32_t id : {1123u, 1133u, 1134u, 1135u, 1136u, 1138u, 1139u}) {
    ClearLog();
    Handle(id, Words({1}));
    EXPECT_EQ(Log(), "") << id;
  }
  // Checked once after both loops, since neither group may post or send anything.
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_TRUE(TakeAllSent().empty());
}

// This id is not in the dispatch table because its result depends on the program's state as well
// as on the message: with the zeroed state of SetUp it would be dropped.
TEST_F(IpcDispatch, AdasResultsPassOnlyWhileRecordingInDrive) {
  struct ModeCase {
    int recordStatus;
    int recordMode;
    bool passed;
  };
  // Recording status 1 together with mode 0 is the only pair that passes. The other two each
  // change one of the values, which shows that both are tested.
  for (const ModeCase& c : {ModeCase{1, 0, true}, ModeCase{1, 1, false}, ModeCase{0, 0, false}}) {
    GetBlackBoxAppInfo()->recordStatus = c.recordStatus;
    GetBlackBoxAppInfo()->recordMode = c.recordMode;
    Handle(1140, Words({11, 22}));
    std::vector<Post> expected;
    if (c.passed) expected.push_back({ADAS, 1001, 11, 22, {}});
    EXPECT_EQ(TakePosts(), expected) << c.recordStatus << "/" << c.recordMode;
  }
  // Without data the two words are 0.
  GetBlackBoxAppInfo()->recordStatus = 1;
  GetBlackBoxAppInfo()->recordMode = 0;
  Handle(1140, {});
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{ADAS, 1001, 0, 0, {}}}));
}

// Both messages are sent in one test, because the 0 after 1218 proves something only once 1217 has
// made the flag 1.
TEST_F(IpcDispatch, EngineeringFlagFollowsTheBackdoorMessages) {
  Handle(1217, {});
  EXPECT_EQ(GetBlackBoxAppInfo()->engineeringFlag, 1);
  Handle(1218, {});
  EXPECT_EQ(GetBlackBoxAppInfo()->engineeringFlag, 0);
  EXPECT_TRUE(TakePosts().empty());
}

}  // namespace
}  // namespace ipc_test
