// The board's Wi-Fi dongle: what the programs see of it through the seam
// and the board's tools as it is powered, plugged, loses its address or
// broadcasts another name; and the tool runs that hand back their output.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "gpio/bb_gpio.h"
#include "sim/temp_board.h"
#include "sim/wifi_board.h"

namespace {

using bb::sim::Board;
using bb::sim::TempBoard;
namespace bd = bb::board;

constexpr const char* kAddressNode = "/sys/class/net/ra0/address";

std::string Iwgetid() {
  std::string out;
  bd::RunOutput({"iwgetid", "-r"}, &out, 255);
  return out;
}

std::string Address() {
  std::string a;
  return bd::InterfaceAddress("ra0", &a) == 0 ? a : "none";
}

bool Lists(const Board& b, const std::string& what) { return b.Node(bb::board::sim::kUsbDevicesNode).find(what) != std::string::npos; }

// The dongle's supply line as the programs switch it.
void Power(int on) {
  bbGpioLine* line = bbGpioInit(195);
  ASSERT_NE(line, nullptr);
  bbGpioSetValue(line, on);
  bbGpioDirection(line, 1);
  bbGpioDeinit(line);
}

TEST(WifiBoard, TheDongleAppearsWhenPoweredAndItsInterfaceOnceItsDriverIsLoaded) {
  bb::sim::BoardOptions options;
  options.wifiConfig = true;
  TempBoard board(options);
  Board& b = board.board();
  // The host controller is always listed; the dongle only with its supply.
  EXPECT_TRUE(Lists(b, "Product=USB Host Controller"));
  EXPECT_FALSE(Lists(b, "ProdID=8179"));
  Power(1);
  EXPECT_TRUE(Lists(b, "ProdID=8179"));
  EXPECT_FALSE(b.HasNode(kAddressNode));
  EXPECT_NE(bd::Run({"ifconfig", "ra0", "192.168.100.1", "netmask", "255.255.255.0", "up"}), 0);

  // insmod loads only module files that exist.
  EXPECT_NE(bd::Run({"insmod", "/mnt/blackbox/bin/none.ko"}), 0);
  EXPECT_FALSE(b.HasNode(kAddressNode));
  EXPECT_EQ(bd::Run({"insmod", "/mnt/blackbox/bin/wlan_core.ko"}), 0);
  EXPECT_EQ(b.Node(kAddressNode), bb::board::sim::kWifiMac);
  EXPECT_EQ(Address(), "none");
  EXPECT_EQ(bd::Run({"ifconfig", "ra0", "192.168.100.1", "netmask", "255.255.255.0", "up"}), 0);
  EXPECT_EQ(Address(), "192.168.100.1");
  EXPECT_NE(bd::Run({"ifconfig", "eth0", "down"}), 0);
  std::string none;
  EXPECT_EQ(bd::InterfaceAddress("eth0", &none), -1);
  EXPECT_EQ(bd::InterfaceAddress("a-name-longer-than-15", &none), -1);

  // The access point, and a switch-off that takes it and the address away.
  EXPECT_EQ(bd::Run({"control_ap", "start", "192.168.100", "Cam_KT-71A_a1b2c3", "12345678"}), 0);
  EXPECT_EQ(Iwgetid(), "Cam_KT-71A_a1b2c3\n");
  std::string shown = b.Describe();
  EXPECT_NE(shown.find("wifi ap: Cam_KT-71A_a1b2c3 on 192.168.100.1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("address 192.168.100.1"), std::string::npos) << shown;
  Power(0);
  EXPECT_FALSE(Lists(b, "ProdID=8179"));
  EXPECT_FALSE(b.HasNode(kAddressNode));
  EXPECT_EQ(Address(), "none");
  EXPECT_EQ(Iwgetid(), "");
  // Power again: the driver is still loaded, the address is not set.
  Power(1);
  EXPECT_TRUE(b.HasNode(kAddressNode));
  EXPECT_EQ(Address(), "none");
  for (const auto& line : b.Journal()) EXPECT_EQ(line.find("12345678"), std::string::npos) << line;
}

TEST(WifiBoard, TheHarnessPlugsAndUnplugsDropsTheAddressAndRenamesTheNetwork) {
  bb::sim::BoardOptions options;
  options.wifiConfig = true;
  options.wifiDongle = false;
  TempBoard board(options);
  Board& b = board.board();
  Power(1);
  ASSERT_EQ(bd::Run({"insmod", "/mnt/blackbox/bin/wlan_core.ko"}), 0);
  EXPECT_FALSE(Lists(b, "WLAN"));
  EXPECT_FALSE(b.HasNode(kAddressNode));
  EXPECT_NE(bb::sim::PlugWifi(b, "1234"), 0);

  ASSERT_EQ(bb::sim::PlugWifi(b, "902d"), 0);
  EXPECT_TRUE(Lists(b, "ProdID=902d"));
  ASSERT_EQ(bd::Run({"ifconfig", "ra0", "192.168.100.1", "up"}), 0);
  ASSERT_EQ(bd::Run({"control_ap", "start", "192.168.100", "Cam", "12345678"}), 0);

  ASSERT_EQ(bb::sim::SetWifiSsid(b, "Other"), 0);
  EXPECT_EQ(Iwgetid(), "Other\n");
  ASSERT_EQ(bb::sim::SetWifiSsid(b, ""), 0);
  EXPECT_EQ(Iwgetid(), "Cam\n");

  ASSERT_EQ(bb::sim::DropWifiAddress(b), 0);
  EXPECT_EQ(Address(), "none");
  EXPECT_TRUE(bb::sim::WifiAp(b).running);

  ASSERT_EQ(bd::Run({"ifconfig", "ra0", "192.168.100.1", "up"}), 0);
  ASSERT_EQ(bb::sim::UnplugWifi(b), 0);
  EXPECT_FALSE(Lists(b, "WLAN"));
  EXPECT_EQ(Address(), "none");
  EXPECT_FALSE(bb::sim::WifiAp(b).running);
  EXPECT_NE(b.Describe().find("wifi dongle: not plugged"), std::string::npos);
  EXPECT_EQ(b.Journal("wifi"), (std::vector<std::string>{"plugged 902d", "ssid Other", "ssid of the access point",
                                                         "address dropped", "unplugged"}));
}

TEST(WifiBoard, ARunHandsBackItsOutputUpToTheLimit) {
  TempBoard board;
  std::string text(100000, 'x');
  board->SetNode("/tmp/big", text);
  std::string out;
  EXPECT_EQ(bd::RunOutput({"cat", "/tmp/big"}, &out, 10), 0);
  EXPECT_EQ(out, "xxxxxxxxxx");
  EXPECT_EQ(bd::RunOutput({"cat", "/tmp/none"}, &out, 10), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(bd::RunOutput({"no-such-tool"}, &out, 10), -1);
}

}  // namespace
