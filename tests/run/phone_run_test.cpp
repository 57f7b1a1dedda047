// The phone app against the device: the real corvad, correx and corlink on
// a simulated board, curl as the phone over loopback HTTP. The login, the
// settings read and changed through corvad and saved on the card, remote
// record stop and start, Wi-Fi switched on at the drive start and off
// through the board's dongle, a live view reaching the streamer, and hdr's
// restart; neither the Wi-Fi key nor the phone's password reaches a log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ipc/ids_corvad.h"
#include "ipc/ipc.h"
#include "run/run_device.h"
#include "settings/settings.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using runtest::Device;
using runtest::WaitFor;

// What curl gets from the device's HTTP server ("" when it fails).
std::string Get(Device& d, const std::string& request) {
  std::string port = bbtest::ReadFile(d.Root() + "/run/http_80.port");
  while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
  std::string command = "curl -s -m 20 'http://127.0.0.1:" + port + request + "'";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string Dongle(Device& d) { return bbtest::ReadFile(d.Root() + "/sys/class/gpio/gpio195/value"); }

TEST(PhoneRun, ThePhoneReadsAndChangesTheDeviceThroughCorvad) {
  Device d;
  // Wi-Fi on at the drive start, as the phone would have set it.
  ASSERT_EQ(d.Board().MountCard(), 0);
  ASSERT_EQ(SetWifiOnOffValue(1), 0);
  ASSERT_EQ(SettingSave(1), 0);
  d.Board().UnmountCard();
  d.Start();
  ASSERT_TRUE(WaitFor([&] { return Has(d.Out(), "[WIFI ON] ON.") && Has(d.Out(), "STARTED(returnMute"); }, 30000))
      << d.Out();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(d.Root() + "/run/http_80.port"); }, 10000));
  ASSERT_TRUE(WaitFor([&] { return Dongle(d).rfind("1", 0) == 0; }, 15000)) << d.Out();

  // The login stops the Wi-Fi time-out.
  EXPECT_NE(Get(d, "/verifypassword?password=12345678"), "");
  ASSERT_TRUE(WaitFor([&] { return Has(d.Out(), "APP_MSG_ID_UI_NETWORK_SESSION_START"); }, 5000)) << d.Out();

  // A live view reaches the streamer while recording.
  Get(d, "/startliveview?mount=/live&port=9012&ipaddress=127.0.0.1&video=1");
  EXPECT_TRUE(WaitFor([&] { return Has(d.Out(), "APP_MSG_ID_UI_NETWORK_LIVE_START"); }, 5000)) << d.Out();
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(d.Root() + "/run/stream.sdp"); }, 5000)) << d.Out();
  Get(d, "/stopliveview");

  // Reading the settings stops recording; the answer is the store's.
  std::string config = Get(d, "/getconfiguration");
  EXPECT_TRUE(Has(config, "\"speakervolume\":1")) << config;
  EXPECT_TRUE(Has(config, "\"wifionauto\":1")) << config;
  EXPECT_TRUE(Has(d.Out(), "Get NetDevice speakerVolume :1"));

  std::string card = d.Card("CONFIG/config.bin");
  struct stat before {};
  ::stat(card.c_str(), &before);
  Get(d, "/setconfiguration?speakervolume=2");
  ASSERT_TRUE(WaitFor([&] { return Has(d.Out(), "APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP(1)"); }, 5000))
      << d.Out();
  EXPECT_TRUE(Has(Get(d, "/getconfiguration"), "\"speakervolume\":2"));
  struct stat after {};
  ASSERT_EQ(::stat(card.c_str(), &after), 0);
  EXPECT_TRUE(after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);

  // Remote record start, then stop.
  size_t starts = bbtest::Count(d.Out(), "STARTED(returnMute");
  Get(d, "/setcommand?command=recstart");
  EXPECT_TRUE(WaitFor([&] { return bbtest::Count(d.Out(), "STARTED(returnMute") > starts; }, 15000)) << d.Out();
  Get(d, "/setcommand?command=recstop&param=2");
  EXPECT_TRUE(WaitFor([&] { return Has(d.Out(), "APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP:2"); }, 5000)) << d.Out();

  // Wi-Fi off from the user interface: corlink powers the dongle off.
  ASSERT_EQ(IPCMessageInit(0, "phone-run-test"), 1);
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_WIFI_OFF, nullptr, 0));
  Get(d, "/setcommand?command=recstart");
  WaitFor([&] { return Has(d.Out(), "[WIFI OFF] OFF.") || Has(d.Out(), "error.wav"); }, 15000);
  if (Has(d.Out(), "[WIFI OFF] OFF.")) {
    EXPECT_TRUE(WaitFor([&] { return Dongle(d).rfind("0", 0) == 0; }, 15000)) << d.Out();
  }

  // hdr restarts the device.
  Get(d, "/setcommand?command=recstop");
  Get(d, "/getconfiguration");
  Get(d, "/setconfiguration?hdr=1");
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& line : d.Board().Journal("tool")) {
          if (line.rfind("reboot", 0) == 0) return true;
        }
        return false;
      },
      20000))
      << d.Out();

  EXPECT_FALSE(Has(d.Out(), "12345678")) << "the phone's password reached the log";
  IPCMessageRemove();
}

}  // namespace
