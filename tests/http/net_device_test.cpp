// Device state, settings, streams, driver-assistance geometry, Wi-Fi
// credentials, uploads and commands, as the phone app asks for them.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "net_harness.h"
#include "records/http_answers.h"
#include "records/network.h"

namespace fs = std::filesystem;

namespace bbtest {
namespace {

using Ids = std::vector<uint32_t>;

// Copies the bytes out instead of casting the pointer, so alignment and aliasing rules are kept
// whatever T is. T must be trivially copyable. The message's length is not consulted: sizeof T
// bytes are read in any case, so a test that cares about the length has to check it separately.
template <typename T>
T Payload(const IPC_MESSAGE& m) {
  T t;
  std::memset(&t, 0, sizeof t);
  std::memcpy(&t, m.data, sizeof t);
  return t;
}

int32_t IntPayload(const IPC_MESSAGE& m) { return Payload<int32_t>(m); }

// Starts each test logged in and with an empty list of received messages, so whatever corvad has
// recorded afterwards was caused by the test's own requests. Recording counts as running at this
// point, which is why requests that need file access are first expected to fail with 400.
class NetDevice : public NetServerTest {
 protected:
  void SetUp() override {
    NetServerTest::SetUp();
    Login();
    // Message 1204 follows the login. Without waiting for it here it could arrive after the Clear
    // and upset the exact id lists the tests compare. A failed assertion in SetUp also keeps the
    // test body from running.
    ASSERT_TRUE(corvad_.WaitFor(1204));
    corvad_.Clear();
  }
  // The one request corvad received since the last Clear.
  IPC_MESSAGE Only(uint32_t id) {
    // Zeroed first so that there is a defined value to return even if no message is found. The
    // checks are EXPECT and not ASSERT because googletest's fatal assertions need a function that
    // returns void.
    IPC_MESSAGE m{};
    EXPECT_TRUE(corvad_.WaitFor(id, &m)) << id;
    // Compares the whole list, so a second message, even one with the same id, fails the test. The
    // Clear that follows lets calls be chained without counting earlier messages again.
    EXPECT_EQ(corvad_.ReceivedIds(), Ids{id});
    corvad_.Clear();
    return m;
  }
  // Absence cannot be waited for, so a short pause gives a late message the chance to show up
  // before the list is compared with the empty one.
  void ExpectNothingSent() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(corvad_.ReceivedIds(), Ids{});
    corvad_.Clear();
  }
};

TEST_F(NetDevice, InformationAndStatusInTheAppsKeyOrder) {
  auto info = Get("/getinformation");
  ASSERT_EQ(info.status, 200);
  // The body is compared as a whole, so key order, spacing and quoting are all part of what is
  // checked. The ssid carries its own escaped quotes here, whereas /getstatus gives the same name
  // without them.
  EXPECT_EQ(info.body,
            "{\"name\":\"KT-71A\",\"company\":\"Orvel\",\"model\":\"KT-71A\",\"version\":\"1.00\","
            "\"osversion\":\"Linux 4.9\",\"vchannels\":\"2\",\"protocol\":\"RTP/RTSP\","
            "\"macaddress\":\"00:11:22:33:44:55\",\"ongpsver\":\"G1.2\",\"ssid\":\"\\\"Cam_KT-71A\\\"\","
            "\"netpasswd\":\"wifikey12\"}");
  // The request for the information has no payload; everything is in the answer.
  EXPECT_EQ(Only(1171).length, 0u);

  auto status = Get("/getstatus");
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body,
            "{\"recmode\":1,\"gpsstatus\":1,\"voltage\":1234,\"temperature\":45,\"g_sensor_x\":10,"
            "\"g_sensor_y\":-20,\"g_sensor_z\":98,\"rearcam\":0,\"ongpsver\":\"G1.2\",\"ssid\":\"Cam_KT-71A\","
            "\"drivemode\":1}");
  Only(1192);

  auto page = Get("/getstatusfactory");
  ASSERT_EQ(page.status, 200);
  // rfind with start position 0 can match only at the beginning, so this is a "starts with" test
  // that leaves room for a charset after the type.
  EXPECT_EQ(page.Header("content-type").rfind("text/html", 0), 0u);
  EXPECT_NE(page.body.find("<p class=\"largefont\"> GPS        : ON </p>\n"), std::string::npos);
  EXPECT_NE(page.body.find("<p class=\"largefont\"> G-SENSOR   : 10, -20, 98 </p>\n"), std::string::npos);
  EXPECT_NE(page.body.find("<p class=\"largefont\"> REAR CAM   : OFF </p>\n"), std::string::npos);
  // The same reading is formatted differently by the two requests: the raw 1234 in the JSON status
  // becomes 12.3 on this page, with the last digit dropped.
  EXPECT_NE(page.body.find("<p class=\"largefont\"> VOLTAGE    : 12.3 </p>\n"), std::string::npos);
  EXPECT_NE(page.body.find("<p class=\"largefont\"> TEMPERATURE: 45 </p>\n</body>\n</html>\n"), std::string::npos);
  // Only the first two digits of the year are checked, because the rest depends on the clock.
  EXPECT_NE(page.body.find("<p class=\"largefont\"> TIME       : 20"), std::string::npos);
  Only(1192);

  // Texts that corvad left without their zero are cut at their field.
  NET_INFORMATION full;
  std::memset(&full, 'A', sizeof full);
  // The lambda captures the structure by value, so the answer does not depend on the local
  // variable staying alive or unchanged.
  corvad_.SetAnswer(1171, [full](const IPC_MESSAGE&) {
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7001, &full, sizeof full)};
  });
  auto unterminated = Get("/getinformation");
  ASSERT_EQ(unterminated.status, 200);
  // With no zero byte anywhere in the structure, a reader that trusted terminators would run on
  // into the next field. The name has to stop after 31 characters and vchannels after 3, each
  // followed by its closing quote.
  EXPECT_NE(unterminated.body.find("{\"name\":\"" + std::string(31, 'A') + "\",\"company\""), std::string::npos);
  EXPECT_NE(unterminated.body.find("\"vchannels\":\"AAA\""), std::string::npos);
}

TEST_F(NetDevice, ReadingTheSettingsStopsRecordingForFileAccess) {
  auto r = Get("/getconfiguration");
  ASSERT_EQ(r.status, 200);
  // Every number in the answer is different, so two settings swapped between the message and the
  // JSON would show up here.
  EXPECT_EQ(r.body,
            "{\"videobitrate\":100,\"voltagelimit\":106,\"parkrectime\":110,\"infsensorsen\":107,"
            "\"parksensorsen\":108,\"frontmotionsensoren\":112,\"rearmotionsensoren\":113,\"audiorec\":101,"
            "\"speakervolume\":104,\"timeregion\":120,\"summertime\":122,\"time\":\"2023-07-04 09:30:15\","
            "\"memoryassign\":103,\"language\":109,\"secureled\":118,\"speedunit\":119,\"wifionauto\":121,"
            "\"parkmode\":111,\"alertevent\":105,\"timelapse\":114,\"ldws\":116,\"stopngo\":117,\"hdr\":123,"
            "\"sleepmode\":3}");
  auto got = corvad_.Received();
  // Fatal, because the lines below index the vector. The order matters too: the stop request 1180,
  // with parameter 0, has to come before the settings request 1173.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 1180u);
  EXPECT_EQ(IntPayload(got[0]), 0);
  EXPECT_EQ(got[1].id, 1173u);
  corvad_.Clear();
  // Already stopped: only the settings are asked for.
  ASSERT_EQ(Get("/getconfiguration").status, 200);
  Only(1173);
}

TEST_F(NetDevice, WritingTheSettingsSendsOnlyTheKeysGiven) {
  EXPECT_EQ(Get("/setconfiguration?language=2").status, 400);  // recording runs
  ExpectNothingSent();
  StopForFileAccess();
  corvad_.Clear();

  ASSERT_EQ(Get("/setconfiguration?language=2").status, 200);
  auto c = Payload<NETDEVICE_CONFIG>(Only(1174));
  const int32_t* words = reinterpret_cast<const int32_t*>(&c);
  // Word 9 is the language. The other 24 words hold -1, which marks a setting as not given and so
  // tells it apart from one set to 0. Reading the structure as words relies on its first 25
  // members being 32-bit integers without gaps.
  for (int w = 0; w < 25; ++w) EXPECT_EQ(words[w], w == 9 ? 2 : -1) << "word " << w;
  EXPECT_STREQ(c.time, "");
  // The sleep mode has its own "not given" mark, 255 instead of -1.
  EXPECT_EQ(c.sleepmode, 255);

  // Several keys in one request end up in a single message. The %20 must arrive decoded, as the
  // blank between date and time.
  ASSERT_EQ(Get("/setconfiguration?videobitrate=3&hdr=1&time=2024-05-06%2007:08:09&sleepmode=0").status, 200);
  c = Payload<NETDEVICE_CONFIG>(Only(1174));
  EXPECT_EQ(c.videoBitrate, 3);
  EXPECT_EQ(c.hdr, 1);
  EXPECT_EQ(c.language, -1);
  EXPECT_STREQ(c.time, "2024-05-06 07:08:09");
  EXPECT_EQ(c.sleepmode, 0);

  // 256 and -1 lie just outside 0 to 255, and the last text is longer than a date with a time.
  // Each is refused as a whole instead of being wrapped or cut to fit.
  for (const char* bad : {"?sleepmode=256", "?sleepmode=-1", "?time=" "2024-05-06%2007:08:09%20and%20far%20too%20long"}) {
    EXPECT_EQ(Get(std::string("/setconfiguration") + bad).status, 400) << bad;
  }
  ExpectNothingSent();

  ASSERT_EQ(Get("/setinformation?name=N&company=C&model=M&version=V&osversion=O&protocol=P").status, 200);
  auto i = Payload<NET_INFORMATION>(Only(1172));
  EXPECT_STREQ(i.name, "N");
  EXPECT_STREQ(i.protocol, "P");
  // A text that was not given arrives empty.
  EXPECT_STREQ(i.macaddress, "");
}

TEST_F(NetDevice, NewWifiCredentialsMustBeFitForTheConfigurationFile) {
  EXPECT_EQ(Get("/setnetwork?id=Home&password=homekey1").status, 400);  // recording runs
  StopForFileAccess();
  corvad_.Clear();
  struct Case {
    const char* query;
    bool sent;
    const char* ssid;
    const char* key;
  };
  // The escapes are decoded before the check: %0A and %0D%0A are line breaks, which would begin a
  // new line in a configuration file, %22 is a quote, %24 a dollar sign, %60 a backtick, %5C a
  // backslash and %00 a zero byte. Bytes beyond ASCII, as in %C3%A9, are refused too. The long
  // name has 33 characters, one more than an SSID may have, and the long key has 48. One bad part
  // refuses the whole request, even if the other part is good.
  const Case cases[] = {
      {"?id=Home&password=homekey1", true, "Home", "homekey1"},
      {"?id=&password=homekey1", true, "", "homekey1"},   // the name stays as configured
      {"?password=homekey1", true, "", "homekey1"},
      {"?id=Home", true, "Home", ""},                     // the key stays
      {"?id=&password=short", false, "", ""},             // both unusable
      {"", false, "", ""},
      {"?id=Home&password=short", false, "", ""},          // a key under 8 characters is never sent
      {"?id=Ho%0AAP%20DRIVER%3Devil.ko&password=homekey1", false, "", ""},
      {"?id=Home&password=key%0D%0AWPAPSK=x", false, "", ""},
      {"?id=Cam%22%3B%20reboot%3B%20%22", false, "", ""},
      {"?id=%24(reboot)", false, "", ""},
      {"?id=%60id%60", false, "", ""},
      {"?id=back%5Cslash", false, "", ""},
      {"?id=123456789012345678901234567890123", false, "", ""},
      {"?id=Home&password=123456789012345678901234567890123456789012345678", false, "", ""},
      {"?id=Ho%00me", false, "", ""},
      {"?id=Caf%C3%A9", false, "", ""},
  };
  for (const Case& c : cases) {
    auto r = Get(std::string("/setnetwork") + c.query);
    EXPECT_EQ(r.status, c.sent ? 200 : 400) << c.query;
    if (c.sent) {
      // An omitted name or key is sent as an empty string, so the message itself shows which part
      // is to stay.
      auto n = Payload<NETDEVICE_NETCONFIG>(Only(1175));
      EXPECT_STREQ(n.ssid, c.ssid) << c.query;
      EXPECT_STREQ(n.password, c.key) << c.query;
    } else {
      ExpectNothingSent();
    }
  }
  // Accepted requests above carried this key, so it would be found here if the server wrote
  // credentials to its output.
  EXPECT_EQ(ServerOutput().find("homekey1"), std::string::npos);
}

TEST_F(NetDevice, RecordingStartsAndStopsOnCommand) {
  ASSERT_EQ(Get("/setcommand?command=recstop&param=4").status, 200);
  auto got = corvad_.Received();
  // The streams go first: 1178 is also what /stopliveview sends and 1183 what /stoprecordvod
  // sends. Only then does 1180 stop the recording, carrying the command's param.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 1178u);
  EXPECT_EQ(got[1].id, 1183u);
  EXPECT_EQ(got[2].id, 1180u);
  EXPECT_EQ(IntPayload(got[2]), 4);
  corvad_.Clear();
  // Stopped already: the streams are stopped, recording is not asked again.
  ASSERT_EQ(Get("/setcommand?command=recstop").status, 200);
  EXPECT_EQ(corvad_.ReceivedIds(), (Ids{1178, 1183}));
  corvad_.Clear();
  // Used as a probe: /setnetwork answers 200 only while file access is allowed, so its status
  // shows which state the server believes it is in.
  EXPECT_EQ(Get("/setnetwork?id=Home").status, 200);  // file access allowed now
  corvad_.Clear();

  ASSERT_EQ(Get("/setcommand?command=recstart&param=1").status, 200);
  got = corvad_.Received();
  // Starting also stops both kinds of stream before 1179 asks for recording.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 1178u);
  EXPECT_EQ(got[1].id, 1183u);
  EXPECT_EQ(got[2].id, 1179u);
  EXPECT_EQ(IntPayload(got[2]), 1);
  corvad_.Clear();
  EXPECT_EQ(Get("/setnetwork?id=Home").status, 400);  // recording again

  struct Case {
    const char* query;
    uint32_t id;  // 0: refused
    int32_t value;
  };
  // A missing param is sent as 0, as format shows. Command names are case-sensitive, and an
  // unknown or missing one is refused without a message.
  const Case cases[] = {
      {"?command=reboot&param=2", 1181, 2}, {"?command=format", 1190, 0}, {"?command=confreset&param=1", 1189, 1},
      {"?command=shutdown", 0, 0},          {"", 0, 0},                   {"?command=REBOOT", 0, 0},
  };
  for (const Case& c : cases) {
    auto r = Get(std::string("/setcommand") + c.query);
    EXPECT_EQ(r.status, c.id != 0 ? 200 : 400) << c.query;
    if (c.id != 0) {
      EXPECT_EQ(IntPayload(Only(c.id)), c.value) << c.query;
    } else {
      ExpectNothingSent();
    }
  }

  // A start that corvad never confirms fails the command.
  corvad_.Silence(1179);
  // Recording has been running since the recstart above, so it is stopped first to make the next
  // recstart a real change of state.
  StopForFileAccess();
  EXPECT_EQ(Get("/setcommand?command=recstart").status, 400);
}

TEST_F(NetDevice, LiveViewGoesOnlyToATargetThisBoardMaySendTo) {
  struct Case {
    const char* query;
    bool ok;
  };
  // Each refused row spoils one parameter of an otherwise good request, so the reason for a 400 is
  // clear. The address must be a numeric loopback address with nothing after it, not a host name.
  // The port must lie in 1 to 65535, and video must be positive. The mount may lack its leading
  // slash, but may not be empty, contain ".." or a blank, or be as long as the 19 characters tried
  // here.
  const Case cases[] = {
      {"?mount=/live&port=9010&ipaddress=127.0.0.1&video=1&audio=1", true},
      {"?mount=live&port=9010&ipaddress=127.0.0.5&video=2", true},
      {"?mount=/live&port=9010&ipaddress=224.1.1.1&video=1", false},  // never off the machine
      {"?mount=/live&port=9010&ipaddress=10.0.0.1&video=1", false},
      {"?mount=/live&port=9010&ipaddress=example.com&video=1", false},
      {"?mount=/live&port=9010&ipaddress=127.0.0.1%0A&video=1", false},
      {"?mount=/live&port=0&ipaddress=127.0.0.1&video=1", false},
      {"?mount=/live&port=70000&ipaddress=127.0.0.1&video=1", false},
      {"?mount=&port=9010&ipaddress=127.0.0.1&video=1", false},
      {"?mount=/../x&port=9010&ipaddress=127.0.0.1&video=1", false},
      {"?mount=/a%20b&port=9010&ipaddress=127.0.0.1&video=1", false},
      {"?mount=/live-stream-long-x&port=9010&ipaddress=127.0.0.1&video=1", false},
      {"?mount=/live&port=9010&ipaddress=127.0.0.1&video=0", false},
      {"?mount=/live&port=9010&ipaddress=127.0.0.1&video=-1", false},
      {"?mount=/live&port=9010&video=1", false},
  };
  for (const Case& c : cases) {
    auto r = Get(std::string("/startliveview") + c.query);
    EXPECT_EQ(r.status, c.ok ? 200 : 400) << c.query;
    if (c.ok) {
      auto s = Payload<NETWORK_STREAM_INFO>(Only(1176));
      // The interface is not part of the query; the server fills it in.
      EXPECT_STREQ(s.interface, "wlan0");
      EXPECT_EQ(s.port, 9010);
    } else {
      ExpectNothingSent();
    }
  }
  auto s = Get("/startliveview?mount=/live&port=9012&ipaddress=127.0.0.1&video=2&audio=1");
  ASSERT_EQ(s.status, 200);
  auto info = Payload<NETWORK_STREAM_INFO>(Only(1176));
  EXPECT_STREQ(info.mount, "/live");
  EXPECT_STREQ(info.ipaddress, "127.0.0.1");
  EXPECT_EQ(info.port, 9012);
  EXPECT_EQ(info.video, 2);
  EXPECT_EQ(info.audio, 1);
  // Live view and recorded files share this structure. The path stays empty here and is filled in
  // for /startrecordvod.
  EXPECT_STREQ(info.path, "");

  // A failed start is reported as such.
  corvad_.SetAnswer(1176, [](const IPC_MESSAGE&) {
    // The answer to a start carries a result code. A negative one must reach the app as a 400 and
    // appear in the server's output.
    NET_READY bad{-1};
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7009, &bad, sizeof bad)};
  });
  EXPECT_EQ(Get("/startliveview?mount=/live&port=9010&ipaddress=127.0.0.1&video=1").status, 400);
  EXPECT_NE(ServerOutput().find("LIVE Start IPC Error(-1)"), std::string::npos);
  corvad_.Clear();

  ASSERT_EQ(Get("/stopliveview").status, 200);
  Only(1178);
  ASSERT_EQ(Get("/changeliveview?video=2").status, 200);
  EXPECT_EQ(Payload<NETWORK_STREAM_INFO>(Only(1177)).video, 2);
  EXPECT_EQ(Get("/changeliveview").status, 400);
  EXPECT_EQ(Get("/changeliveview?video=0").status, 400);
  ExpectNothingSent();

  // From file access a live view first resumes recording.
  StopForFileAccess();
  corvad_.Clear();
  ASSERT_EQ(Get("/stopliveview").status, 200);  // recording stopped: nothing to stop
  ExpectNothingSent();
  // The failing answer set for 1176 is still in place, hence the 400. What counts here is the
  // order of messages: 1179 resumes recording before 1176 asks for the stream.
  ASSERT_EQ(Get("/startliveview?mount=/live&port=9010&ipaddress=127.0.0.1&video=1").status, 400);
  EXPECT_EQ(corvad_.ReceivedIds(), (Ids{1179, 1176}));
}

TEST_F(NetDevice, RecordedFileStreamsNeedARecordingAndFileAccess) {
  std::string name = "20230704_093015_INF_1.avi";
  bbtest::WriteFile(Card("/mnt/mmc/INF/" + name), "RIFF");
  // Valid on its own, so that in the refused list below only the path or the name can be the
  // cause.
  std::string target = "&mount=/vod&port=9010&ipaddress=127.0.0.1&video=1";
  std::string good = "/startrecordvod?path=/mnt/mmc/INF&name=" + name + target;
  EXPECT_EQ(Get(good).status, 400);  // recording runs
  EXPECT_EQ(Get("/stoprecordvod").status, 400);
  StopForFileAccess();
  corvad_.Clear();

  EXPECT_EQ(Get("/stoprecordvod").status, 200);  // none running
  ExpectNothingSent();
  ASSERT_EQ(Get(good).status, 200);
  auto s = Payload<NETWORK_STREAM_INFO>(Only(1182));
  EXPECT_STREQ(s.path, "/mnt/mmc/INF");
  EXPECT_STREQ(s.name, name.c_str());
  EXPECT_STREQ(s.interface, "wlan0");
  // Starting the same stream twice succeeds without a second 1182, so the app may repeat the
  // request.
  EXPECT_EQ(Get(good).status, 200);  // already running
  ExpectNothingSent();
  ASSERT_EQ(Get("/changevtrack?track=2").status, 200);
  EXPECT_EQ(IntPayload(Only(1184)), 2);
  EXPECT_EQ(Get("/changevtrack").status, 400);
  ASSERT_EQ(Get("/stoprecordvod").status, 200);
  Only(1183);

  // The link's name has the same form as a real recording, so only where it leads can get it
  // refused.
  fs::create_symlink("/etc/passwd", Card("/mnt/mmc/INF/20230704_093016_INF_1.avi"));
  const char* refused[] = {
      "?path=/mnt/mmc/INF&name=../../../etc/passwd",
      "?path=/etc&name=passwd",
      "?path=/mnt/mmc/INF/../..&name=20230704_093015_INF_1.avi",
      "?path=/mnt/mmc/INF&name=20230704_093016_INF_1.avi",  // a link out
      "?path=/mnt/mmc/INF&name=20230704_093017_INF_1.avi",  // missing
      "?path=/mnt/mmc/INF&name=20230704_093015_INF_1.tmp",
      "?path=/mnt/mmc/INF&name=x%0A.avi",
      "?path=/mnt/mmc/INF",
  };
  for (const char* q : refused) {
    EXPECT_EQ(Get(std::string("/startrecordvod") + q + target).status, 400) << q;
  }
  // The opposite case: the recording is fine and only the target address is not allowed.
  EXPECT_EQ(Get("/startrecordvod?path=/mnt/mmc/INF&name=" + name + "&mount=/vod&port=9010&ipaddress=8.8.8.8&video=1")
                .status,
            400);
  ExpectNothingSent();
}

TEST_F(NetDevice, DriverAssistanceGeometryAndTriggers) {
  auto l = Get("/ldwslineget");
  ASSERT_EQ(l.status, 200);
  EXPECT_EQ(l.body, "{\"width\":1280,\"height\":720,\"horizon-y\":360,\"bonnet-y\":600,\"center-x\":640}");
  Only(1197);
  ASSERT_EQ(Get("/ldwslineset?width=640&height=480&horizon-y=1&bonnet-y=2&center-x=3").status, 200);
  auto line = Payload<NET_LDWS_LINE>(Only(1198));
  EXPECT_EQ(line.width, 640);
  EXPECT_EQ(line.center_x, 3);
  // A width of zero and a missing width are treated alike.
  EXPECT_EQ(Get("/ldwslineset?width=0&height=480").status, 400);
  EXPECT_EQ(Get("/ldwslineset?height=480").status, 400);
  ExpectNothingSent();

  auto a = Get("/adasget");
  ASSERT_EQ(a.status, 200);
  // As with the settings, the numbers differ from field to field so that a mix-up would be
  // noticed.
  EXPECT_EQ(a.body,
            "{\"version\":2,\"channel\":11,\"width\":1280,\"height\":720,\"roi-x\":14,\"roi-y\":15,\"roi-w\":16,"
            "\"roi-h\":17,\"ldws-sense-left\":18,\"ldws-sense-right\":19,\"horizon-y\":20,\"bonnet-y\":21,"
            "\"center-x\":22,\"rcws-trunk-y\":23}");
  Only(1199);
  // The stored resolution is 1280 by 720, as read above. The size given must match it, and a
  // mismatch is refused without any message to corvad.
  EXPECT_EQ(Get("/adasset?width=640&height=480").status, 400);  // not the stored resolution
  EXPECT_EQ(Get("/adasset?width=0&height=720").status, 400);
  ExpectNothingSent();
  ASSERT_EQ(Get("/adasset?version=2&width=1280&height=720&roi-x=5&rcws-trunk-y=9").status, 200);
  auto adas = Payload<NET_ADAS>(Only(1200));
  EXPECT_EQ(adas.roi_x, 5);
  EXPECT_EQ(adas.rcws_trunk_y, 9);
  // Keys left out are sent as 0 here, not as the -1 used by /setconfiguration, so corvad cannot
  // tell a missing key from one set to 0. The triggers below work the same way.
  EXPECT_EQ(adas.roi_y, 0);

  auto t = Get("/adastriggerget");
  ASSERT_EQ(t.status, 200);
  EXPECT_EQ(t.body,
            "{\"version\":30,\"cartype\":31,\"cardir\":32,\"ldws-on\":33,\"ldws-speed\":34,\"fcws-on\":35,"
            "\"fcws-speed\":36,\"rcws-on\":37,\"rcws-speed\":38,\"pcws-on\":39,\"pcws-speed\":40,\"fvsa-on\":41,"
            "\"tlds-on\":42,\"ongps-on\":43}");
  Only(1201);
  ASSERT_EQ(Get("/adastriggerset?ldws-on=1&ongps-on=1").status, 200);
  auto trig = Payload<NET_ADAS_TRIGGER>(Only(1202));
  EXPECT_EQ(trig.ldws_on, 1);
  EXPECT_EQ(trig.ongps_on, 1);
  EXPECT_EQ(trig.version, 0);

  // A stored line of zero size is not handed to the app.
  corvad_.SetAnswer(1197, [](const IPC_MESSAGE&) {
    NET_LDWS_LINE zero{};
    return std::vector<IPC_MESSAGE>{CorvadStandIn::Message(7004, &zero, sizeof zero)};
  });
  EXPECT_EQ(Get("/ldwslineget").status, 400);
}

TEST_F(NetDevice, VolumeTestSignalsAndUploads) {
  struct Case {
    const char* query;
    int status;
  };
  // The accepted range is 0 to 5 with both ends tried. A missing value or one that is not a number
  // is refused, not taken as 0.
  const Case volumes[] = {{"?volume=0", 200}, {"?volume=5", 200}, {"?volume=6", 400},
                          {"?volume=-1", 400}, {"", 400},         {"?volume=loud", 400}};
  for (const Case& c : volumes) {
    EXPECT_EQ(Get(std::string("/testvolume") + c.query).status, c.status) << c.query;
  }
  auto ids = corvad_.ReceivedIds();
  // Six requests give just two messages, one for each accepted volume; the second carries the 5.
  ASSERT_EQ(ids, (Ids{1195, 1195}));
  EXPECT_EQ(IntPayload(corvad_.Received()[1]), 5);
  EXPECT_NE(ServerOutput().find("invalid volume range (6)"), std::string::npos);
  corvad_.Clear();

  ASSERT_EQ(Get("/sendsignal?signal=3").status, 200);
  EXPECT_EQ(IntPayload(Only(1206)), 3);
  // Unlike the volume, a missing signal is accepted and sent as 0.
  ASSERT_EQ(Get("/sendsignal").status, 200);
  EXPECT_EQ(IntPayload(Only(1206)), 0);

  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/bb-net-upload-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  bbtest::WriteFile(dir + "/fw.bin", std::string(4096, 'F'));
  ASSERT_EQ(Get("/newfirmware", {"-F", "file=@" + dir + "/fw.bin"}).status, 200);
  IPC_MESSAGE m = Only(1187);
  // The message carries the path of the stored file as text, not its contents; those are compared
  // on the card in the next check.
  EXPECT_STREQ(reinterpret_cast<const char*>(m.data), "/mnt/mmc/UPLOAD/fw.bin");
  EXPECT_EQ(bbtest::ReadFile(Card("/mnt/mmc/UPLOAD/fw.bin")), std::string(4096, 'F'));
  // The name given in the form, app.bin, decides where the upload is stored, not the name of the
  // local file fw.bin.
  ASSERT_EQ(Get("/newbinaryfile", {"-F", "file=@" + dir + "/fw.bin;filename=app.bin"}).status, 200);
  m = Only(1188);
  EXPECT_STREQ(reinterpret_cast<const char*>(m.data), "/mnt/mmc/UPLOAD/app.bin");
  EXPECT_EQ(Get("/newfirmware").status, 400);  // nothing uploaded
  ExpectNothingSent();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bbtest
