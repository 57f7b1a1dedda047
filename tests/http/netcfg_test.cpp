// network_ap.cfg: reading tables, the choice of copy, and the saved file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/board.h"
#include "curl_client.h"
#include "log/bb_log.h"
#include "netcfg/netcfg.h"

namespace fs = std::filesystem;
using namespace bb::netcfg;
using bbtest::ReadFile;
using bbtest::WriteFile;

namespace {

// Runs the network config code against files in a throwaway directory, which the environment makes
// before the first test and removes after the last. Text goes in through Put and ReadConfig, or
// straight through Parse, and comes out as raw text in the slots and as typed values in the stream
// record. SaveUserConfig then turns the slots and new credentials back into a file, which is
// compared as text. The fixture empties the device directories before each test, because a
// leftover copy would change which one ReadConfig picks.
class BoardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/bb-netcfg-test-XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so the template has to be a writable array
    // and not a string literal.
    root_ = mkdtemp(tmpl);
    setenv("BB_SIM_ROOT", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

 private:
  std::string root_;
};
// Registered during static initialization, before the tests run. googletest owns the object and
// deletes it; the pointer only gives the call a place at namespace scope.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

class NetCfg : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"/mnt/mmc", "/mnt/userdata", "/mnt/blackbox/bin"}) {
      fs::remove_all(bb::board::Path(d));
      fs::create_directories(bb::board::Path(d));
    }
  }
  static void Put(const char* devicePath, const std::string& text) { WriteFile(bb::board::Path(devicePath), text); }
  // The defaults go in first, so a key that the text lacks shows its default in the result.
  static NET_AP_CONFIG Parse(const std::string& text) {
    NET_AP_CONFIG cfg;
    SetDefaults(&cfg);
    ApplyText(&cfg, text);
    return cfg;
  }
  // The zeroed struct and the size - 1 limit keep both texts terminated. A longer text is cut
  // silently, so the 33-character name refused below tests the limit only while the ssid field can
  // hold it whole.
  static NETDEVICE_NETCONFIG Creds(const char* ssid, const char* key) {
    NETDEVICE_NETCONFIG c{};
    std::strncpy(c.ssid, ssid, sizeof c.ssid - 1);
    std::strncpy(c.password, key, sizeof c.password - 1);
    return c;
  }
};

// A slot keeps the text of the line while the record gets the converted value: "1280px" stays in
// its slot and becomes 1280 in the record.
TEST_F(NetCfg, LinesFillTheSlotsAndTheStreamRecord) {
  struct Case {
    const char* what;
    std::string text;
    int key;               // slot to look at
    const char* slot;
    const char* field;     // record text field that key sets, or nullptr
    int32_t number;        // record number field of key, when no text field
  };
  // If the rest of a cut line were taken as a new line, the tail would set AP DRIVER.
  const std::string longLine = "UUID=" + std::string(260, 'a') + "AP DRIVER=evil.ko";
  // Quotes are added only when the value does not begin with one, so a lone opening quote stays
  // unclosed. In the row with blanks around the "=", the key is "STREAM IP " and matches nothing,
  // which leaves the slot empty and the default address in the record.
  const Case cases[] = {
      {"model marker", "SSID=Cam##_##MODEL_NAME\n", kSsid, "\"Cam_KT-71A\"", "\"Cam_KT-71A\"", 0},
      {"quoted marker keeps its open quote", "SSID=\"Cam##_##MODEL_NAME\n", kSsid, "\"Cam_KT-71A", "\"Cam_KT-71A", 0},
      {"plain key gains quotes", "WPAPSK=secret12\n", kWpaPsk, "\"secret12\"", "\"secret12\"", 0},
      {"quoted key unchanged", "WPAPSK=\"secret12\"\n", kWpaPsk, "\"secret12\"", "\"secret12\"", 0},
      {"mount gains a slash", "STREAM MNT=live\n", kStreamMnt, "live", "/live", 0},
      {"empty port is 0", "STREAM PORT=\n", kStreamPort, "", nullptr, 0},
      {"non-numeric is 0", "STREAM FPS=fast\n", kStreamFps, "fast", nullptr, 0},
      {"leading number", "STREAM WIDTH=1280px\n", kStreamWidth, "1280px", nullptr, 1280},
      {"huge number clamps", "STREAM BITRATE=99999999999\n", kStreamBitrate, "99999999999", nullptr, INT32_MAX},
      {"CR LF ends the value", "INTERFACE=wlan0\r\n", kInterface, "wlan0", "wlan0", 0},
      {"later line wins", "STREAM IP=10.0.0.1\nSTREAM IP=127.0.0.1\n", kStreamIp, "127.0.0.1", "127.0.0.1", 0},
      {"blanks around = are part of the key", "STREAM IP = 10.0.0.1\n", kStreamIp, "", "224.1.1.1", 0},
      {"no = and unknown keys are skipped", "garbage\nFOO=1\nAPIP=192.168.1.1\n", kApIp, "192.168.1.1", nullptr, 0},
      {"overlong line is cut, its rest dropped", longLine + "\n", kUuid, nullptr, nullptr, 0},
      {"record texts are cut to their fields", "STREAM MNT=" + std::string(40, 'm') + "\n", kStreamMnt, nullptr,
       "/mmmmmmmmmmmmmm", 0},
  };
  for (const Case& c : cases) {
    NET_AP_CONFIG cfg = Parse(c.text);
    if (c.slot != nullptr) {
      EXPECT_STREQ(cfg.slot[c.key], c.slot) << c.what;
    }
    const NETWORK_STREAM_INFO& s = cfg.stream;
    // Stays null for a key without a text field in the record, and that selects the number check
    // below. A new row with a numeric key needs its own case here, or it is compared with 0
    // whatever was parsed.
    const char* text = nullptr;
    int32_t number = 0;
    switch (c.key) {
      case kSsid: text = s.ssid; break;
      case kWpaPsk: text = s.wpapsk; break;
      case kStreamMnt: text = s.mount; break;
      case kStreamIp: text = s.ipaddress; break;
      case kInterface: text = s.interface; break;
      case kStreamPort: number = s.port; break;
      case kStreamFps: number = s.fps; break;
      case kStreamWidth: number = s.width; break;
      case kStreamBitrate: number = s.bitrate; break;
      default: break;
    }
    if (c.field != nullptr) {
      // A text key missing from the switch fails here, since null never equals the expected text.
      EXPECT_STREQ(text, c.field) << c.what;
    } else if (text == nullptr && c.key != kApIp && c.key != kUuid) {
      EXPECT_EQ(number, c.number) << c.what;
    }
  }

  // The value fills its slot up to the terminator, and the driver name in the tail reaches no
  // slot.
  NET_AP_CONFIG cut = Parse(longLine + "\n");
  EXPECT_EQ(std::strlen(cut.slot[kUuid]), kSlotSize - 1);
  EXPECT_STREQ(cut.slot[kApDriver], "");

  // A file of one marker line: every stream default stands.
  NET_AP_CONFIG only = Parse("SSID=Cam##_##MODEL_NAME\n");
  EXPECT_STREQ(only.stream.ipaddress, "224.1.1.1");
  EXPECT_EQ(only.stream.port, 9010);
  EXPECT_EQ(only.stream.video, 1);
  // The default mount has no slash; one is added only when a STREAM MNT line is read, as in the
  // table above.
  EXPECT_STREQ(only.stream.mount, "live");
  EXPECT_STREQ(only.stream.encoder, "H264");
  EXPECT_EQ(only.stream.width, 640);
  EXPECT_EQ(only.stream.height, 480);
  EXPECT_EQ(only.stream.bitrate, 512000);
  EXPECT_EQ(only.stream.fps, 15);
  // The interface has two homes with different defaults: interfaceName falls back to ra0, the
  // stream record's own field stays empty.
  EXPECT_STREQ(only.interfaceName, "ra0");
  EXPECT_STREQ(only.stream.interface, "");
}

// Copies are added from the lowest rank to the highest and none is removed, so each read has to
// prefer the newest over those already there.
TEST_F(NetCfg, TheFirstCopyFoundIsReadAndOnlyTheCardCountsAsExternal) {
  NET_AP_CONFIG cfg;
  // 0 means that no copy exists, 1 that one was read.
  EXPECT_EQ(ReadConfig(&cfg), 0);

  Put(kBuiltInFile, "SSID=Built\n");
  EXPECT_EQ(ReadConfig(&cfg), 1);
  EXPECT_STREQ(cfg.slot[kSsid], "\"Built\"");
  EXPECT_FALSE(cfg.external);

  Put(kUserFile, "SSID=User\n");
  EXPECT_EQ(ReadConfig(&cfg), 1);
  EXPECT_STREQ(cfg.slot[kSsid], "\"User\"");
  EXPECT_FALSE(cfg.external);

  Put(kCardFile, "SSID=Card\nINTERFACE=wlan1\n");
  EXPECT_EQ(ReadConfig(&cfg), 1);
  EXPECT_STREQ(cfg.slot[kSsid], "\"Card\"");
  EXPECT_STREQ(cfg.interfaceName, "wlan1");
  EXPECT_TRUE(cfg.external);
}

TEST_F(NetCfg, SavedFileHoldsEveryKeyInOrderAndTheCredentials) {
  // The built-in copy supplies the first part of a new network name: "Cam" from its marker line
  // and "Home" from the credentials give "Cam_Home".
  Put(kBuiltInFile, "INTERFACE=ra0\nSSID=Cam##_##MODEL_NAME\n");
  Put(kCardFile, "INTERFACE=wlan0\nSTREAM MNT=live\nSTREAM PORT=9010\nAPIP=192.168.1.1\n"
                 "SSID=Cam##_##MODEL_NAME\nWPAPSK=secret12\n");
  NET_AP_CONFIG cfg;
  ASSERT_EQ(ReadConfig(&cfg), 1);

  // Collects what the save logs: the name may appear there, the key must not.
  std::string logged;
  bb::LogSetSink([&](const char* line, size_t len) { logged.append(line, len); });
  ASSERT_EQ(SaveUserConfig(cfg, Creds("Home", "newkey123")), 1);
  bb::LogSetSink(nullptr);
  EXPECT_EQ(ReadFile(bb::board::Path(kUserFile)),
            "INTERFACE=wlan0\nDRIVER=\nAP DRIVER=\nIP=\nPORT=\nSTREAM IP=\nSTREAM MNT=live\n"
            "STREAM PORT=9010\nSTREAM VIDEO=\nSTREAM ENC=\nSTREAM WIDTH=\nSTREAM HEIGHT=\n"
            "STREAM BITRATE=\nSTREAM FPS=\nUUID=\nAPIP=192.168.1.1\nAuthMode=\nEncrypType=\n"
            "SSID=\"Cam_Home\"\nWPAPSK=\"newkey123\"\n");
  EXPECT_NE(logged.find("SSID=\"Cam_Home\""), std::string::npos);
  EXPECT_EQ(logged.find("newkey123"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(bb::board::Path(kUserFile).c_str(), &st), 0);
  // The mask drops the file type bits that stat puts in the same field.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the key
  EXPECT_FALSE(fs::exists(bb::board::Path(std::string(kUserFile) + ".tmp")));

  // Empty credentials write the current name and key back, unquoted once.
  ASSERT_EQ(SaveUserConfig(cfg, Creds("", "")), 1);
  std::string kept = ReadFile(bb::board::Path(kUserFile));
  // The slots already hold quoted text, so quoting it again would double the marks. The leading
  // line break ties the match to whole lines.
  EXPECT_NE(kept.find("\nSSID=\"Cam_KT-71A\"\nWPAPSK=\"secret12\"\n"), std::string::npos) << kept;

  // Without a built-in name the new name begins with "_".
  fs::remove(bb::board::Path(kBuiltInFile));
  // cfg still holds the Cam name here, which shows that the prefix is read from the built-in file
  // at each save. The empty key falls back on its own, though a name is given.
  ASSERT_EQ(SaveUserConfig(cfg, Creds("Home", "")), 1);
  kept = ReadFile(bb::board::Path(kUserFile));
  EXPECT_NE(kept.find("\nSSID=\"_Home\"\nWPAPSK=\"secret12\"\n"), std::string::npos) << kept;
}

TEST_F(NetCfg, HostileCredentialsAreRefusedAndTheOldFileStays) {
  Put(kUserFile, "SSID=\"Old\"\nWPAPSK=\"oldkey12\"\n");
  // Compared after every refusal, so a save that fails halfway and damages the file is caught too.
  const std::string before = ReadFile(bb::board::Path(kUserFile));
  NET_AP_CONFIG cfg;
  ASSERT_EQ(ReadConfig(&cfg), 1);
  struct Case {
    const char* ssid;
    const char* key;
  };
  // A line break would start a new key in the file, and a quote would end the value early. The
  // last row pairs a good name with a bad key: one bad field refuses both. "\x01" stands apart
  // from "ctl" because c is a hex digit and would join the escape.
  const Case cases[] = {
      {"a\nAP DRIVER=evil.ko", ""}, {"a\rb", ""},         {"Cam\"; reboot; \"", ""}, {"$(reboot)", ""},
      {"`id`", ""},                 {"back\\slash", ""},  {"\x01" "ctl", ""},        {"\xc3\xa9t\xc3\xa9", ""},
      {"123456789012345678901234567890123", ""},          {"", "short12"},           {"", "key\nWPAPSK=x12345"},
      {"", "dollar$key"},
      {"Good", "bad\"quote1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveUserConfig(cfg, Creds(c.ssid, c.key)), -1) << c.ssid << "/" << c.key;
    EXPECT_EQ(ReadFile(bb::board::Path(kUserFile)), before);
  }
  // The longest accepted texts are 32 characters for a name and 63 for a key.
  EXPECT_TRUE(ValidSsid("12345678901234567890123456789012"));
  EXPECT_TRUE(ValidKey("123456789012345678901234567890123456789012345678901234567890123"));
  EXPECT_FALSE(ValidKey("1234567890123456789012345678901234567890123456789012345678901234"));
  // Holds a blank and the ASCII punctuation except the double quote, dollar sign, backslash and
  // backtick, which the refused rows use.
  EXPECT_TRUE(ValidKey("pass word!#%&'()*+,-./:;<=>?@[]^_{|}~"));

  // A file that cannot be written leaves the old copy whole.
  fs::create_directories(bb::board::Path(std::string(kUserFile) + ".tmp"));
  // A directory now sits where the temporary file goes, so opening it for writing fails even for
  // root, which a permission bit would not ensure.
  EXPECT_EQ(SaveUserConfig(cfg, Creds("Home", "newkey123")), -1);
  EXPECT_EQ(ReadFile(bb::board::Path(kUserFile)), before);
}

}  // namespace
