// The real corlink on a simulated board, the test in corvad's place: the
// start, the link through the dongle's plugging and unplugging, a lost
// address and another broadcast name, new credentials, the stop and the
// end; the card's file, no file and no MAC address; and a signal.
//
// corlink polls on the real clock (1 s, 3 s while the link is up), so the
// waits are generous windows, not exact times.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "corlink_run.h"
#include "records/network.h"

namespace {

using corlink_test::CorlinkRun;
using Ids = std::vector<uint32_t>;
using bbtest::Has;

constexpr uint32_t kSuccess = IPC_MSG_ID_CORVAD_NETWORK_CONNECT_SUCCESS;  // 1157
constexpr uint32_t kFail = IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL;        // 1158
constexpr uint32_t kSaved = IPC_MSG_ID_CORVAD_NETWORK_WIFI_CONFIG_UPDATE; // 1161
constexpr uint32_t kInsert = IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_INSERT;// 1162
constexpr uint32_t kRemove = IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_REMOVE;// 1163
constexpr uint32_t kDetect = IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_DETECT;// 1164
constexpr uint32_t kInfo = IPC_MSG_ID_CORVAD_NETWORK_INFO;                // 1169

constexpr int kLink = 20000;  // dongle found, connected, address and name checked
constexpr int kLoss = 15000;  // a 3-s poll, a name check of up to 1 s, 1 s more

NETDEVICE_NETCONFIG Credentials(const char* ssid, const char* password) {
  NETDEVICE_NETCONFIG c;
  std::memset(&c, 0, sizeof c);
  std::snprintf(c.ssid, sizeof c.ssid, "%s", ssid);
  std::snprintf(c.password, sizeof c.password, "%s", password);
  return c;
}

TEST_F(CorlinkRun, ItFollowsTheDongleTheAddressAndTheNameAndEndsOnExit) {
  MakeBoard(false);
  Start();

  // The stream defaults from the built-in file, once, then the modules.
  ASSERT_TRUE(WaitReport(kInfo, 5000)) << Out();
  const IPC_MESSAGE& info = got_[Seen() - 1];
  ASSERT_EQ(info.length, sizeof(NETWORK_STREAM_INFO));
  NETWORK_STREAM_INFO s;
  std::memcpy(&s, info.data, sizeof s);
  EXPECT_STREQ(s.ipaddress, "224.1.1.1");
  EXPECT_EQ(s.port, 9010);
  EXPECT_STREQ(s.interface, "ra0");
  EXPECT_STREQ(s.mount, "/live");
  EXPECT_STREQ(s.path, "");
  EXPECT_STREQ(s.name, "");
  EXPECT_EQ(s.video, 1);
  EXPECT_STREQ(s.encoder, "H264");
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(s.bitrate, 512000);
  EXPECT_EQ(s.fps, 15);
  EXPECT_EQ(s.audio, 0);
  EXPECT_EQ(s.playlist, 0u);
  EXPECT_STREQ(s.ssid, "\"Cam_KT-71A\"");
  EXPECT_STREQ(s.wpapsk, "\"12345678\"");
  ASSERT_TRUE(bbtest::WaitFor([&] { return ToolCount("insmod") == 2; }, 5000)) << Out();
  EXPECT_EQ(Tools(), (std::vector<std::string>{"insmod /mnt/blackbox/bin/wlan_core.ko",
                                               "insmod /mnt/blackbox/bin/wlan_ap.ko"}));

  // Switched on without a dongle: the line goes high, nothing is found.
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  ASSERT_TRUE(bbtest::WaitFor([&] { return B().Gpio(195) == 1 && B().GpioDirection(195) == "out"; }, 3000)) << Out();
  ::sleep(2);
  EXPECT_EQ(Pending(), Ids{});

  // Plugged in: found, connected, address, name checked.
  ASSERT_EQ(bb::sim::PlugWifi(B()), 0);
  ASSERT_TRUE(WaitReport(kSuccess, kLink)) << Out();
  EXPECT_EQ(IdsFrom(1), (Ids{kInsert, kSuccess}));
  EXPECT_TRUE(ToolRan("ifconfig ra0 192.168.100.1 netmask 255.255.255.0 up"));
  EXPECT_TRUE(ToolRan("control_ap start 192.168.100 Cam_KT-71A_a1b2c3 ****"));
  EXPECT_EQ(bb::sim::Wifi(B()).address, "192.168.100.1");
  EXPECT_EQ(bb::sim::WifiAp(B()).name, "Cam_KT-71A_a1b2c3");
  EXPECT_FALSE(Has(Out(), "12345678")) << "the key never reaches the log";

  // Unplugged: the check fails, then the dongle is switched off.
  size_t from = got_.size();
  ASSERT_EQ(bb::sim::UnplugWifi(B()), 0);
  ASSERT_TRUE(WaitReport(kRemove, kLoss)) << Out();
  EXPECT_EQ(IdsFrom(from), (Ids{kFail, kRemove}));
  EXPECT_EQ(B().Gpio(195), 0);
  EXPECT_TRUE(ToolRan("control_ap stop"));

  // Plugged again: it stays off until corvad switches it on.
  from = got_.size();
  ASSERT_EQ(bb::sim::PlugWifi(B()), 0);
  ::sleep(2);
  EXPECT_EQ(Pending(), Ids{});
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  ASSERT_TRUE(WaitReport(kSuccess, kLink)) << Out();
  EXPECT_EQ(IdsFrom(from), (Ids{kInsert, kSuccess}));

  // The address is lost.
  from = got_.size();
  ASSERT_EQ(bb::sim::DropWifiAddress(B()), 0);
  ASSERT_TRUE(WaitReport(kRemove, kLoss)) << Out();
  EXPECT_EQ(IdsFrom(from), (Ids{kFail, kRemove}));
  EXPECT_EQ(B().Gpio(195), 0);
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  ASSERT_TRUE(WaitReport(kSuccess, kLink)) << Out();

  // Another name on the air, then the right one again.
  from = got_.size();
  ASSERT_EQ(bb::sim::SetWifiSsid(B(), "Other"), 0);
  ASSERT_TRUE(WaitReport(kFail, kLoss)) << Out();
  EXPECT_TRUE(Has(Out(), "AP is not detect : Other"));
  ASSERT_EQ(bb::sim::SetWifiSsid(B(), ""), 0);
  ASSERT_TRUE(WaitReport(kSuccess, kLoss)) << Out();
  EXPECT_EQ(IdsFrom(from), (Ids{kFail, kSuccess}));
  EXPECT_EQ(B().Gpio(195), 1);

  // New credentials are saved (for the next start) and reported.
  NETDEVICE_NETCONFIG c = Credentials("Net", "abcdefgh");
  Send(IPC_MSG_ID_CORLINK_CONNECT_RECONFIG, &c, sizeof c);
  ASSERT_TRUE(WaitReport(kSaved, 5000)) << Out();
  std::string saved = bbtest::ReadFile(B().Path("/mnt/userdata/network_ap.cfg"));
  EXPECT_EQ(saved,
            "INTERFACE=ra0\nDRIVER=\nAP DRIVER=wlan_core.ko,wlan_ap.ko\nIP=\nPORT=\nSTREAM IP=224.1.1.1\n"
            "STREAM MNT=live\nSTREAM PORT=9010\nSTREAM VIDEO=\nSTREAM ENC=\nSTREAM WIDTH=\nSTREAM HEIGHT=\n"
            "STREAM BITRATE=\nSTREAM FPS=\nUUID=\nAPIP=192.168.100.1\nAuthMode=\nEncrypType=\n"
            "SSID=\"Cam_Net\"\nWPAPSK=\"abcdefgh\"\n");
  struct stat st;
  ASSERT_EQ(::stat(B().Path("/mnt/userdata/network_ap.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(bb::sim::WifiAp(B()).name, "Cam_KT-71A_a1b2c3") << "the running access point is not changed";

  // Switched off: the access point stops, the line goes low, polling stops.
  Send(IPC_MSG_ID_CORLINK_CONNECT_STOP);
  ASSERT_TRUE(bbtest::WaitFor([&] { return B().Gpio(195) == 0; }, 5000)) << Out();
  EXPECT_FALSE(bb::sim::WifiAp(B()).running);
  EXPECT_EQ(Tools().back(), "control_ap stop");
  size_t tools = Tools().size();
  ::sleep(3);
  EXPECT_EQ(Tools().size(), tools) << "no tool runs while switched off";

  // An id that is not a command is dropped; the exit ends the program.
  Send(9999);
  Send(IPC_MSG_ID_CORLINK_EXIT);
  EXPECT_EQ(Exit(5000), 0) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "corlink ipc msg : IPC_MSG_ID_CORLINK_EXIT\n"));
  EXPECT_TRUE(Has(out, "exit monitor\n"));
  EXPECT_TRUE(Has(out, " End Of corlink \n"));
  EXPECT_FALSE(Has(out, "WIFI DONGLE is not detect")) << "9004 ends without a second bring-up";
  EXPECT_FALSE(Has(out, "12345678"));
  EXPECT_FALSE(Has(out, "abcdefgh"));
}

TEST_F(CorlinkRun, TheCardsFileGivesTheAccessPointItsNameWithoutSuffix) {
  MakeBoard(true);
  ASSERT_EQ(B().SetNode("/mnt/mmc/network_ap.cfg",
                        "AP DRIVER=/mnt/blackbox/bin/wlan_core.ko\nAPIP=10.20.30.1\nSSID=Road\nWPAPSK=card-key-1\n"),
            0);
  // A wired interface is taken down first.
  std::filesystem::create_directories(B().Path("/sys/class/net/eth0"));
  Start();
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  ASSERT_TRUE(WaitReport(kSuccess, kLink)) << Out();
  EXPECT_EQ(IdsFrom(0), (Ids{kInfo, kInsert, kSuccess}));
  std::vector<std::string> tools = Tools();
  tools.resize(5);  // the watch goes on with its name checks
  EXPECT_EQ(tools, (std::vector<std::string>{"insmod /mnt/blackbox/bin/wlan_core.ko", "ifconfig eth0 down",
                                             "ifconfig ra0 10.20.30.1 netmask 255.255.255.0 up",
                                             "control_ap start 10.20.30 Road ****", "iwgetid -r"}));
  EXPECT_TRUE(Has(Out(), "External config:/mnt/mmc/network_ap.cfg"));
}

TEST_F(CorlinkRun, WithoutAConfigurationItReportsTheFailureAndEnds) {
  MakeBoard(true, false);
  Start();
  EXPECT_EQ(Exit(5000), 0) << Out();
  EXPECT_EQ(IdsFrom(0), (Ids{kFail}));
  EXPECT_TRUE(Has(Out(), "Can't open config file\n"));
  EXPECT_TRUE(Tools().empty());
}

TEST_F(CorlinkRun, WithoutTheInterfacesAddressFileTheConnectFails) {
  MakeBoard(true);
  // No driver module: the interface never appears, nor its MAC address.
  for (const char* const* m = bb::sim::kWifiModuleFiles; *m != nullptr; ++m) ::unlink(B().Path(*m).c_str());
  Start();
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  ASSERT_TRUE(WaitReport(kRemove, kLink)) << Out();
  EXPECT_EQ(IdsFrom(0), (Ids{kInfo, kInsert, kRemove}));
  EXPECT_TRUE(Has(Out(), "address File is not existed!\n"));
  EXPECT_EQ(ToolCount("control_ap start"), 0u);
  EXPECT_EQ(B().Gpio(195), 0);
}

TEST_F(CorlinkRun, ASignalEndsOnlyTheFirstLoopAndTheLinkIsBroughtUpAgain) {
  MakeBoard(true);
  Start();
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  ASSERT_TRUE(WaitReport(kSuccess, kLink)) << Out();

  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  ASSERT_TRUE(WaitReport(kDetect, 5000)) << Out();
  ASSERT_TRUE(WaitReport(kSuccess, kLink)) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, "Corlink Aborted by signal SIGTERM (15)..\n"));
  EXPECT_TRUE(Has(out, "end monitor\n"));
  EXPECT_EQ(bbtest::Count(out, "start monitor\n"), 2u);

  // The second loop ignores signals and ends only on the exit command.
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Exit(1500), -1);
  Send(IPC_MSG_ID_CORLINK_EXIT);
  EXPECT_EQ(Exit(5000), 0) << Out();
}

}  // namespace
