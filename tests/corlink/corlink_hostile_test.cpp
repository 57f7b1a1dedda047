// Hostile values in network_ap.cfg and in new credentials from the phone:
// nothing they hold runs as a command, no tool is handed them, and the
// access point does not start with them or they are not saved.
#include <sys/stat.h>

#include <cstring>

#include "corlink_run.h"
#include "records/network.h"

namespace {

using corlink_test::CorlinkRun;
using bbtest::Has;

// A file a command smuggled into a value would create, on the board and on
// the host.
std::string Canary() { return "/tmp/corlink-canary-" + std::to_string(::getpid()); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

struct Hostile {
  const char* name;
  const char* key;      // the key of network_ap.cfg
  std::string value;    // "@" stands for the canary's path
  const char* refused;  // the field named in the log; null: the value is
                        // fit and reaches control_ap as one argument
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

std::string WithCanary(std::string v) {
  for (size_t at; (at = v.find('@')) != std::string::npos;) v.replace(at, 1, Canary());
  return v;
}

const Hostile kConnectCases[] = {
    {"SsidCommand", "SSID", "Cam$(touch @)", "SSID"},
    {"SsidBackquotes", "SSID", "Cam`touch @`", "SSID"},
    {"SsidQuoteBreaksOut", "SSID", "Cam\" ; touch @ ; \"x", "SSID"},
    {"SsidShellCharacters", "SSID", "Cam;x&y|z>w", nullptr},
    {"KeyCommand", "WPAPSK", "12345678$(touch @)", "WPAPSK"},
    {"KeyBackquotes", "WPAPSK", "12345678`touch @`", "WPAPSK"},
    {"KeyQuote", "WPAPSK", "1234\"5678\" ; touch @", "WPAPSK"},
    {"KeyTooShort", "WPAPSK", "1234567", "WPAPSK"},
    {"ApipCommand", "APIP", "192.168.1$(touch @).1", "APIP"},
    {"ApipSemicolon", "APIP", "192.168.1;touch @;.1", "APIP"},
    {"InterfaceCommand", "INTERFACE", "ra0;touch @", "INTERFACE"},
    {"InterfaceBackquotes", "INTERFACE", "ra0`touch @`", "INTERFACE"},
    {"InterfacePath", "INTERFACE", "../../../tmp", "INTERFACE"},
};

class CorlinkHostileConfig : public CorlinkRun, public ::testing::WithParamInterface<Hostile> {};

// The card's file with one hostile value: the dongle is found, the connect
// is refused before any tool runs with it, and the log names the field
// only.
TEST_P(CorlinkHostileConfig, TheValueFailsTheConnect) {
  const Hostile& h = GetParam();
  std::string value = WithCanary(h.value);
  std::string file = "AP DRIVER=wlan_core.ko\nAPIP=192.168.100.1\nSSID=Cam\nWPAPSK=12345678\n" +
                     std::string(h.key) + "=" + value + "\n";
  MakeBoard(true);
  ASSERT_EQ(B().SetNode("/mnt/mmc/network_ap.cfg", file), 0);
  Start();
  Send(IPC_MSG_ID_CORLINK_CONNECT_START);
  if (h.refused == nullptr) {
    ASSERT_TRUE(WaitReport(IPC_MSG_ID_CORVAD_NETWORK_CONNECT_SUCCESS, 20000)) << Out();
    EXPECT_EQ(bb::sim::WifiAp(B()).name, value);
    EXPECT_TRUE(ToolRan("control_ap start 192.168.100 " + value + " ****"));
    return;
  }
  ASSERT_TRUE(WaitReport(IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_REMOVE, 20000)) << Out();
  std::string out = Out();
  EXPECT_TRUE(Has(out, std::string("AP settings refused: ") + h.refused + " is not acceptable")) << out;
  EXPECT_EQ(ToolCount("ifconfig"), 0u);
  EXPECT_EQ(ToolCount("control_ap start"), 0u);
  EXPECT_FALSE(bb::sim::WifiAp(B()).running);
  EXPECT_FALSE(Exists(Canary()));
  EXPECT_FALSE(Exists(B().Path(Canary())));
  if (std::strcmp(h.key, "WPAPSK") == 0) {
    EXPECT_FALSE(Has(out, value)) << "the key never reaches the log";
  }
}

INSTANTIATE_TEST_SUITE_P(Values, CorlinkHostileConfig, ::testing::ValuesIn(kConnectCases),
                         [](const ::testing::TestParamInfo<Hostile>& i) { return std::string(i.param.name); });

// Driver items that are no module files of the install folder are never
// loaded: one on the card, a path out of the folder, a link, commands.
TEST_F(CorlinkRun, OnlyModuleFilesOfTheInstallFolderAreLoaded) {
  MakeBoard(true);
  ASSERT_EQ(B().SetNode("/mnt/mmc/evil.ko", "a module on the card\n"), 0);
  ASSERT_EQ(::symlink(B().Path("/mnt/mmc/evil.ko").c_str(), B().Path("/mnt/blackbox/bin/link.ko").c_str()), 0);
  // A command among them would show in the journal (reboot would end the
  // board's programs).
  std::string items = "/mnt/mmc/evil.ko,../evil.ko,link.ko,$(reboot).ko,`reboot`,a.ko;reboot,,wlan_ap.ko";
  ASSERT_EQ(B().SetNode("/mnt/mmc/network_ap.cfg", "AP DRIVER=" + items + "\nAPIP=10.0.0.1\n"), 0);
  Start();
  ASSERT_TRUE(bbtest::WaitFor([&] { return Has(Out(), "start monitor"); }, 5000)) << Out();
  EXPECT_EQ(Tools(), (std::vector<std::string>{"insmod /mnt/blackbox/bin/wlan_ap.ko"}));
  EXPECT_EQ(bbtest::Count(Out(), " skipped: "), 7u) << Out();
}

NETDEVICE_NETCONFIG Credentials(const std::string& ssid, const std::string& password) {
  NETDEVICE_NETCONFIG c;
  std::memset(&c, 0, sizeof c);
  std::memcpy(c.ssid, ssid.data(), std::min(ssid.size(), sizeof c.ssid));
  std::memcpy(c.password, password.data(), std::min(password.size(), sizeof c.password));
  return c;
}

// New credentials that are not texts, or not fit for the access point and
// the file's lines, are not saved and not reported as saved.
TEST_F(CorlinkRun, CredentialsThatAreNotFitAreNotSaved) {
  MakeBoard(false);
  Start();
  ASSERT_TRUE(WaitReport(IPC_MSG_ID_CORVAD_NETWORK_INFO, 5000)) << Out();
  const NETDEVICE_NETCONFIG bad[] = {
      Credentials(std::string(48, 'n'), "abcdefgh"),            // no zero in the name
      Credentials("Net", std::string(48, 'k')),                 // no zero in the key
      Credentials("Net", "1234567"),                            // a key too short
      Credentials("Net\nAP DRIVER=/mnt/mmc/evil.ko", "abcdefgh"),  // a line break
      Credentials("Net", "abcdefgh\nAPIP=1.2.3.4"),
      Credentials("Net$(touch " + Canary() + ")", "abcdefgh"),
      Credentials("Net", "abc`touch " + Canary() + "`"),
      Credentials("Net", "abc\"defgh"),
  };
  for (const NETDEVICE_NETCONFIG& c : bad) Send(IPC_MSG_ID_CORLINK_CONNECT_RECONFIG, &c, sizeof c);
  uint8_t shortRecord[40] = {'N', 'e', 't'};
  Send(IPC_MSG_ID_CORLINK_CONNECT_RECONFIG, shortRecord, sizeof shortRecord);
  NETDEVICE_NETCONFIG good = Credentials("Net", "abcdefgh");
  Send(IPC_MSG_ID_CORLINK_CONNECT_RECONFIG, &good, sizeof good);
  ASSERT_TRUE(WaitReport(IPC_MSG_ID_CORVAD_NETWORK_WIFI_CONFIG_UPDATE, 5000)) << Out();
  EXPECT_EQ(IdsFrom(0), (std::vector<uint32_t>{IPC_MSG_ID_CORVAD_NETWORK_INFO,
                                               IPC_MSG_ID_CORVAD_NETWORK_WIFI_CONFIG_UPDATE}));
  std::string saved = bbtest::ReadFile(B().Path("/mnt/userdata/network_ap.cfg"));
  EXPECT_TRUE(Has(saved, "\nSSID=\"Cam_Net\"\nWPAPSK=\"abcdefgh\"\n")) << saved;
  EXPECT_FALSE(Has(saved, "evil")) << saved;
  EXPECT_FALSE(Has(saved, "1.2.3.4")) << saved;
  std::string out = Out();
  EXPECT_EQ(bbtest::Count(out, "a field is not terminated; not saved"), 2u) << out;
  EXPECT_EQ(bbtest::Count(out, "refused: network name or key not acceptable"), 6u) << out;
  EXPECT_TRUE(Has(out, "40 bytes, not a 96-byte record; not saved")) << out;
  EXPECT_FALSE(Has(out, "1234567")) << "a key never reaches the log";
  EXPECT_FALSE(Exists(Canary()));
  EXPECT_FALSE(Exists(B().Path(Canary())));
}

}  // namespace
