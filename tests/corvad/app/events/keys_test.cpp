// The key map: each released key's code, by factory mode, record mode and
// whether recording runs, against what it posts, plays, sends and stops.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "device_fakes.h"
#include "ipc/ids_correx.h"
#include "netcfg/netcfg.h"

namespace {

using app_test::MarkRecording;
using events_test::DeviceTest;

constexpr int kDrive = 0;
constexpr int kPark = 1;

struct KeyCase {
  const char* what;
  // The press kind is in the high digit and the key in the low ones: 0x1000008 is the mic key
  // pressed briefly, 0x2000008 the same key held, 0x4000008 its repeat. Kind 8 is a release after
  // repeats. Kinds 4 and 8, and a code without a kind, must do nothing.
  int key;
  int factory;
  int mode;
  bool recording;
  int wifiOn;
  std::vector<std::array<int, 2>> posted;
  std::vector<int> prompts;
  std::vector<uint32_t> sent;
  // -1 means that no stop is pending.
  int stopType;  // after the key
};

class KeysTest : public DeviceTest {};

// An empty list is a check too: that key must post, play or send nothing. The reset combination
// shows why the state matters. Stopped in drive it posts the reset at once; recording, it plays
// prompt 6, sends the stop and leaves stopType 10 instead; parked, it does nothing.
TEST_F(KeysTest, TheKeyMapDecidesByCodeFactoryModeRecordModeAndRecording) {
  const std::vector<KeyCase> cases = {
      {"event key", 0x1000002, 0, kDrive, true, 0, {{APP_MSG_ID_UI_MANUAL, 0}}, {}, {}, -1},
      // The manual-event handler refuses it itself when nothing records.
      {"event key held, stopped", 0x2000002, 0, kPark, false, 0, {{APP_MSG_ID_UI_MANUAL, 0}}, {}, {}, -1},
      {"event key, factory", 0x1000002, 1, kDrive, true, 0, {}, {}, {}, -1},
      {"mic key", 0x1000008, 0, kPark, false, 0, {{APP_MSG_ID_UI_VOICE_SETTING_CHANGE, 1}}, {}, {}, -1},
      {"mic key held: speaker", 0x2000008, 0, kDrive, true, 0, {{APP_MSG_ID_UI_SPEAKER_SETTING_CHANGE, 0}}, {}, {},
       -1},
      {"Wi-Fi key, off", 0x1000010, 0, kDrive, true, 0, {{APP_MSG_ID_UI_WIFI_ON, 0}}, {}, {}, -1},
      {"Wi-Fi key held, on", 0x2000010, 0, kDrive, true, 1, {{APP_MSG_ID_UI_WIFI_OFF, 0}}, {}, {}, -1},
      {"Wi-Fi key parked", 0x2000010, 0, kPark, true, 0, {}, {51}, {}, -1},
      {"Wi-Fi key stopped", 0x1000010, 0, kDrive, false, 0, {}, {51}, {}, -1},
      {"reset combination, stopped", 0x2000040, 0, kDrive, false, 0, {{APP_MSG_ID_UI_SETTING_FACTORY_RESET, 0}},
       {}, {}, -1},
      {"reset combination, recording", 0x2000040, 0, kDrive, true, 0, {}, {6}, {IPC_MSG_ID_CORREX_ENCODING_STOP},
       10},
      {"reset combination, parked", 0x2000040, 0, kPark, false, 0, {}, {}, {}, -1},
      {"format combination", 0x2000020, 0, kDrive, true, 0, {{APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0}}, {}, {}, -1},
      {"format combination, stopped", 0x2000020, 0, kDrive, false, 0, {}, {}, {}, -1},
      {"format combination, parked", 0x2000020, 0, kPark, true, 0, {}, {}, {}, -1},
      {"park key while driving", 0x1000004, 0, kDrive, true, 0, {}, {}, {}, -1},
      {"power key, factory", 0x2000001, 1, kDrive, true, 0, {}, {}, {}, -1},
      {"repeat of the mic key", 0x4000008, 0, kDrive, true, 0, {}, {}, {}, -1},
      {"release after repeats", 0x8000002, 0, kDrive, true, 0, {}, {}, {}, -1},
      {"no press kind", 0x2, 0, kDrive, true, 0, {}, {}, {}, -1},
      {"unknown code", 0x1000080, 0, kDrive, true, 0, {}, {}, {}, -1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // The posted parameter follows the mute state, 1 for the muted microphone and 0 for the
    // speaker. With equal values a mix-up of the two would not show.
    F().micMute = 1;
    AppGetState()->factoryMode = c.factory;
    CORVAD_INFO* info = GetBlackBoxAppInfo();
    info->recordMode = c.mode;
    info->recordStatus = c.recording ? 1 : 0;
    info->wifiOn = static_cast<uint8_t>(c.wifiOn);
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_KEY_UP, c.key), 0);
    EXPECT_EQ(PostedIdParams(), c.posted);
    EXPECT_EQ(PromptIds(), c.prompts);
    EXPECT_EQ(SentIds(), c.sent);
    EXPECT_EQ(AppGetState()->stopType, c.stopType);
  }
}

// The format combination forgets the user's Wi-Fi configuration before it
// asks for the format.
TEST_F(KeysTest, TheFormatCombinationDeletesTheUsersNetworkConfiguration) {
  std::string path = bb::board::Path(bb::netcfg::kUserFile);
  std::ofstream(path) << "SSID=\"mine\"\n";
  // The combination acts only in drive mode with recording running, so without this the key would
  // be ignored.
  MarkRecording(kDrive);
  Dispatch(APP_MSG_ID_UI_KEY_UP, 0x2000020);
  struct stat st;
  // A failing stat shows that the file is gone.
  EXPECT_NE(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(log_->Has(std::string(bb::netcfg::kUserFile) + " clear file delete success.")) << log_->Text();
  // Without a file there is nothing to delete and nothing said.
  log_->Clear();
  Dispatch(APP_MSG_ID_UI_KEY_UP, 0x2000020);
  EXPECT_FALSE(log_->Has("clear file")) << log_->Text();
  // One that cannot be removed is said, and the format still comes.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  // The two presses before this each posted a format request. They are dropped so that the last
  // check sees the third one alone.
  TakePosted();
  log_->Clear();
  // The directory at the file's path is what makes the removal fail. It is taken away before the
  // checks, so a failed check does not leave it behind.
  Dispatch(APP_MSG_ID_UI_KEY_UP, 0x2000020);
  ::rmdir(path.c_str());
  EXPECT_TRUE(log_->Has(std::string(bb::netcfg::kUserFile) + " clear file delete error:")) << log_->Text();
  EXPECT_EQ(PostedIdParams(), (std::vector<std::array<int, 2>>{{APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0}}));
}

// The power key and the park key of other boards give the reason of the
// power-off to the recorder before the quick power-off.
TEST_F(KeysTest, ThePowerAndParkKeysTellTheRecorderWhyItIsSwitchedOff) {
  struct Case {
    int key;
    int mode;
    int reason;
  };
  // The power key gives reason 2 in both modes and the park key gives 3. The park key has no drive
  // row because it does nothing while driving.
  for (const Case& c : {Case{0x1000001, kDrive, 2}, Case{0x2000001, kPark, 2}, Case{0x1000004, kPark, 3}}) {
    SCOPED_TRACE(c.key);
    Fresh();
    MarkRecording(c.mode);
    Dispatch(APP_MSG_ID_UI_KEY_UP, c.key);
    std::vector<IPC_MESSAGE> sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The reason has to be the very first message; those that follow it are not checked here.
    EXPECT_EQ(sent[0].id, IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE);
    EXPECT_EQ(RecordOf(sent[0]).offReason, c.reason);
  }
}

// The same code posts a manual event on release, so acting on the press as well would trigger it
// twice. The log prints the code in decimal: 0x1000002 is 16777218.
TEST_F(KeysTest, AKeyPressOnlyLogs) {
  MarkRecording(kDrive);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_KEY_DOWN, 0x1000002), 0);
  EXPECT_TRUE(log_->Has("app Ui msg : APP_MSG_ID_UI_KEY_DOWN - 16777218\n")) << log_->Text();
  EXPECT_TRUE(PostedIdParams().empty());
}

}  // namespace
