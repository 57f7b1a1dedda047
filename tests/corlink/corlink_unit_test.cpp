// corlink's pieces on their own: the USB device list, the name check, the
// checks of what goes to the tools, and the tools' argument lists from the
// built-in, user and card configuration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "corlink_state.h"
#include "sim/temp_board.h"
#include "sim/wifi_board.h"
#include "wifi_checks.h"
#include "wifi_dongle.h"
#include "wifi_verify.h"

namespace {

using bb::sim::TempBoard;
using Argv = std::vector<std::string>;

// Calls corlink's helper functions directly in the test process, largely from tables of input and
// expected result. Helpers that only judge text need no board, while the others work on a
// TempBoard whose nodes are rewritten between calls. The CorlinkConfig tests share one path: Read
// resets corlink's state and loads the configuration into Corlink().cfg, then Start, Up and
// DriverItems turn that into argument lists. A changed configuration file therefore shows in the
// results only after another Read.
const char kHub[] =
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 1\n"
    "P:  Vendor=0000 ProdID=0002 Rev= 4.09\n"
    "S:  Product=USB Host Controller\n";

TEST(CorlinkUsbList, TheDongleIsFoundByItsProductNumber) {
  struct Case {
    const char* what;
    std::string text;
    int expected;
  };
  // The two products are numbered differently: 902d is returned as the hexadecimal value, 9 * 4096
  // + 45 = 36909, but 8179 as decimal 8179 and not as 0x8179 = 33145. A 902d or a WLAN product
  // line stops the scan, whereas 8179 is only remembered, so a later 902d replaces it. In the "in
  // any case" row the lower-case product line stops the scan before the number is reached, hence
  // 0.
  const Case cases[] = {
      {"8179 only", std::string(kHub) + "P:  Vendor=0000 ProdID=8179 Rev= 2.00\n", 8179},
      {"902d", std::string(kHub) + "P:  Vendor=0000 ProdID=902d Rev= 2.00\n", 36909},
      {"902d after 8179 ends the scan", "P:  ProdID=8179\nP:  ProdID=902d\nP:  ProdID=8179\n", 36909},
      {"8179 goes on to a later 902d", "P:  ProdID=8179\nS:  Manufacturer=x\nP:  ProdID=902d\n", 36909},
      {"a WLAN product line ends the scan", "P:  ProdID=8179\nS:  Product=802.11n WLAN Adapter\nP:  ProdID=902d\n",
       8179},
      {"in any case", "S:  product=usb wlan\nP:  ProdID=8179\n", 0},
      {"WLAN without Product goes on", "S:  Manufacturer=WLAN maker\nP:  ProdID=902d\n", 36909},
      {"no dongle", kHub, 0},
      {"empty", "", 0},
      {"a long line is read in pieces", std::string(300, 'x') + "ProdID=8179\n", 8179},
      {"no line end", "P:  ProdID=902d", 36909},
  };
  for (const Case& c : cases) EXPECT_EQ(DongleFromUsbList(c.text), c.expected) << c.what;
}

TEST(CorlinkUsbList, AMissingOrEmptyListFindsNothing) {
  TempBoard board;
  EXPECT_EQ(wifi_dongle_detect(1), 0);  // listed only while powered
  board->SetNode(kUsbDeviceList, "");
  EXPECT_EQ(wifi_dongle_detect(1), 0);
  board->SetNode(kUsbDeviceList, std::string(kHub) + "P:  ProdID=8179\n");
  EXPECT_EQ(wifi_dongle_detect(1), 8179);
  // The node lives under the board's temporary root, so it is removed through Path. The 0 that
  // follows shows that the list is read again at each call and the earlier 8179 is not kept.
  ASSERT_EQ(::unlink(board->Path(kUsbDeviceList).c_str()), 0);
  EXPECT_EQ(wifi_dongle_detect(1), 0);
}

TEST(CorlinkNameCheck, TheBroadcastNameMustBeginWithTheConfiguredOne) {
  // The quotes belong to the slot and count in its length, here 12. The closing quote must not
  // take part in the comparison: a broadcast name with the suffix _a1b2c3 has an underscore at
  // that place and still has to pass.
  const std::string slot = "\"Cam_KT-71A\"";
  struct Case {
    const char* broadcast;
    bool passes;
  };
  const Case cases[] = {
      {"\"Cam_KT-71A\"", true},         {"\"Cam_KT-71A_a1b2c3\"", true}, {"\"Other\"", false},
      {"\"Cam_KT-71\"", false},         {"\"cam_kt-71a\"", false},       {"\"\"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameMatches(c.broadcast, slot.c_str(), static_cast<int>(slot.size())), c.passes) << c.broadcast;
  }
  // With only a quote in the slot there is no name left to compare, and a plain prefix test would
  // then accept any broadcast name.
  EXPECT_FALSE(NameMatches("\"x\"", "\"", 1)) << "an empty slot names nothing";
}

TEST(CorlinkNameCheck, TheCheckRunsIwgetidUntilANameMatches) {
  TempBoard board;
  const char* slot = "\"Cam_KT-71A\"";
  int len = static_cast<int>(std::strlen(slot));
  // The access point as control_ap leaves it (the dongle is not needed).
  auto broadcast = [&](const char* name) {
    bb::sim::SetWifiSsid(board.board(), name);
    ASSERT_EQ(bb::board::sim::SaveAp(board.root(), {true, "192.168.100", "Cam_KT-71A_a1b2c3"}), 0);
  };
  broadcast("");
  EXPECT_EQ(wifi_verify_ap(slot, len), 1);
  EXPECT_STREQ(Corlink().lastName, "\"Cam_KT-71A_a1b2c3\"");
  EXPECT_EQ(board->Journal("tool").size(), 1u) << "a match ends the check";

  broadcast("Other");
  EXPECT_EQ(wifi_verify_ap(slot, len), 0);
  EXPECT_STREQ(Corlink().lastName, "\"Other\"");
  // The journal is not cleared between checks, so the counts add up: 1 + 10 = 11 here, and the ten
  // runs of the last check make 21.
  EXPECT_EQ(board->Journal("tool").size(), 11u) << "ten runs, without pauses";

  // Without an access point iwgetid prints nothing: ten runs, 100 ms apart.
  ASSERT_EQ(bb::board::sim::SaveAp(board.root(), {}), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wifi_verify_ap(slot, len), 0);
  // Ten runs have nine pauses between them, 9 * 100 = 900 ms. Only the lower bound is tested, so a
  // slow machine cannot fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(board->Journal("tool").size(), 21u);
}

TEST(CorlinkChecks, ValuesForTheToolsAreCheckedBeforeUse) {
  // The last good name has 15 characters, the longest that Linux allows for an interface; the
  // 16-character name below is the first one too long.
  for (const char* good : {"ra0", "wlan0", "a_b.c-d", "abcdefghijklmno"}) EXPECT_TRUE(ValidInterfaceName(good)) << good;
  for (const char* bad : {"", "abcdefghijklmnop", "ra0;reboot", "../x", "ra 0", "ra0\n", "$(x)"}) {
    EXPECT_FALSE(ValidInterfaceName(bad)) << bad;
  }
  struct Prefix {
    const char* apip;
    const char* prefix;  // null: refused
  };
  // The prefix is the first three numbers, and the third dot must be there: "10.0.0." passes
  // without a fourth number, "192.168.1" does not. Numbers run from 0 to 255, and signs are
  // refused even where the value would fit.
  const Prefix prefixes[] = {
      {"192.168.100.1", "192.168.100"}, {"10.0.0.", "10.0.0"},     {"0.0.0.0", "0.0.0"},
      {"255.255.255.9", "255.255.255"}, {"192.168.1", nullptr},     {"192.168.256.1", nullptr},
      {"1.2.3.4.5", nullptr},           {"", nullptr},              {"192.168.1;x;.1", nullptr},
      {"$(x).1.2.3", nullptr},          {"192.168..1", nullptr},    {"1234.1.1.1", nullptr},
      {"192.168.-1.1", nullptr},        {"192.168.+1.1", nullptr},
  };
  for (const Prefix& p : prefixes) {
    // A new string for each row keeps a prefix from an earlier row from satisfying the comparison.
    // After a refusal its content is not looked at.
    std::string out;
    EXPECT_EQ(NetworkPrefix(p.apip, &out), p.prefix != nullptr) << p.apip;
    if (p.prefix != nullptr) {
      EXPECT_EQ(out, p.prefix) << p.apip;
    }
  }
  // Hex digits may be in either case, and a line end, \n or \r\n, may follow the address. Other
  // text after it, such as a seventh pair, is refused.
  for (const char* good : {"02:00:00:a1:b2:c3", "02:00:00:A1:B2:C3\n", "00:11:22:33:44:55\r\n"}) {
    EXPECT_TRUE(ValidMacText(good)) << good;
  }
  for (const char* bad : {"", "02:00:00:a1:b2", "02-00-00-a1-b2-c3", "02:00:00:a1:b2:cg", "02:00:00:a1:b2:c3:d4",
                          "02:00:00:a1:b2:c3 x"}) {
    EXPECT_FALSE(ValidMacText(bad)) << bad;
  }
}

// The tools' argument lists from each copy of the file.
class CorlinkConfig : public ::testing::Test {
 protected:
  CorlinkConfig() : board_(Options()) {}
  // Static because the constructor calls it while board_ is still being initialised.
  static bb::sim::BoardOptions Options() {
    bb::sim::BoardOptions o;
    o.wifiConfig = true;
    o.cardMounted = true;
    return o;
  }
  void Read() {
    // Some tests call Read again after changing a file, so each load has to begin from fresh
    // state.
    CorlinkReset();
    ASSERT_EQ(bb::netcfg::ReadConfig(&Corlink().cfg), 1);
  }
  // The start of the access point for this configuration.
  Argv Start() {
    AP_SETTINGS ap;
    const char* bad = "";
    // Refusals come back as a one-element list, with the key that ApSettingsFrom put in bad, so
    // tests compare success and failure in the same way.
    if (!ApSettingsFrom(Corlink().cfg, &ap, &bad)) return {std::string("refused ") + bad};
    Argv argv;
    // The MAC is handed over only for a configuration that is not external; its last three bytes
    // make the suffix, as in _a1b2c3.
    if (!ApStartArgv(ap, Corlink().cfg.external ? "" : bb::board::sim::kWifiMac, &argv)) return {"refused name"};
    return argv;
  }
  Argv Up() {
    AP_SETTINGS ap;
    const char* bad = "";
    return ApSettingsFrom(Corlink().cfg, &ap, &bad) ? InterfaceUpArgv(ap) : Argv{};
  }
  TempBoard board_;
};

TEST_F(CorlinkConfig, TheBuiltInFileGivesTheNameWithTheMacSuffix) {
  Read();
  EXPECT_EQ(Start(), (Argv{"control_ap", "start", "192.168.100", "Cam_KT-71A_a1b2c3", "12345678"}));
  EXPECT_EQ(Up(), (Argv{"ifconfig", "ra0", "192.168.100.1", "netmask", "255.255.255.0", "up"}));
  std::vector<Argv> insmods;
  for (const DRIVER_ITEM& d : DriverItems(Corlink().cfg.slot[bb::netcfg::kApDriver])) insmods.push_back(d.argv);
  EXPECT_EQ(insmods, (std::vector<Argv>{{"insmod", "/mnt/blackbox/bin/wlan_core.ko"},
                                        {"insmod", "/mnt/blackbox/bin/wlan_ap.ko"}}));
  // A name that the suffix would take past 32 characters is refused.
  board_->SetNode(bb::netcfg::kBuiltInFile, "APIP=10.1.2.1\nSSID=abcdefghijklmnopqrstuvwxyz\nWPAPSK=12345678\n");
  Read();
  // The 26 letters and the 7 characters of _a1b2c3 make 33, one past the limit.
  EXPECT_EQ(Start(), (Argv{"refused name"}));
}

TEST_F(CorlinkConfig, TheUserFileGivesItsOwnNameAndKeyWithTheSuffix) {
  board_->SetNode(bb::netcfg::kUserFile,
                  "INTERFACE=wlan0\nAPIP=10.1.2.254\nSSID=\"Cam_Net\"\nWPAPSK=\"my key 99\"\n");
  Read();
  // The quotes of the file are gone, and the key with its spaces stays a single argument.
  EXPECT_EQ(Start(), (Argv{"control_ap", "start", "10.1.2", "Cam_Net_a1b2c3", "my key 99"}));
  EXPECT_EQ(Up(), (Argv{"ifconfig", "wlan0", "10.1.2.1", "netmask", "255.255.255.0", "up"}));
}

TEST_F(CorlinkConfig, TheCardsFileGivesTheNameWithoutSuffix) {
  ASSERT_EQ(board_->SetNode("/mnt/mmc/network_ap.cfg",
                            "APIP=172.16.0.1\nSSID=Road##_##MODEL_NAME\nWPAPSK=card-key-1\n"
                            "AP DRIVER=/mnt/mmc/evil.ko,,wlan_ap.ko,../bin/wlan_core.ko,none.ko\n"),
            0);
  // The module really exists on the card, so it is skipped for its place and not for being absent,
  // as none.ko is.
  board_->SetNode("/mnt/mmc/evil.ko", "module on the card\n");
  Read();
  EXPECT_TRUE(Corlink().cfg.external);
  EXPECT_EQ(Start(), (Argv{"control_ap", "start", "172.16.0", "Road_KT-71A", "card-key-1"}));
  // Only module files of the install folder are loaded.
  std::vector<std::string> loaded, skipped;
  for (const DRIVER_ITEM& d : DriverItems(Corlink().cfg.slot[bb::netcfg::kApDriver])) {
    (d.argv.empty() ? skipped : loaded).push_back(d.argv.empty() ? d.item : d.argv[1]);
  }
  EXPECT_EQ(loaded, (std::vector<std::string>{"/mnt/blackbox/bin/wlan_ap.ko"}));
  // The empty item comes from the double comma. "../bin/wlan_core.ko" is skipped although it would
  // lead to a module that exists, because an item has to be a plain file name or a path in the
  // install folder.
  EXPECT_EQ(skipped, (std::vector<std::string>{"/mnt/mmc/evil.ko", "", "../bin/wlan_core.ko", "none.ko"}));
  // A link in the install folder to the card is no module file of it.
  ASSERT_EQ(::symlink(board_->Path("/mnt/mmc/evil.ko").c_str(), board_->Path("/mnt/blackbox/bin/link.ko").c_str()), 0);
  // The link's own path is in the install folder, so looking at the path alone would accept it.
  EXPECT_TRUE(DriverItems("link.ko")[0].argv.empty());
}

TEST_F(CorlinkConfig, ValuesThatCouldChangeACommandAreRefused) {
  struct Case {
    const char* lines;
    const char* refused;
  };
  const Case cases[] = {
      {"SSID=a$(touch /tmp/canary)b\n", "SSID"},
      {"SSID=a`touch /tmp/canary`b\n", "SSID"},
      {"SSID=\"\"\n", "SSID"},
      {"WPAPSK=12345678$(reboot)\n", "WPAPSK"},
      {"WPAPSK=abc\"def\"ghij\n", "WPAPSK"},
      {"SSID=\"ab\" ; touch /tmp/canary ; \"\n", "SSID"},
      {"SSID=Cam\" ; touch /tmp/canary ; \"x\n", "SSID"},
      {"WPAPSK=1234567\n", "WPAPSK"},
      {"APIP=192.168.1;touch /tmp/canary;.1\n", "APIP"},
      {"APIP=\n", "APIP"},
      {"INTERFACE=ra0;touch /tmp/canary\n", "INTERFACE"},
      {"INTERFACE=../../tmp\n", "INTERFACE"},
  };
  for (const Case& c : cases) {
    // The row's lines follow a complete valid configuration and override its earlier keys, so the
    // refusal can only come from the row's own value. The key 1234567 fails for its length: it has
    // seven characters, and eight are needed.
    board_->SetNode(bb::netcfg::kUserFile,
                    std::string("INTERFACE=ra0\nAPIP=192.168.100.1\nSSID=Cam\nWPAPSK=12345678\n") + c.lines);
    Read();
    EXPECT_EQ(Start(), (Argv{std::string("refused ") + c.refused})) << c.lines;
  }
  // Characters a shell would act on, in a name without quotes, are only
  // characters of the name.
  board_->SetNode(bb::netcfg::kCardFile, "APIP=10.0.0.1\nSSID=a;b&c|d>e (f)\nWPAPSK=\"key; x && y\"\n");
  Read();
  // The user file of the last row is still on the board, so this result also shows that the card's
  // file comes before it.
  EXPECT_EQ(Start(), (Argv{"control_ap", "start", "10.0.0", "a;b&c|d>e (f)", "key; x && y"}));
}

}  // namespace
