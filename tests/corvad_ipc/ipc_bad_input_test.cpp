// Bad input from the peers: records of the wrong length, empty payloads,
// texts without their end, values out of range, and lengths and bytes that
// do not agree. Nothing may be copied past a record, nothing half-stored,
// and every question still gets its answer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/ipc/app_ipc.h"
#include "app/ipc/app_records.h"
#include "ipc_fixture.h"
#include "records/debug_mode.h"
#include "records/http_answers.h"
#include "settings/settings.h"
#include "test_root.h"

namespace ipc_test {
namespace {

// A message whose data area and length the test fills as it likes.
void HandleRaw(uint32_t id, uint32_t length, const std::string& bytes) {
  IPC_MESSAGE m;
  // Zeroing first means the part of the data area that `bytes` does not fill reads as 0, so what a
  // handler finds there is the same on each run.
  std::memset(&m, 0, sizeof m);
  m.queue = IPC_QUEUE_CORVAD;
  m.id = id;
  m.length = length;
  // Only the copy is limited to the data area; `length` goes into the message as given. So the two
  // can disagree on purpose, as with a length of 5000 and 4 bytes of data.
  std::memcpy(m.data, bytes.data(), bytes.size() < sizeof m.data ? bytes.size() : sizeof m.data);
  AppIpcHandleMessage(m);
}

// Keeps the order of the messages, so comparing the result with a list checks how many were sent
// and in what order, not just which ids.
std::vector<uint32_t> Ids(const std::vector<Sent>& sent) {
  std::vector<uint32_t> ids;
  for (const Sent& s : sent) ids.push_back(s.id);
  return ids;
}

// A wrong size is a non-fatal failure: the copy takes the smaller of the two sizes and the rest of
// `v` stays 0, so the caller's checks still run on defined values.
template <class T>
T FromBytes(const Bytes& b) {
  T v{};
  EXPECT_EQ(b.size(), sizeof v);
  std::memcpy(&v, b.data(), b.size() < sizeof v ? b.size() : sizeof v);
  return v;
}

class IpcBadInput : public IpcTest {};

// The cases share one fixture and run in table order. The loop at the end puts back the record,
// the stream description, the settings and the log before each one, so a case may change those
// freely.
TEST_F(IpcBadInput, EachIsRefusedOrBoundedAndQuestionsStillGetAnswers) {
  CORREX_INFO marked{};
  // A status of -1 differs from the 0 of a cleared record, so a wipe shows. The capture size
  // equals the width and height in `adas` below, so region cases are not turned away as another
  // resolution.
  marked.recordStatus = -1;
  marked.resolution.captureWidth[0] = 1920;
  marked.resolution.captureHeight[0] = 1080;
  // Compares the whole record, so a partial copy is noticed as well as a full one. The lambda
  // holds its own copy of `marked`.
  auto recordUnchanged = [marked] { return std::memcmp(AppGetRecordInfo(), &marked, sizeof marked) == 0; };
  // A request that is in order: 1536 x 864 is 80 % of the picture, centred at (1920 - 1536) / 2 =
  // 192 and (1080 - 864) / 2 = 108. Cases copy it and spoil single fields, so the outcome depends
  // on those fields alone.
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

  struct Case {
    const char* name;
    std::function<void()> run;  // sends and checks
  };
  const std::vector<Case> cases = {
      {"report one byte short is not copied, but still reported",
       [&] {
         // 0x5A occurs in none of the bytes set in `marked`, so even one copied byte would make
         // the comparison fail.
         Handle(1094, Bytes(771, 0x5A));
         EXPECT_TRUE(recordUnchanged());
         // The post carries no payload: the event is still announced although its contents were
         // dropped.
         EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 373, 0, 0, {}}}));
         EXPECT_NE(Log().find("771 bytes, not a 772-byte CORREX_INFO; not copied"), std::string::npos);
       }},
      {"empty report does not wipe the record",
       [&] {
         Handle(1093, {});
         EXPECT_TRUE(recordUnchanged());
         EXPECT_EQ(AppGetRecordInfo()->recordStatus, -1);
         EXPECT_EQ(TakePosts().size(), 1u);
       }},
      {"report longer than the record is not copied",
       [&] {
         // 800 bytes fill the data area and exceed the 772-byte record by 28; the report is
         // refused whole, not cut to fit.
         Handle(1127, Bytes(800, 0x5A));
         EXPECT_TRUE(recordUnchanged());
       }},
      {"debug switches of the wrong size are not posted",
       [&] {
         Handle(1087, Bytes(23, 1));
         EXPECT_TRUE(TakePosts().empty());
       }},
      {"stream description one byte short is not stored nor passed on",
       [&] {
         Handle(1169, Bytes(479, 'A'));
         // The loop cleared the stored description, so a first byte of 0 instead of 'A' shows that
         // nothing was written.
         EXPECT_EQ(AppGetStreamInfo()->ipaddress[0], 0);
         EXPECT_TRUE(TakeAllSent().empty());
       }},
      {"stream texts without their end are cut to end inside their fields",
       [&] {
         // The length is right, so the record is accepted, but no text in it has a terminator.
         // Each must lose its last byte to one: 48 bytes of ssid become 47 characters.
         Bytes full(sizeof(NETWORK_STREAM_INFO), 'A');
         Handle(1169, full);
         const NETWORK_STREAM_INFO& s = *AppGetStreamInfo();
         EXPECT_EQ(std::string(s.ssid), std::string(47, 'A'));
         EXPECT_EQ(std::string(s.wpapsk), std::string(47, 'A'));
         EXPECT_EQ(std::string(s.ipaddress), std::string(31, 'A'));
         EXPECT_EQ(std::string(s.interface), std::string(15, 'A'));
         std::vector<Sent> sent = TakeSent(4000);
         ASSERT_EQ(sent.size(), 1u);
         // What is passed on must be the cut copy, not the bytes as received. The equal port shows
         // that the number went along unchanged.
         NETWORK_STREAM_INFO relayed = FromBytes<NETWORK_STREAM_INFO>(sent[0].data);
         EXPECT_EQ(relayed.ssid[47], 0);
         EXPECT_EQ(relayed.port, s.port);
         Handle(1171, {});
         // `at(0)` throws when no answer was sent, where plain indexing would read past an empty
         // vector.
         NET_INFORMATION info = FromBytes<NET_INFORMATION>(TakeSent(7000).at(0).data);
         EXPECT_EQ(std::string(info.ssid), std::string(47, 'A'));
         EXPECT_EQ(std::string(info.netpasswd), std::string(47, 'A'));
       }},
      {"live-view start with a short description keeps the stored one but is posted",
       [&] {
         Handle(1176, Bytes(10, 'B'));
         EXPECT_EQ(AppGetStreamInfo()->ipaddress[0], 0);
         EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 437, 0, 0, {}}}));
       }},
      {"credentials of the wrong size are not passed to corlink",
       [&] {
         // All zeros, so the texts would end inside their fields; that leaves the length as the
         // thing under test.
         Handle(1175, Bytes(95, 0));
         EXPECT_TRUE(TakeAllSent().empty());
       }},
      {"credentials whose key does not end inside its field are not passed on",
       [&] {
         NETDEVICE_NETCONFIG c{};
         std::memcpy(c.ssid, "Home", 4);
         // Fills the key to its last byte, while the ssid still ends because `c` started as zeros.
         // The log check looks for a run of 20, so a key printed only in part is caught too.
         std::memset(c.password, 'x', sizeof c.password);
         Handle(1175, BytesOf(c));
         EXPECT_TRUE(TakeAllSent().empty());
         EXPECT_EQ(Log().find(std::string(20, 'x')), std::string::npos);
       }},
      {"bookmark of the wrong size is not passed on",
       [&] {
         Handle(1196, Bytes(100, 1));
         EXPECT_TRUE(TakeAllSent().empty());
       }},
      {"remote settings of the wrong size are posted without a record",
       [&] {
         Handle(1174, Bytes(100, 1));
         EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 446, 0, 0, {}}}));
       }},
      {"lane lines of the wrong size are answered and change nothing",
       [&] {
         int before = GetAdasHorizonValue();
         // The request is five 32-bit words, 20 bytes; this is one byte short. The sender still
         // gets its 7005, but no change is posted.
         Handle(1198, Bytes(19, 1));
         EXPECT_EQ(Ids(TakeAllSent()), (std::vector<uint32_t>{7005}));
         EXPECT_TRUE(TakePosts().empty());
         EXPECT_EQ(GetAdasHorizonValue(), before);
       }},
      {"lane lines above the picture or below 0 are left as they were",
       [&] {
         int h = GetAdasHorizonValue(), b = GetAdasBonnetValue(), c = GetAdasCenterValue();
         // After the picture size come three bad values, each judged by itself: -1 is below 0,
         // 1081 is one past the height, and INT_MIN is the lowest an int can hold.
         Handle(1198, Words({1920, 1080, -1, 1081, INT_MIN}));
         EXPECT_EQ(GetAdasHorizonValue(), h);
         EXPECT_EQ(GetAdasBonnetValue(), b);
         EXPECT_EQ(GetAdasCenterValue(), c);
         EXPECT_EQ(Ids(TakeAllSent()), (std::vector<uint32_t>{7005}));
         TakePosts();
       }},
      {"driver-assistance settings of the wrong size are answered and change nothing",
       [&] {
         Handle(1200, Bytes(87, 1));
         EXPECT_EQ(Ids(TakeAllSent()), (std::vector<uint32_t>{7007}));
         EXPECT_TRUE(TakePosts().empty());
         EXPECT_TRUE(recordUnchanged());
       }},
      {"a region without a picture size stores nothing (no division by zero)",
       [&] {
         // The zero width and height of the request agree with this capture size, so a difference
         // in resolution cannot be what stops it before the ratio is worked out.
         SetCapture(0, 0);
         NET_ADAS zero{};
         zero.version = 2;
         Handle(1200, BytesOf(zero));
         EXPECT_EQ(Ids(TakeAllSent()), (std::vector<uint32_t>{7007}));
         EXPECT_EQ(GetAdasXroi(), 0);
         EXPECT_EQ(GetAdasRatio(), GetSettingDefaultValue(203));
         // The answer for a picture without size has an empty region.
         Handle(1199, {});
         NET_ADAS a = FromBytes<NET_ADAS>(TakeSent(7000).at(0).data);
         EXPECT_EQ(a.roi_x, 0);
         EXPECT_EQ(a.roi_w, 0);
       }},
      {"a region at the end of the integers does not overflow and is not stored",
       [&] {
         NET_ADAS r = adas;
         // Added as ints, INT_MAX + INT_MAX overflows; wrapped it would give -2, which looks
         // smaller than 1920 and would pass a simple edge check.
         r.roi_x = INT_MAX;
         r.roi_w = INT_MAX;
         r.roi_y = INT_MAX;
         r.roi_h = INT_MAX;
         Handle(1200, BytesOf(r));
         EXPECT_EQ(GetAdasXroi(), 0);
         EXPECT_EQ(GetAdasYroi(), 0);
         EXPECT_EQ(GetAdasRatio(), GetSettingDefaultValue(203));
         // Only the region is refused. The rest of the request still counts, so the region command
         // goes out, and before the answer.
         EXPECT_EQ(Ids(TakeAllSent()), (std::vector<uint32_t>{4066, 7007}));
         TakePosts();
       }},
      {"a region of negative size is not stored",
       [&] {
         NET_ADAS r = adas;
         // 500 + (-100) = 400 lies inside the picture, so a check of the right edge alone would
         // accept this; the size needs its own check.
         r.roi_x = 500;
         r.roi_w = -100;
         Handle(1200, BytesOf(r));
         EXPECT_EQ(GetAdasXroi(), 0);
         EXPECT_EQ(GetAdasRatio(), GetSettingDefaultValue(203));
         TakeAllSent();
         TakePosts();
       }},
      {"sensitivities the store refuses leave the record agreeing with the store",
       [&] {
         NET_ADAS r = adas;
         r.ldws_sense_left = 17;
         r.ldws_sense_right = 2;
         Handle(1200, BytesOf(r));
         int left = -1, right = -1;
         GetAdasLDWSSensitivityValue(&left, &right);
         // The expected value is built from what the store holds, not from the request. Right
         // takes the low four bits and left the bits above: left 2 and right 1 give 1 | 32 = 33.
         EXPECT_EQ(AppGetRecordInfo()->adasParam.ldwsDebug, (right & 15) | (left << 4));
         EXPECT_EQ(AppGetRecordInfo()->adasParam.ldwsDebug, GetLdwsSensitivity());
         TakeAllSent();
         TakePosts();
       }},
      {"switches of the wrong size are answered and change nothing",
       [&] {
         Handle(1202, Bytes(10, 1));
         EXPECT_EQ(Ids(TakeAllSent()), (std::vector<uint32_t>{7007}));
         EXPECT_TRUE(recordUnchanged());
       }},
      {"a negative switch is off in the store and in the record alike",
       [&] {
         NET_ADAS_TRIGGER t{};
         t.version = 2;
         // -1 is not 0, so a plain truth test would call it on. The 5 below is on, and is stored
         // as 1.
         t.ldws_on = -1;
         t.tlds_on = 5;
         Handle(1202, BytesOf(t));
         EXPECT_EQ(GetAdasTypeValue(60), 0);
         EXPECT_EQ(AppGetRecordInfo()->adas & 0x01, 0);
         EXPECT_EQ(GetAdasTypeValue(83), 1);
         EXPECT_EQ(AppGetRecordInfo()->adas & 0x08, 0x08);
         TakeAllSent();
       }},
      {"a path that fills the whole data area is cut to end inside it",
       [&] {
         HandleRaw(1105, 800, std::string(800, 'p'));
         std::vector<Post> posts = TakePosts();
         ASSERT_EQ(posts.size(), 1u);
         // One of the 800 bytes is given up for the terminator; p2 carries the length of the text
         // that remains.
         EXPECT_EQ(posts[0].p2, 799);
         EXPECT_EQ(posts[0].payload, Bytes(799, 'p'));
       }},
      {"a path ends at the message's length, not at the bytes after it",
       [&] {
         HandleRaw(1128, 3, std::string("abcdef"));
         std::vector<Post> posts = TakePosts();
         ASSERT_EQ(posts.size(), 1u);
         EXPECT_EQ(posts[0].p2, 3);
         EXPECT_EQ(posts[0].payload, Bytes({'a', 'b', 'c'}));
       }},
      {"an empty file name is posted as an empty text",
       [&] {
         Handle(1187, {});
         EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 447, 0, 0, {}}}));
       }},
      {"a word past the message's length reads 0",
       [&] {
         int32_t nine = 9;
         HandleRaw(1007, 0, std::string(reinterpret_cast<const char*>(&nine), 4));
         // Two little-endian words, 1 and 2, with a length that covers only the first: the post
         // has 1 and then 0, not 2.
         HandleRaw(1015, 4, std::string("\x01\0\0\0\x02\0\0\0", 8));
         EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 211, 0, 0, {}}, {100, 261, 1, 0, {}}}));
       }},
      {"a length past the data area counts as the data area",
       [&] {
         int32_t nine = 9;
         HandleRaw(1007, 5000, std::string(reinterpret_cast<const char*>(&nine), 4));
         // Limited to the data area, the length counts as 800, which is still not 772, so the
         // report is not copied.
         HandleRaw(1127, 5000, std::string(800, 'z'));
         EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 211, 9, 0, {}}}));
         EXPECT_TRUE(recordUnchanged());
       }},
      {"status values that are no numbers read 0",
       [&] {
         // Converting NaN, an infinity or a float outside the range of int is undefined in C++, so
         // such values have to be caught before the conversion. 1e30 is finite but far too large.
         GetBlackBoxAppInfo()->voltageLevel = std::nanf("");
         GetBlackBoxAppInfo()->gsensorX = 1e30f;
         GetBlackBoxAppInfo()->gsensorY = -INFINITY;
         Handle(1192, {});
         NET_STATUS s = FromBytes<NET_STATUS>(TakeSent(7000).at(0).data);
         EXPECT_EQ(s.voltage, 0);
         EXPECT_EQ(s.g_sensor_x, 0);
         EXPECT_EQ(s.g_sensor_y, 0);
       }},
      {"a long kernel release and too many cameras stay inside their fields",
       [&] {
         // The loop does not reset `Dev()`, so a case added after this one would see these values.
         Dev().kernel = std::string(60, 'k');
         Dev().rears = 7;
         Dev().safecam = std::string(40, 'v');
         Handle(1171, {});
         NET_INFORMATION info = FromBytes<NET_INFORMATION>(TakeSent(7000).at(0).data);
         // "Linux " takes 6 characters and 25 of the release fit after it: 31 and the terminator.
         EXPECT_EQ(std::string(info.osversion), "Linux " + std::string(25, 'k'));
         EXPECT_STREQ(info.protocol, "RTP/RTSP");
         // One rear camera is answered as 2 channels, so 7 would make 8; the count stops at 4.
         EXPECT_STREQ(info.vchannels, "4");
         EXPECT_EQ(std::string(info.ongpsver), std::string(15, 'v'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *AppGetRecordInfo() = marked;
    std::memset(AppGetStreamInfo(), 0, sizeof(NETWORK_STREAM_INFO));
    // Checks against `GetSettingDefaultValue` and an offset of 0 rely on this, since earlier cases
    // store settings.
    MakeDefaultSetting();
    ClearLog();
    // A failed ASSERT inside a case returns from its lambda only, so the queues are still emptied
    // and the remaining cases still run.
    c.run();
    TakePosts();
    TakeAllSent();
  }
}

// The interface name arrives with the stream description; only a plain
// name is looked up under /sys/class/net.
TEST_F(IpcBadInput, MacAddressIsReadOnlyForAPlainInterfaceName) {
  namespace fs = std::filesystem;
  // The file ends in a newline and the expected address does not, so the reader has to drop it.
  corvad_test::WriteFile(corvad_test::Root() + "/sys/class/net/wlan0/address", "02:00:00:aa:bb:cc\n");
  corvad_test::WriteFile(corvad_test::Root() + "/sys/class/net/secret", "not an address\n");
  APP_DEVICES real = AppDefaultDevices();
  struct Case {
    const char* name;
    const char* want;
  };
  // "eth9" is a plain name without a file, so a failed read must give an empty text just as a
  // refused name does.
  for (const Case& c : {Case{"wlan0", "02:00:00:aa:bb:cc"}, Case{"../secret", ""}, Case{"wlan0/../../secret", ""},
                        Case{"..", ""}, Case{"", ""}, Case{"eth9", ""}}) {
    char mac[32];
    // With the buffer full of 'x', a call that returns without writing to it cannot pass for an
    // empty result.
    std::memset(mac, 'x', sizeof mac);
    real.wifiMacAddress(c.name, mac, sizeof mac);
    EXPECT_STREQ(mac, c.want) << c.name;
  }
}

}  // namespace
}  // namespace ipc_test
