// The store's files: round trip, power cuts, damaged and foreign copies, a
// missing card, two programs saving at once, and where the passwords go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/bb_log.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_testing.h"
#include "settings_fixture.h"

namespace fs = std::filesystem;
using namespace settings_test;
using bb::settings::testing::CardPath;
using bb::settings::testing::InternalPath;
using bb::settings::testing::PreviousPath;

namespace {

// What a fresh process of the same board sees after loading.
void Restart() {
  bb::settings::testing::Reset();
  SettingSetDebeg(0, kModel, "APP-Config");
}

std::string Hex(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h.push_back(kHex[c >> 4]);
    h.push_back(kHex[c & 15]);
  }
  return h;
}

// One byte of the payload changed: the checksum no longer matches.
void Damage(const std::string& path) {
  std::string s = ReadFile(path);
  ASSERT_GT(s.size(), 2u) << path;
  s[s.size() - 2] = static_cast<char>(s[s.size() - 2] ^ 0x40);
  WriteFile(path, s);
}

enum class Special { kFifo, kDirectory, kDevice, kLinkToFifo, kLinkToGoodCopy, kOversized };

// Puts a special file at path in place of a copy; false when this machine
// refuses to make it (a device node needs the right to).
bool MakeSpecial(Special kind, const std::string& path, const std::string& good) {
  fs::create_directories(fs::path(path).parent_path());
  std::error_code ec;
  fs::remove_all(path, ec);
  switch (kind) {
    case Special::kFifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case Special::kDirectory: return fs::create_directory(path, ec);
    case Special::kDevice: return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;  // endless zeros
    case Special::kLinkToFifo:
      return ::mkfifo((path + ".fifo").c_str(), 0600) == 0 && ::symlink((path + ".fifo").c_str(), path.c_str()) == 0;
    case Special::kLinkToGoodCopy:
      WriteFile(path + ".real", good);
      return ::symlink((path + ".real").c_str(), path.c_str()) == 0;
    case Special::kOversized: {
      WriteFile(path, good);
      return ::truncate(path.c_str(), 1 << 20) == 0;
    }
  }
  return false;
}

const char* Name(Special kind) {
  switch (kind) {
    case Special::kFifo: return "FIFO";
    case Special::kDirectory: return "directory";
    case Special::kDevice: return "character device";
    case Special::kLinkToFifo: return "link to a FIFO";
    case Special::kLinkToGoodCopy: return "link to a good copy";
    case Special::kOversized: return "regular file of 1 MiB";
  }
  return "";
}

std::string CardFileWith(const std::string& model, int language) {
  bb::settings::FileImage image;
  image.model = model;
  image.numbers = {{"Language", language}};
  return bb::settings::EncodeFile(image);
}

}  // namespace

TEST_F(SettingsTest, SavedSettingsComeBackInTheNextProcess) {
  EXPECT_EQ(IsSystemSettingLoad(), 0);
  EXPECT_EQ(SettingBackupLoad(), 0) << "nothing stored yet";
  EXPECT_EQ(IsSystemSettingLoad(), 1);
  ASSERT_EQ(SetLanguageTypeValue(1), 0);
  ASSERT_EQ(SetAdasXroi(-37), 0);
  ASSERT_EQ(SaveSettingValue(130, 5), 0);
  ASSERT_EQ(SetHttpPasswordValue("Pw-4711x"), 0);
  ASSERT_EQ(SettingSave(1), 0);
  EXPECT_TRUE(Exists(CardPath()));

  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 1);
  EXPECT_EQ(GetAdasXroi(), -37);
  EXPECT_EQ(GetSettingValue(130), 5);
  EXPECT_EQ(SettingCheckHttpPassword("Pw-4711x"), 1);
  EXPECT_EQ(SettingCheckHttpPassword("Pw-4711"), 0);
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), 1);
  EXPECT_EQ(SettingCheckHttpPassword("Pw-4711x"), 1) << "the card copy must not drop the password";

  // Defaults again, passwords included, once saved.
  MakeDefaultSetting();
  ASSERT_EQ(SettingSave(1), 0);
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), GetSettingDefaultValue(216));
  EXPECT_EQ(SettingCheckHttpPassword("12345678"), 1);
}

TEST_F(SettingsTest, PasswordsStayInTheOwnerOnlyInternalCopyAndOutOfTheLog) {
  const std::string wifi = "wifiKey-8812";
  const std::string http = "Http-Pass-93";
  WriteFile(root + "/mnt/userdata/network_ap.cfg",
            "INTERFACE=ra0\nSSID=\"Cam_KT-71A\"\nWPAPSK=\"" + wifi + "\"\n");
  std::vector<std::string> log;
  bb::LogSetSink([&](const char* l, size_t n) { log.emplace_back(l, n); });
  SettingSetDebeg(9, kModel, "APP-Config");
  ASSERT_EQ(SettingSetWifiPassword(), 0);
  ASSERT_EQ(SetHttpPasswordValue(http.c_str()), 0);
  ASSERT_EQ(SettingSave(1), 0);
  ASSERT_EQ(SettingLoad(1), SETTING_LOAD_APPLIED);
  bb::LogSetSink(nullptr);

  std::string card = ReadFile(CardPath());
  std::string internal = ReadFile(InternalPath());
  ASSERT_FALSE(card.empty());
  for (const std::string& secret : {wifi, http}) {
    EXPECT_EQ(card.find(secret), std::string::npos);
    EXPECT_EQ(card.find(Hex(secret)), std::string::npos);
    EXPECT_NE(internal.find(Hex(secret)), std::string::npos);
    for (const std::string& line : log) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  struct stat st;
  ASSERT_EQ(::stat(InternalPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(bb::settings::testing::LockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // The key is written at once, without SettingSave.
  WriteFile(root + "/mnt/userdata/network_ap.cfg", "WPAPSK=plainkey99\n");
  ASSERT_EQ(SettingSetWifiPassword(), 0);
  EXPECT_NE(ReadFile(InternalPath()).find(Hex("plainkey99")), std::string::npos);
  fs::remove(root + "/mnt/userdata/network_ap.cfg");
  EXPECT_EQ(SettingSetWifiPassword(), -1);
}

TEST_F(SettingsTest, APowerCutDuringASaveLeavesTheOldOrTheNewSettings) {
  ASSERT_EQ(SetLanguageTypeValue(1), 0);
  ASSERT_EQ(SettingSave(1), 0);
  struct Case {
    bb::settings::testing::CrashPoint point;
    int expected;   // language after the next start
    bool tmpLeft;   // the temporary file stays behind
  } cases[] = {
      {bb::settings::testing::kHalfWritten, 1, true},
      {bb::settings::testing::kBeforeRename, 1, true},
      {bb::settings::testing::kBetweenRenames, 1, true},  // only the previous copy is there
      {bb::settings::testing::kAfterRename, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    Restart();
    ASSERT_EQ(SettingBackupLoad(), 1);
    ASSERT_EQ(SetLanguageTypeValue(1), 0);
    ASSERT_EQ(SettingSave(0), 0);
    int status = InChild([&] {
      SetLanguageTypeValue(2);
      bb::settings::testing::CrashAt(c.point);
      SettingSave(1);
      return 0;
    });
    ASSERT_EQ(status, 99) << "the child should have been cut off";
    EXPECT_EQ(Exists(InternalPath() + ".tmp"), c.tmpLeft);
    Restart();
    EXPECT_EQ(SettingBackupLoad(), 1) << "the internal copy must still load";
    EXPECT_EQ(GetLanguageTypeValue(), c.expected);
    // A later save gets past the leftover.
    ASSERT_EQ(SettingSave(1), 0);
    EXPECT_FALSE(Exists(InternalPath() + ".tmp"));
  }
}

TEST_F(SettingsTest, ADamagedCopyIsReportedAndTheOtherCopyOrTheDefaultsUsed) {
  ASSERT_EQ(SetLanguageTypeValue(3), 0);
  ASSERT_EQ(SettingSave(1), 0);
  const std::string good = ReadFile(InternalPath());
  auto flip = [](std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x40);
    return s;
  };
  std::string badVersion = good;
  badVersion[8] = 2;
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 3)},
      {"header only", good.substr(0, bb::settings::kHeaderSize)},
      {"payload byte changed", flip(good, good.size() - 2)},
      {"model byte changed", flip(good, 13)},
      {"wrong magic", flip(good, 0)},
      {"unknown version", badVersion},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    // Internal copy damaged, card copy good: the card copy is used.
    WriteFile(InternalPath(), bytes);
    WriteFile(CardPath(), good);
    Restart();
    EXPECT_EQ(SettingBackupLoad(), 1);
    EXPECT_EQ(GetLanguageTypeValue(), 3);
    // Both damaged: reported, defaults in effect.
    WriteFile(CardPath(), bytes);
    Restart();
    EXPECT_EQ(SettingBackupLoad(), -1);
    EXPECT_EQ(GetLanguageTypeValue(), GetSettingDefaultValue(216));
    // A damaged card copy on reload: the internal copy stays in effect.
    WriteFile(InternalPath(), good);
    Restart();
    ASSERT_EQ(SettingBackupLoad(), 1);
    EXPECT_EQ(SettingLoad(1), SETTING_LOAD_NO_CARD_CONFIG);
    EXPECT_EQ(GetLanguageTypeValue(), 3);
  }
  // A well-formed copy holding a value outside its range gets the default
  // for that setting alone.
  bb::settings::FileImage image;
  image.model = kModel;
  image.numbers = {{"Language", 9}, {"SpeakerVolume", 2}};
  WriteFile(CardPath(), bb::settings::EncodeFile(image));
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), GetSettingDefaultValue(216));
  EXPECT_EQ(GetSpeakerVolumeSettingValue(), 2);
}

TEST_F(SettingsTest, TheCardDecidesWhatSettingLoadReports) {
  ASSERT_EQ(SetLanguageTypeValue(1), 0);
  ASSERT_EQ(SetHttpPasswordValue("Keep-Me-1"), 0);
  ASSERT_EQ(SettingSave(0), 0);

  // No configuration on the card.
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_NO_CARD_CONFIG);
  EXPECT_EQ(GetLanguageTypeValue(), 1);
  // Another model's configuration: not applied.
  WriteFile(CardPath(), CardFileWith("XR-900", 3));
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_OTHER_MODEL);
  EXPECT_EQ(GetLanguageTypeValue(), 1);
  // Our model's configuration: applied, and the internal copy follows it
  // (passwords kept).
  WriteFile(CardPath(), CardFileWith(kModel, 2));
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
  EXPECT_EQ(SettingCheckHttpPassword("Keep-Me-1"), 1);
  // Without the card: the internal copy is reloaded.
  EXPECT_EQ(SettingLoad(0), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
}

TEST_F(SettingsTest, WithoutACardTheInternalCopyIsStillWritten) {
  // The bare mount point, nothing mounted on it.
  std::ofstream(root + "/proc/mounts").close();
  ASSERT_EQ(SetLanguageTypeValue(3), 0);
  EXPECT_EQ(SettingSave(1), -2);
  EXPECT_TRUE(fs::is_empty(root + "/mnt/mmc")) << "nothing may appear where the card is missing";
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_NO_CARD_CONFIG);
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 3);
}

TEST_F(SettingsTest, CloseSettingSavesOnlyAMarkedChange) {
  ASSERT_EQ(SetLanguageTypeValue(2), 0);
  EXPECT_EQ(CloseSetting(1), 0);
  EXPECT_FALSE(Exists(InternalPath())) << "no mark, no save";
  SetSettingUpdate();
  ClearSettingUpdate();  // an interrupted settings session is cancelled
  EXPECT_EQ(CloseSetting(1), 0);
  EXPECT_FALSE(Exists(InternalPath()));
  SetSettingUpdate();
  EXPECT_EQ(IsSettingUpdate(), 1);
  EXPECT_EQ(CloseSetting(1), 0);
  EXPECT_EQ(IsSettingUpdate(), 0);
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
}

TEST_F(SettingsTest, TwoProgramsSavingAtOnceKeepBothTheirChanges) {
  ASSERT_EQ(SettingSave(1), 0);
  constexpr int kRounds = 40;
  auto program = [&](int (*set)(int), int (*setOwn)(int), int own) {
    return [=] {
      if (setOwn(own) != 0) return 1;
      for (int i = 0; i < kRounds; ++i) {
        if (set(i) != 0 || SettingSave(1) != 0) return 2;
        // Reading while the other saves never sees a broken file.
        if (SettingLoad(1) != SETTING_LOAD_APPLIED) return 3;
      }
      return 0;
    };
  };
  pid_t a = ::fork();
  if (a == 0) ::_exit(program(&SetAdasXroi, &SetVoiceRecordValue, 0)());
  pid_t b = ::fork();
  if (b == 0) ::_exit(program(&SetAdasYroi, &SetLanguageTypeValue, 2)());
  int sa = 0, sb = 0;
  ::waitpid(a, &sa, 0);
  ::waitpid(b, &sb, 0);
  ASSERT_TRUE(WIFEXITED(sa) && WIFEXITED(sb));
  EXPECT_EQ(WEXITSTATUS(sa), 0);
  EXPECT_EQ(WEXITSTATUS(sb), 0);
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetVoiceRecordValue(), 0);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
  EXPECT_EQ(GetAdasXroi(), kRounds - 1);
  EXPECT_EQ(GetAdasYroi(), kRounds - 1);
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
}

TEST_F(SettingsTest, OneDamagedInternalCopyFallsBackToTheOtherAndThePasswordSurvives) {
  ASSERT_EQ(SetHttpPasswordValue("Keep-Me-22"), 0);
  ASSERT_EQ(SetLanguageTypeValue(1), 0);
  ASSERT_EQ(SettingSave(1), 0);
  ASSERT_EQ(SetLanguageTypeValue(2), 0);
  ASSERT_EQ(SettingSave(1), 0);  // config.bin and the card: 2; the previous copy: 1
  ASSERT_TRUE(Exists(PreviousPath()));
  struct stat st;
  ASSERT_EQ(::stat(PreviousPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the previous copy holds the passwords too";

  Damage(InternalPath());
  Restart();
  EXPECT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 1) << "the copy before the last save";
  EXPECT_EQ(SettingCheckHttpPassword("Keep-Me-22"), 1);
  // Once the card is read, its copy brings the last save's numbers back,
  // and the password stays.
  EXPECT_EQ(SettingLoad(1), SETTING_LOAD_APPLIED);
  EXPECT_EQ(GetLanguageTypeValue(), 2);
  EXPECT_EQ(SettingCheckHttpPassword("Keep-Me-22"), 1);
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 2) << "the reload rewrote config.bin";

  // The damaged copy never took the good previous copy's place: damaged
  // again, config.bin still falls back, and a save over it keeps that copy.
  Damage(InternalPath());
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  ASSERT_EQ(SettingSave(1), 0);
  Damage(InternalPath());
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(SettingCheckHttpPassword("Keep-Me-22"), 1);

  // A damaged previous copy does not matter while config.bin loads.
  ASSERT_EQ(SettingSave(1), 0);
  Damage(PreviousPath());
  Restart();
  ASSERT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(SettingCheckHttpPassword("Keep-Me-22"), 1);

  // Both internal copies damaged: the card's copy, without the password,
  // which only the internal copies hold.
  Damage(InternalPath());
  Restart();
  EXPECT_EQ(SettingBackupLoad(), 1);
  EXPECT_EQ(GetLanguageTypeValue(), 1);
  EXPECT_EQ(SettingCheckHttpPassword("12345678"), 1);
}

TEST_F(SettingsTest, SpecialFilesInPlaceOfACopyAreRefusedWithoutBlocking) {
  ASSERT_EQ(SetLanguageTypeValue(3), 0);
  ASSERT_EQ(SettingSave(0), 0);
  const std::string good = ReadFile(InternalPath());
  // Each load or save runs in a child with a deadline: a blocked open would
  // hold corvad's start for ever. 0 when op returned expected and a refusal
  // was logged.
  constexpr int kDeadlineMs = 10000;
  auto refusedIn = [](const std::function<int()>& op, int expected) {
    return InChild(
        [&] {
          bool logged = false;
          bb::LogSetSink([&](const char* l, size_t n) {
            if (std::string(l, n).find(" refused") != std::string::npos) logged = true;
          });
          Restart();
          if (op() != expected) return 1;
          return logged ? 0 : 2;
        },
        kDeadlineMs);
  };
  const Special kinds[] = {Special::kFifo,       Special::kDirectory,      Special::kDevice,
                           Special::kLinkToFifo, Special::kLinkToGoodCopy, Special::kOversized};
  for (Special kind : kinds) {
    SCOPED_TRACE(Name(kind));
    fs::remove(CardPath());
    fs::remove(PreviousPath());
    if (!MakeSpecial(kind, InternalPath(), good)) {
      ASSERT_EQ(kind, Special::kDevice) << "only a device node may be out of reach";
      continue;
    }
    // At start: the defaults in effect.
    EXPECT_EQ(refusedIn(
                  [] {
                    int r = SettingBackupLoad();
                    return GetLanguageTypeValue() == GetSettingDefaultValue(216) ? r : 9;
                  },
                  -1),
              0);
    // In place of the card's copy, on the reload once the card is in: the
    // internal copy's settings stay.
    fs::remove_all(InternalPath());
    WriteFile(InternalPath(), good);
    ASSERT_TRUE(MakeSpecial(kind, CardPath(), good));
    EXPECT_EQ(refusedIn(
                  [] {
                    SettingBackupLoad();
                    int r = SettingLoad(1);
                    return GetLanguageTypeValue() == 3 ? r : 9;
                  },
                  SETTING_LOAD_NO_CARD_CONFIG),
              0);
    fs::remove_all(CardPath());
  }
  // A FIFO or a link where a save's temporary file goes: the save makes a
  // new file, ends, and writes nothing through the link.
  for (Special kind : {Special::kFifo, Special::kLinkToGoodCopy}) {
    SCOPED_TRACE(Name(kind));
    WriteFile(InternalPath(), good);
    ASSERT_TRUE(MakeSpecial(kind, InternalPath() + ".tmp", good));
    EXPECT_EQ(InChild(
                  [] {
                    Restart();
                    SettingBackupLoad();
                    SetLanguageTypeValue(1);
                    return SettingSave(0);
                  },
                  kDeadlineMs),
              0);
    Restart();
    ASSERT_EQ(SettingBackupLoad(), 1);
    EXPECT_EQ(GetLanguageTypeValue(), 1);
    if (kind == Special::kLinkToGoodCopy) {
      EXPECT_EQ(ReadFile(InternalPath() + ".tmp.real"), good);
    }
  }
}
