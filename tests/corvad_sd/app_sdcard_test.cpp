// The state machine's SD card handlers on the manual clock: the status
// report's fan-out, the start of operation, its format triggers, the card
// failures and their announcements, removal, format and folder deletion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/card/app_sdcard.h"
#include "app/ipc/app_records.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app_fixture.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/sdcard.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_correx.h"
#include "mem/bb_mem.h"
#include "settings/settings.h"
#include "sim/sim_board.h"
#include "timer/timer.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The handlers use device paths such as /mnt/mmc; on the test machine these lie below the
// simulated board's root.
std::string Host(const std::string& devicePath) { return bb::board::Path(devicePath); }

// Creates missing parent folders first, because opening a stream does not. The stream is a
// temporary, so the file is written and closed when the statement ends, before a handler looks for
// it.
void Touch(const std::string& devicePath) {
  fs::create_directories(fs::path(Host(devicePath)).parent_path());
  std::ofstream(Host(devicePath)) << "x";
}

// True for folders as well as files, which the folder deletion test relies on.
bool HasFile(const std::string& devicePath) { return fs::exists(Host(devicePath)); }

// Ends at the comma after the id, so counting one prompt does not take in another whose number
// merely starts the same.
std::string Wav(int id) { return "AppPlayWav(id:" + std::to_string(id) + ","; }

// Adds a simulated board, and on demand the real SD driver, to the state machine fixture. Many
// tests dispatch the card messages themselves and need no driver; StartDriver is for those that
// depend on a card's free space, format or files.
class SdTest : public AppTest {
 protected:
  // The base goes first, as the board is built on the root in force after it. The request files
  // are cleared with remove_all because one row puts a non-empty folder in the place of a file,
  // which a plain remove would not delete.
  void SetUp() override {
    AppTest::SetUp();
    board_ = std::make_unique<bb::sim::Board>(bb::board::Root());
    for (const char* f : {APP_CARD_FORMAT_FILE, APP_INSTALL_FORMAT_FILE, APP_NO_FORMAT_FILE}) fs::remove_all(Host(f));
  }
  // Goes backwards: the global holder and the fixture both let go of the driver before its card is
  // unmounted, and the base comes last.
  void TearDown() override {
    sdcardDrv.Clear();
    driver_.reset();
    board_->UnmountCard();
    AppTest::TearDown();
  }

  // The SD driver on the board's card, after its start-up report.
  void StartDriver(const bb::sim::CardSetup& card) {
    // Takes out the card of an earlier row first, so the driver starts on the new one.
    board_->UnmountCard();
    board_->InsertCard(card);
    driver_ = std::make_shared<CSDcard>(7, "SDcard Driver", "KT-71A", CSDcard::Timing{5, 5, 5});
    driver_->Enable();
    sdcardDrv.Set(driver_);
    SYSTEM_MESSAGE m;
    bool reported = false;
    // Each of the 100 rounds empties the queue of UI messages. The status report is taken off and
    // not dispatched, so the tests start without its consequences and without it among their
    // posted messages.
    for (int i = 0; i < 100 && !reported; ++i) {
      while (SystemMessageReceiveBlocked(&m, APP_MSG_TYPE_UI) > 0) {
        // The receiver owns the payload and has to free it; the id read next lies in the message
        // itself, not in the payload.
        bbMemFree(m.payload);
        if (m.id == APP_MSG_ID_UI_SD_STATUS) reported = true;
      }
    }
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(reported);
  }

  // Dispatches a status report as the driver posts it.
  int Report(int status, int sizeMB) {
    // Allocated with the message allocator and not freed here, since the block goes along with the
    // dispatched message as its payload.
    auto* block = static_cast<SDCARD_MASSAGE*>(bbMemAlloc(sizeof(SDCARD_MASSAGE)));
    *block = SDCARD_MASSAGE{status, sizeMB, -1, 0};
    return Dispatch(APP_MSG_ID_UI_SD_STATUS, 0, sizeof(SDCARD_MASSAGE), block);
  }

  // A fresh state machine, as between two tests.
  void Fresh() {
    // Also drops the driver and replaces the board, so a driver, mode or file that a row needs
    // must be set up after this call.
    TearDown();
    SetUp();
  }

  // Takes the messages off the queue without handling them. A second call shows only what was
  // posted since, and a test that wants the follow-up has to dispatch it itself.
  std::vector<int> PostedIds() {
    std::vector<int> ids;
    for (const Posted& p : TakePosted()) ids.push_back(p.id);
    return ids;
  }

  // Replaced with every SetUp, including those made through Fresh.
  std::unique_ptr<bb::sim::Board> board_;
  // Empty until StartDriver; shared with the global holder, so both have to be cleared to let the
  // driver go.
  std::shared_ptr<CSDcard> driver_;
};

// The report records size and readiness and posts exactly one follow-up, which is not handled
// here. Statuses 2, 6 and 9 share the general error message.
TEST_F(SdTest, TheStatusReportPostsTheRoadOfTheCardsStatus) {
  struct Row {
    int status;
    int posted;
  };
  const Row rows[] = {
      {1, APP_MSG_ID_SYSTEM_SD_INSERT},
      {0, APP_MSG_ID_UI_SD_EMPTY},
      {2, APP_MSG_ID_UI_SD_ERROR},
      {3, APP_MSG_ID_UI_SD_MOUNT_ERROR},
      {4, APP_MSG_ID_UI_SD_NOT_SUPPORT},
      {5, APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK},
      {6, APP_MSG_ID_UI_SD_ERROR},
      {7, APP_MSG_ID_UI_SD_EXFAT},
      {8, APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR},
      {9, APP_MSG_ID_UI_SD_ERROR},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    // The fixture is not rebuilt between rows. The log is cleared here and the queue is emptied by
    // PostedIds, so each row sees only its own report.
    log_->Clear();
    EXPECT_EQ(Report(r.status, 32768), 0);
    EXPECT_EQ(PostedIds(), std::vector<int>{r.posted});
    EXPECT_EQ(GetBlackBoxAppInfo()->sdSize[0], 32768);
    // The usable card comes first in the table, so the next row also shows that the flag goes back
    // from 1 to 0.
    EXPECT_EQ(GetBlackBoxAppInfo()->sdReady, r.status == 1 ? 1 : 0);
    // Only a usable card leaves the board supply to the start of operation.
    EXPECT_EQ(log_->Has(" Turn On "), r.status != 1) << log_->Text();
  }
}

// Dispatches the insert message directly, without a driver. Status and mode already say
// "recording" when the command is sent; the recorder has not confirmed anything yet.
TEST_F(SdTest, TheFirstUsableCardStartsTheFirstDriveRecording) {
  EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0), 0);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_START});
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  EXPECT_EQ(info->sdStatus, 1);
  EXPECT_EQ(info->recordStatus, 1);
  EXPECT_EQ(info->recordMode, 0);
  // Marks the first recording of the run; the recorder report tests show that it lengthens one
  // answer to the image processor.
  EXPECT_EQ(info->recordRunPending, 1);
  EXPECT_EQ(info->settingApplied, 1);
  for (const char* line : {"[SAFECAM] There are too many new db files or there is not db file.",
                           "[Elapse 5] time:", "[DRIVE RECORD]", "[Elapse Middle] time:"}) {
    EXPECT_TRUE(log_->Has(line)) << line;
  }
  EXPECT_TRUE(log_->Has(Wav(APP_WAV_START_SYSTEM)));
  // Guards the wait for the recorder's started report, which is what stops this timer.
  EXPECT_TRUE(IsTimerStart(APP_TIMER_ID_RECORD_START_TIMEOUT));
}

// The same insert message leads elsewhere depending on the state it meets. With a recording
// running it only stops it and leaves later; after a removal, or in upgrade mode without an image,
// it reboots at once.
TEST_F(SdTest, TheStartOfOperationTakesOtherRoadsByState) {
  struct Row {
    const char* name;
    // A plain function pointer: the lambdas capture nothing and reach the state through the global
    // accessors.
    void (*setup)();
    int leaves;  // 1: the state machine ends with request
    POWER_OFF request;
    std::vector<uint32_t> sent;
    const char* line;
  };
  const Row rows[] = {
      {"while recording: stopped, then a reboot", [] { MarkRecording(0); }, 0, {0, 0},
       {IPC_MSG_ID_CORREX_ENCODING_STOP}, "AppRecordStop end(type:9)"},
      {"after a removal in this run: reboot", [] { GetBlackBoxAppInfo()->sdStatus = 0; }, 1, {7, 0}, {}, nullptr},
      {"upgrade mode without an image: reboot", [] { AppGetState()->upgradeMode = 1; }, 1, {7, 0}, {},
       "App is upgrade mode. but upgrade file is not exist."},
      {"factory mode: the factory ring", [] { AppGetState()->factoryMode = 1; }, 0, {0, 0}, {}, "AppPlayWav(id:47,"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fresh();
    // Has to follow Fresh, which would otherwise wipe the state just set.
    r.setup();
    EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0), r.leaves);
    // The request is compared only for rows that leave; the {0, 0} of the others is a filler.
    if (r.leaves) {
      EXPECT_EQ(request_.command, r.request.command);
      EXPECT_EQ(request_.subtype, r.request.subtype);
    }
    EXPECT_EQ(SentIds(), r.sent);
    if (r.line != nullptr) {
      EXPECT_TRUE(log_->Has(r.line)) << log_->Text();
    }
    AppGetState()->upgradeMode = 0;
  }

  // The player start mode asks the player to start instead of recording.
  Fresh();
  AppGetState()->playerStartMode = 1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0), 0);
  AppGetState()->playerStartMode = 0;
  EXPECT_TRUE(SentIds().empty());
  IPC_MESSAGE m;
  // The player has its own queue, so its start command is read there, while the recorder's must
  // stay empty.
  ASSERT_EQ(IPCMessageReceive(&m, IPC_QUEUE_CORMIRA), 1);
  EXPECT_EQ(m.id, static_cast<uint32_t>(IPC_MSG_ID_CORMIRA_DECODER_START));

  // A wake-up by ACC starts silently, and a wake-up in drive is over.
  Fresh();
  AppSetSleepWakeupMode(1, 2);
  EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0), 0);
  EXPECT_FALSE(log_->Has(Wav(APP_WAV_START_SYSTEM)));
  // An ACC wake-up clears both mode and type, unlike the impact wake-up in parking, which keeps
  // its mode.
  EXPECT_EQ(AppGetState()->sleepWakeupMode, 0);
  EXPECT_EQ(AppGetState()->sleepWakeupType, 0);
}

// Calls the check directly with the code of the settings load. A request file, on the card or
// installed, asks for a format, but the keep-format file and a wake-up both overrule one on the
// card.
TEST_F(SdTest, FormatRequestsAtTheStart) {
  struct Row {
    const char* name;
    int code;
    std::vector<const char*> files;
    bool installUndeletable;
    int wakeup;
    int freePercent;  // -1: no SD driver (free space 0)
    bool formats;
  };
  // Without a configuration the free space decides: 95 percent free counts as nearly empty and is
  // recorded on, 50 percent is formatted. Another model's configuration is formatted even at 95.
  // An installed request that cannot be deleted does not count, as it would ask again at every
  // start, but it does not block a request on the card.
  const Row rows[] = {
      {"no request", 0, {}, false, 0, -1, false},
      {"request on the card", 0, {APP_CARD_FORMAT_FILE}, false, 0, -1, true},
      {"request on the card, card keeps its format", 0, {APP_CARD_FORMAT_FILE, APP_NO_FORMAT_FILE}, false, 0, -1,
       false},
      {"request installed", 0, {APP_INSTALL_FORMAT_FILE}, false, 0, -1, true},
      {"request installed that cannot be deleted", 0, {}, true, 0, -1, false},
      {"request on the card and an undeletable one installed", 0, {APP_CARD_FORMAT_FILE}, true, 0, -1, true},
      {"request on the card after a wake-up", 0, {APP_CARD_FORMAT_FILE}, false, 1, -1, false},
      {"another model's configuration", SETTING_LOAD_OTHER_MODEL, {}, false, 0, 95, true},
      {"no configuration, card nearly empty", SETTING_LOAD_NO_CARD_CONFIG, {}, false, 0, 95, false},
      {"no configuration, card half full", SETTING_LOAD_NO_CARD_CONFIG, {}, false, 0, 50, true},
      {"no configuration, card keeps its format", SETTING_LOAD_NO_CARD_CONFIG, {APP_NO_FORMAT_FILE}, false, 0, 50,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows are cleaned by hand instead of through Fresh, and the log is not cleared, so the
    // checks after the loop find lines from any row.
    for (const char* f : {APP_CARD_FORMAT_FILE, APP_INSTALL_FORMAT_FILE, APP_NO_FORMAT_FILE}) fs::remove_all(Host(f));
    sdcardDrv.Clear();
    driver_.reset();
    if (r.freePercent >= 0) {
      bb::sim::CardSetup card;
      card.sizeMB = 10000;
      // 100 times the percentage of a 10000 MB card: 95 gives 9500 MB free.
      card.freeMB = 100 * r.freePercent;
      StartDriver(card);
    }
    // Written once the card is in, so the files are in place for the check and not touched by the
    // insertion.
    for (const char* f : r.files) Touch(f);
    // A folder with something in it under the request's name: a plain delete fails on it, which
    // plays the undeletable file.
    if (r.installUndeletable) fs::create_directories(Host(std::string(APP_INSTALL_FORMAT_FILE) + "/held"));
    AppGetState()->sleepWakeupMode = r.wakeup;
    // A copy, because the check takes a pointer and the rows are const.
    int code = r.code;
    EXPECT_EQ(AppSdStartFormatCheck(&code), r.formats);
    AppGetState()->sleepWakeupMode = 0;
    if (!r.installUndeletable) {
      EXPECT_FALSE(HasFile(APP_INSTALL_FORMAT_FILE)) << "an installed request is used once";
    }
  }
  EXPECT_TRUE(log_->Has(" Detect diffrent model config. Need format. But ignore. "));
  EXPECT_TRUE(log_->Has("There is no config in SD-Card(code:2). But Free size is 95. GO record."));
  EXPECT_TRUE(log_->Has("/mnt/blackbox/bin/format.txt file delete error:"));
  EXPECT_TRUE(log_->Has("The format request /mnt/blackbox/bin/format.txt cannot be removed. The card is not formatted."));

  // On the road: the format is asked for instead of a recording.
  for (const char* f : {APP_CARD_FORMAT_FILE, APP_INSTALL_FORMAT_FILE, APP_NO_FORMAT_FILE}) fs::remove_all(Host(f));
  Touch(APP_CARD_FORMAT_FILE);
  log_->Clear();
  EXPECT_EQ(Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0), 0);
  // The request replaces the recording: no start command is sent, only the format message is
  // posted, with 0 for the first card.
  EXPECT_TRUE(SentIds().empty());
  std::vector<Posted> posted = TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_SD_FORMAT_BY_GUI);
  EXPECT_EQ(posted[0].param1, 0);
  EXPECT_TRUE(log_->Has(Wav(APP_WAV_POPUP)));
}

// During a recording the failure stops the recorder first. The prompt has played once by the time
// the stop is reported, then again at 20, 40 and 60 seconds, which makes 4 after a minute.
TEST_F(SdTest, ACardFailureIsAnnouncedEveryTwentySeconds) {
  struct Row {
    int id;
    int status;
    int prompt;
  };
  const Row rows[] = {
      {APP_MSG_ID_UI_SD_EMPTY, 0, APP_WAV_NO_SD},         {APP_MSG_ID_UI_SD_ERROR, 2, APP_WAV_SD_ERROR},
      {APP_MSG_ID_UI_SD_MOUNT_ERROR, 3, APP_WAV_SD_ERROR}, {APP_MSG_ID_UI_SD_NOT_SUPPORT, 4, APP_WAV_NOT_SUPPORT},
      {APP_MSG_ID_UI_SD_REVERSE_INSERT, 6, APP_WAV_SD_REVERSE},
      {APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 8, APP_WAV_SD_ERROR},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    Fresh();
    MarkRecording(0);
    EXPECT_EQ(Dispatch(r.id, 0), 0);
    EXPECT_EQ(GetBlackBoxAppInfo()->sdStatus, r.status);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_STOP});
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED, 0), 0);
    EXPECT_EQ(log_->Count(Wav(r.prompt)), 1u);
    // -1 means that the state machine did not leave within the time given.
    EXPECT_EQ(AdvanceUntilLeave(60000), -1) << "in drive the announcement never ends";
    EXPECT_EQ(log_->Count(Wav(r.prompt)), 4u);
  }
}

TEST_F(SdTest, AWriteProtectedCardInParkPowersOffAfterSixtySeconds) {
  // Sets the mode alone, with no recording running, so the announcement need not wait for a stop.
  GetBlackBoxAppInfo()->recordMode = 1;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0), 0);
  // Returns the time at which the state machine left. The 60-second limit comes in place of a
  // fourth prompt, hence 3 below against 4 in drive.
  EXPECT_EQ(AdvanceUntilLeave(100000), 60000);
  EXPECT_EQ(request_.command, 6);
  EXPECT_EQ(request_.subtype, 0);
  EXPECT_EQ(log_->Count(Wav(APP_WAV_SD_ERROR)), 3u) << "at once, after 20 s and after 40 s";
}

// Both messages mean that the card the recorder wrote to is gone. The reboot waits for the stopped
// report: the first dispatch returns 0, the report returns 1.
TEST_F(SdTest, ARemovedOrReplacedCardRebootsOnceTheRecorderStopped) {
  for (int id : {APP_MSG_ID_SYSTEM_SD_REMOVE, APP_MSG_ID_UI_SD_RE_INSERT}) {
    SCOPED_TRACE(id);
    Fresh();
    MarkRecording(0);
    EXPECT_EQ(Dispatch(id, 0), 0);
    EXPECT_EQ(GetBlackBoxAppInfo()->sdStatus, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_STOP});
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED, 0), 1);
    EXPECT_EQ(request_.command, 7);
    EXPECT_EQ(request_.subtype, 0);
    // Not recording: at once.
    Fresh();
    EXPECT_EQ(Dispatch(id, 0), 1);
    EXPECT_EQ(request_.command, 7);
  }
}

TEST_F(SdTest, FormatFormatsTheCardAndReboots) {
  bb::sim::CardSetup card;
  // Differs from the 32 KB that formatting sets, so the cluster size read back proves that the
  // card was really formatted.
  card.clusterKB = 16;
  StartDriver(card);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0), 1);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 11);
  EXPECT_EQ(board_->Card().clusterKB, 32);
  EXPECT_TRUE(log_->Has("Format OK"));
  EXPECT_TRUE(log_->Has(Wav(APP_WAV_SD_FORMAT)));
}

// The stop type remembers the parameter while the recorder stops: 0 is kept as 11 and 2 as 13. The
// stopped report turns it back into the same format message, posted for a second pass with nothing
// recording.
TEST_F(SdTest, FormatRequestsWhileRecordingAreCarriedAcrossTheStop) {
  struct Row {
    int param;
    int stopType;
    int followUp;
  };
  for (const Row& r : {Row{0, 11, 0}, Row{2, 13, 2}}) {
    SCOPED_TRACE(r.param);
    Fresh();
    MarkRecording(0);
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, r.param), 0);
    EXPECT_EQ(AppGetState()->stopType, r.stopType);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{IPC_MSG_ID_CORREX_ENCODING_STOP});
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED, 0), 0);
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_SD_FORMAT_BY_GUI);
    EXPECT_EQ(posted[0].param1, r.followUp);
  }
}

// Only 0 and 2 are accepted as parameters. With 0 and no driver the format fails and is passed on
// as a mount error instead of a reboot.
TEST_F(SdTest, AFormatThatFailsOrNamesNoCardDoesNotReboot) {
  // No card to format: reported as a mount error.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0), 0);
  std::vector<Posted> posted = TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_SD_MOUNT_ERROR);

  // A slot that does not exist: nothing stops, nothing is formatted.
  for (int param : {1, 3, -1}) {
    SCOPED_TRACE(param);
    // With a recording running, a request wrongly accepted would show as a stop command and a stop
    // type other than -1.
    MarkRecording(0);
    log_->Clear();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, param), 0);
    EXPECT_TRUE(SentIds().empty());
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_EQ(AppGetState()->stopType, -1);
    EXPECT_TRUE(log_->Has("The format request is refused."));
  }
}

// An exFAT card is turned into the general need-format message, which sets status 5, plays a
// prompt and starts the 30-second wait.
TEST_F(SdTest, ACardThatNeedsFormattingIsFormattedThirtySecondsLaterUnlessCancelled) {
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_EXFAT, 0), 0);
  EXPECT_EQ(PostedIds(), std::vector<int>{APP_MSG_ID_UI_SD_NEED_FORMAT});
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_NEED_FORMAT, 0), 0);
  EXPECT_EQ(GetBlackBoxAppInfo()->sdStatus, 5);
  EXPECT_TRUE(log_->Has(Wav(APP_WAV_NEED_FORMAT)));
  // One millisecond short of the limit; the next step reaches 30000 exactly and posts the format.
  Advance(29999);
  EXPECT_TRUE(PostedIds().empty());
  Advance(1);
  std::vector<Posted> posted = TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_SD_FORMAT_BY_GUI);
  EXPECT_EQ(posted[0].param1, 0);

  // Cancelled: no format, the card stays in need of one, silently.
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_NEED_FORMAT, 0), 0);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_SD_FORMAT_CANCEL, 0), 0);
  // Drops the prompt of the second request, so that the check for silence covers only the time
  // after the cancel.
  log_->Clear();
  // Twice the wait, so a format that survived the cancel would have been posted.
  Advance(60000);
  EXPECT_TRUE(PostedIds().empty());
  EXPECT_EQ(GetBlackBoxAppInfo()->sdStatus, 5);
  EXPECT_FALSE(log_->Has("AppPlayWav(")) << log_->Text();
  // The announcement timer keeps firing for status 5 but plays nothing, so silence does not mean
  // that it was stopped.
  EXPECT_TRUE(log_->Has(">>>>> APP_TIMER_ID_ERROR_ANNOUNCE 5 <<<<<"));
}

// Index 1 is the event folder. It is removed whole, not just emptied, and the other folder on the
// card stays. A second card that is not there is logged and does not prevent the reboot.
TEST_F(SdTest, FolderDeletionEmptiesTheFolderAndReboots) {
  StartDriver({});
  Touch("/mnt/mmc/EVENT/a.avi");
  Touch("/mnt/mmc/INF/b.avi");
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, 1), 1);
  EXPECT_EQ(request_.command, 7);
  EXPECT_FALSE(HasFile("/mnt/mmc/EVENT"));
  EXPECT_TRUE(HasFile("/mnt/mmc/INF/b.avi"));
  EXPECT_TRUE(log_->Has("SD0 Event Folder Empty(rm -rf /mnt/mmc/EVENT)"));
  EXPECT_TRUE(log_->Has("There is no SD1 Event Folder(/mnt/mmc1/EVENT)"));
  for (int index : {4, 7}) {
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, index), 1);
    EXPECT_EQ(request_.command, 7);
  }
  // An index outside the known folders deletes nothing, but the handler still ends with the
  // reboot.
  EXPECT_TRUE(log_->Has("Folder Empty Error. Folder index is invalid(7)"));
  EXPECT_TRUE(HasFile("/mnt/mmc/INF/b.avi"));
}

}  // namespace
}  // namespace app_test
