// The receive loop of queue 1000 and the dispatch of each id: a table for
// the ids that are logged and posted as they come, and handlers of their
// own for the rest.
#include "app/ipc/app_ipc.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "app/ipc/app_ipc_clock.h"
#include "app/ipc/app_ipc_handlers.h"
#include "app/ipc/app_ipc_internal.h"
#include "app/ipc/app_ipc_posters.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "records/debug_mode.h"
#include "records/network.h"

namespace {

// What the table does with a message.
enum class Act : uint8_t {
  // Rows with this act carry app 0, which is not read: the name line is written and nothing is
  // posted, as for POWER_OFF.
  kLog,        // log only
  // An id with this act is known but dropped. An id with no row at all is reported as unknown at
  // level -1, so deleting such a row would turn silence into log lines.
  kSilent,     // dropped without a line
  kPost,       // AppUiCommand(app)
  // Whatever word the sender put in the message is ignored; the receiver gets a fixed 0, as for
  // RESET.
  kPostZero,   // AppUiParamCommand(app, 0)
  // A message without data still posts: AppIpcHandleMessage has zeroed the area past the length,
  // so the word reads 0.
  kPostInt,    // AppUiParamCommand(app, first word)
  kPostPath,   // AppUiRecDoneCommand(app, the data as text)
  kPostName,   // AppUiFirmUpCommand(app, the data as text)
  // Unlike kCopyPost, a message of the wrong size posts nothing here, because the record is itself
  // the parameter.
  kPostDebug,  // AppUiDebugModeParamCommand(app, the DEBUG_MODE record)
  // The copy comes first, so the shared record is already up to date when the command goes out.
  // The command carries no data of its own and goes out even when the copy was refused for its
  // size.
  kCopyPost,   // CORREX_INFO overwritten with the data, then AppUiCommand(app)
  kCopy,       // CORREX_INFO overwritten with the data only
  kAdasPost,   // AppAdasCommand(app)
  // The row's level and ending take effect only as far as the handler uses them: HandleOwn gets
  // the row before any line is logged, and several of its cases write their own text.
  kOwn,        // a handler of its own (below)
};

// How the name line ends ("app ipc msg : " + name + ending).
enum class End : uint8_t {
  kLine,       // "\n"
  // On a kOwn row this means that any line comes from the handler; on a kPost row, such as
  // RECORD_PREVIEW_ON, the command is posted without a trace in the log.
  kNone,       // no line at all
  kMenuOn,     // "(menuOn:%d)\n"
  kParen,      // "(%d)\n"
  kParenHex,   // "(%x)\n"
  kColon,      // ":%d\n"
  kErrorType,  // ". error_type:%d\n"
  kParenText,  // "(%s)\n"
  kColonText,  // ":%s\n"
};

// Ids of this queue without a name in its list (nor in the log): dropped
// without a line, and a driver-assistance warning that is logged with the
// lane-departure text.
enum : uint32_t {
  // These need rows of their own, otherwise FindRow would miss them and each would be logged as
  // unknown. The fixed uint32_t type lets the values go into Row::id without a cast.
  IPC_MSG_ID_CORVAD_SILENT_1123 = 1123,
  IPC_MSG_ID_CORVAD_SILENT_1133 = 1133,
  IPC_MSG_ID_CORVAD_SILENT_1134 = 1134,
  IPC_MSG_ID_CORVAD_SILENT_1135 = 1135,
  IPC_MSG_ID_CORVAD_SILENT_1138 = 1138,
  IPC_MSG_ID_CORVAD_SILENT_1139 = 1139,
  // This one is logged and not posted: its row has app 0 and its case in HandleOwn returns right
  // after the log line.
  IPC_MSG_ID_CORVAD_ADAS_WARNING = 1149,
};

// The table fills this struct by position, so a change in the order of the fields means a change
// in each row.
struct Row {
  // The search key. FindRow depends on the rows rising strictly in this value.
  uint32_t id;
  Act act;
  // 0 where the row itself has nothing to post. That covers the log-only and silent rows, kCopy,
  // and kOwn rows whose handler picks the id, such as ADAS_LDWS with its left and right commands.
  int app;     // in-process id
  // Given to AppDebug unchanged. The kOwn rows with -1 have handlers that are not passed the row,
  // or the stream handler, so the value has no effect there.
  int level;   // level of the name line
  End end;
};

// To add a message, put its row where its numeric id belongs, not beside related names; a
// misplaced or repeated id stops the build. A kOwn row also needs a case in HandleOwn, or
// AppIpcStreamMessage must accept the id. The two names in a row need not match: START_LIVE_CHANGE
// posts START_SCREEN_CHANGE, and NETWORK_SIGNAL posts the same command as NETWORK_SESSION_END.
// Check both columns when tracing a command back to its sender.
constexpr Row kRows[] = {
    {IPC_MSG_ID_CORVAD_END, Act::kLog, 0, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_RESET, Act::kPostZero, APP_MSG_ID_SYSTEM_RESET, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_POWER_OFF, Act::kLog, 0, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SD_FORMAT_NOTI, Act::kOwn, APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_SD_FORMAT, Act::kOwn, APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_SD_FORMAT_CANCEL, Act::kPost, APP_MSG_ID_UI_SD_FORMAT_CANCEL, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_FOLDER_EMPTY, Act::kPostInt, APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SD_FILE_INDEX_FULL, Act::kPostZero, APP_MSG_ID_UI_SD_ERROR, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_LCD_OFF, Act::kPost, APP_MSG_ID_UI_LCD_OFF, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_LCD_ON, Act::kPost, APP_MSG_ID_UI_LCD_ON, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_TEMP_LCD_OFF_LCD_ON_SKIP, Act::kPost, APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_TEMP_LCD_OFF_NOTI, Act::kPostInt, APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SCREENSAVER_OFF, Act::kOwn, APP_MSG_ID_UI_SCREENSAVER_OFF, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_SCREENSAVER_ON, Act::kOwn, APP_MSG_ID_UI_SCREENSAVER_ON, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_PARK_EVENT_NOTIFICATION, Act::kOwn, APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_RECORD_START, Act::kPost, APP_MSG_ID_UI_RECORD_START_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_RECORD_STOP, Act::kPost, APP_MSG_ID_UI_RECORD_STOP_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_DRIVE_START, Act::kPost, APP_MSG_ID_UI_DRIVE_START_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_GOTO_DRIVE, Act::kPost, APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_DRIVE_STOP, Act::kPost, APP_MSG_ID_UI_DRIVE_STOP, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_DRIVE_STOP_FOR_SETTING, Act::kPost, APP_MSG_ID_UI_DRIVE_STOP_FOR_SETTING, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PARK_START, Act::kPost, APP_MSG_ID_UI_PARK_START_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_GOTO_PARK, Act::kPost, APP_MSG_ID_UI_GOTO_PARK_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PARK_START_NOTI, Act::kPostInt, APP_MSG_ID_UI_PARK_START_NOTI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PARK_SAVE_START, Act::kPost, APP_MSG_ID_UI_PARK_SAVE_START, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PARK_STOP, Act::kPost, APP_MSG_ID_UI_PARK_STOP, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PARK_STOP_FOR_SETTING, Act::kPost, APP_MSG_ID_UI_PARK_STOP_FOR_SETTING, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_GSENSOR, Act::kPost, APP_MSG_ID_UI_GSENSOR_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_MOTION, Act::kPost, APP_MSG_ID_UI_MOTION_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_MANUAL, Act::kPost, APP_MSG_ID_UI_MANUAL_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SNAPSHOT, Act::kPost, APP_MSG_ID_UI_SNAPSHOT_BY_GUI, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_VOICE_SETTING_CHANGE, Act::kPostInt, APP_MSG_ID_UI_VOICE_SETTING_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_VOICE_MENT_CHANGE, Act::kPostInt, APP_MSG_ID_UI_VOICE_MENT_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_EVENT_SOUND_CHANGE, Act::kPostInt, APP_MSG_ID_UI_EVENT_SOUND_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_EFFECT_SOUND_CHANGE, Act::kPostInt, APP_MSG_ID_UI_EFFECT_SOUND_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_WARNING_SETTING_CHANGE, Act::kPostInt, APP_MSG_ID_UI_WARNING_SETTING_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PIP_TYPE_CHANGE, Act::kPostInt, APP_MSG_ID_UI_PIP_TYPE_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PIP_POSITION_CHANGE, Act::kPostInt, APP_MSG_ID_UI_PIP_POSITION_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PLAY_LIST_TYPE_CHANGE, Act::kPostInt, APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_TIME_CHANGE, Act::kPost, APP_MSG_ID_UI_TIME_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_PARKOFF_CHANGE, Act::kPostInt, APP_MSG_ID_UI_PARKOFF_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_START_LIVE_CHANGE, Act::kPostInt, APP_MSG_ID_UI_START_SCREEN_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENTER_PLAY, Act::kPost, APP_MSG_ID_UI_ENTER_PLAY, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_EXIT_PLAY, Act::kPostInt, APP_MSG_ID_UI_EXIT_PLAY, 2, End::kMenuOn},
    {IPC_MSG_ID_CORVAD_ENTER_PLAY_IN_SETTING, Act::kPost, APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENTER_SETTING, Act::kPost, APP_MSG_ID_UI_ENTER_SETTING, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_EXIT_SETTING, Act::kPostInt, APP_MSG_ID_UI_EXIT_SETTING, 2, End::kMenuOn},
    {IPC_MSG_ID_CORVAD_EXIT_SETTING_LIVE, Act::kPostInt, APP_MSG_ID_UI_EXIT_SETTING_LIVE, 2, End::kMenuOn},
    {IPC_MSG_ID_CORVAD_ENTER_MENU, Act::kPost, APP_MSG_ID_UI_ENTER_MENU, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_ENTER_MENU_UPDATE, Act::kPost, APP_MSG_ID_UI_ENTER_MENU_UPDATE, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_EXIT_MENU, Act::kPost, APP_MSG_ID_UI_EXIT_MENU, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_PLAY_DECODER_START, Act::kPost, APP_MSG_ID_UI_PLAY_DECODER_START, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_PLAY_DECODER_STOP, Act::kPost, APP_MSG_ID_UI_PLAY_DECODER_STOP, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_VOLTAGE_DISPLAY_CHANGE, Act::kPostInt, APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ADAS_FRONT_REGION_VERTICAL, Act::kOwn, APP_MSG_ID_UI_ADAS_FRONT_REGION_VERTICAL, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_FRONT_REGION_HORIZON, Act::kOwn, APP_MSG_ID_UI_ADAS_FRONT_REGION_HORIZON, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_REAR_REGION_VERTICAL, Act::kOwn, APP_MSG_ID_UI_ADAS_REAR_REGION_VERTICAL, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_REAR_REGION_HORIZON, Act::kOwn, APP_MSG_ID_UI_ADAS_REAR_REGION_HORIZON, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_REGION_SAVE, Act::kOwn, APP_MSG_ID_UI_ADAS_REGION_SAVE, 1, End::kNone},
    {IPC_MSG_ID_CORVAD_SPEAKER_TEST, Act::kPost, APP_MSG_ID_UI_SPEAKER_TEST, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SPEAKER_VOLUME_TEST, Act::kPostInt, APP_MSG_ID_UI_SPEAKER_VOLUME_TEST, 2, End::kParen},
    {IPC_MSG_ID_CORVAD_SPEAKER_VOLUME, Act::kPostInt, APP_MSG_ID_UI_SPEAKER_VOLUME, 2, End::kParen},
    {IPC_MSG_ID_CORVAD_SPEAKER_VOLUME_SET_TEST, Act::kPostInt, APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, 2, End::kParen},
    {IPC_MSG_ID_CORVAD_LIVE_ON_TEST, Act::kPost, APP_MSG_ID_UI_LIVE_ON_TEST, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_LIVE_OFF_TEST, Act::kPost, APP_MSG_ID_UI_LIVE_OFF_TEST, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_LIVE_BRIGHTNESS_TEST, Act::kPostInt, APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST, 2, End::kParen},
    {IPC_MSG_ID_CORVAD_LIVE_BRIGHTNESS_STEP_TEST, Act::kPostInt, APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST, 2,
     End::kParen},
    {IPC_MSG_ID_CORVAD_LDWS_ANGLE_TEST, Act::kPostInt, APP_MSG_ID_UI_LDWS_ANGLE_TEST, 2, End::kParenHex},
    {IPC_MSG_ID_CORVAD_LANGUAGE_SAVE, Act::kPostInt, APP_MSG_ID_UI_LANGUAGE_SAVE, 2, End::kParen},
    {IPC_MSG_ID_CORVAD_ACTION_SOUND, Act::kPost, APP_MSG_ID_UI_ACTION_SOUND, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_FRONT_LIVE_ON, Act::kPost, APP_MSG_ID_UI_FRONT_LIVE_ON, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_FRONT_LIVE_OFF, Act::kPost, APP_MSG_ID_UI_FRONT_LIVE_OFF, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_REAR_LIVE_ON, Act::kPost, APP_MSG_ID_UI_REAR_LIVE_ON, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_REAR_LIVE_OFF, Act::kPost, APP_MSG_ID_UI_REAR_LIVE_OFF, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_LOADSETTING, Act::kPost, APP_MSG_ID_UI_LOADSETTING, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SETTING_INIT, Act::kPost, APP_MSG_ID_UI_SETTING_INIT, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SETTING_RESET, Act::kPost, APP_MSG_ID_UI_SETTING_RESET, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_RECORD_PREVIEW_ON, Act::kPost, APP_MSG_ID_UI_RECORD_PREVIEW_ON, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_RECORD_PREVIEW_OFF, Act::kPost, APP_MSG_ID_UI_RECORD_PREVIEW_OFF, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_SYSTEM_RESET_DEBUG_MODE, Act::kPostDebug, APP_MSG_ID_UI_SYSTEM_RESET_DEBUG_MODE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_CLOCK_AUDIO_NOTI, Act::kPostInt, APP_MSG_ID_UI_CLOCK_AUDIO_NOTI, 0, End::kColon},
    {IPC_MSG_ID_CORVAD_AI_EVENT_TEST_NOTI, Act::kPost, APP_MSG_ID_UI_AI_EVENT_TEST_NOTI, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_DRIVE_TIME_AUDIO_NOTI, Act::kPostInt, APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, 0, End::kColon},
    {IPC_MSG_ID_CORVAD_BAT_CUT_VOLT_UNLIMIT_NOTI, Act::kPost, APP_MSG_ID_UI_BAT_CUT_VOLT_UNLIMIT_NOTI, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_STOPPED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_STOPPED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_DRIVE_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_DRIVE_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_PARK_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_PARK_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_RESTARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_RESTARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_PARK_TO_DRIVE_DONE, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE, 2,
     End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_DRIVE_TO_PARK_DONE, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE, 2,
     End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_DRIVE_RESTARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_PARK_RESTARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_PARK_RESTARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_LIVE_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_LIVE_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_LIVE_STOPPED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_LIVE_STOPPED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_GSENSOR_STOPPED, Act::kPostPath, APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, 2,
     End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_MANUAL_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_MANUAL_STOPPED, Act::kPostPath, APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED, 2,
     End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_MOTION_REQUEST, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_MOTION_REQUEST, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_MOTION_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_MOTION_STARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_MOTION_STOPPED, Act::kPostPath, APP_MSG_ID_UI_ENCODING_MOTION_STOPPED, 2,
     End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED, 2,
     End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_SNAPSHOT_STOPPED, Act::kPostPath, APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED, 2,
     End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_PARK_TIMELAPSE_STOPPED, Act::kPostPath, APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED,
     2, End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ENCODING_CALLBACK_ERROR, Act::kPostInt, APP_MSG_ID_UI_ENCODING_ERROR, 2, End::kErrorType},
    {IPC_MSG_ID_CORVAD_ENCODING_SIGNAL_ERROR, Act::kPostInt, APP_MSG_ID_UI_ENCODING_SIGNAL_ERROR, 2, End::kErrorType},
    {IPC_MSG_ID_CORVAD_ENCODING_SD1_NEED_FORMAT, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_SD2_NEED_FORMAT, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_SD_ALL_NEED_FORMAT, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_SD_ALL_NEED_FORMAT, 2,
     End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_ALIVE, Act::kPost, APP_MSG_ID_UI_ENCODING_ALIVE, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_FILECOUNT, Act::kOwn, APP_MSG_ID_UI_ENCODING_FILECOUNT, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_ENCODING_ERROR_RESTARTED, Act::kCopyPost, APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SILENT_1123, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ENCODING_INF_REC_DONE, Act::kPostPath, APP_MSG_ID_UI_ENCODING_INF_REC_DONE, 2, End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_ERROR_REPORT, Act::kPostInt, APP_MSG_ID_UI_ENCODING_ERROR_REPORT, 2, End::kErrorType},
    {IPC_MSG_ID_CORVAD_ENCODING_RUN, Act::kPost, APP_MSG_ID_UI_ENCODING_RUN_UPDATE, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_ENCODING_UPDATE, Act::kCopy, 0, 1, End::kLine},
    {IPC_MSG_ID_CORVAD_ENCODING_FILE_OPEN, Act::kPostPath, APP_MSG_ID_UI_ENCODING_FILE_OPEN, 2, End::kParenText},
    {IPC_MSG_ID_CORVAD_ENCODING_FILEMAN_REINIT_DONE, Act::kPost, APP_MSG_ID_UI_ENCODING_FILEMAN_REINIT_DONE, 2,
     End::kLine},
    {IPC_MSG_ID_CORVAD_KEY_ENABLE, Act::kPost, APP_MSG_ID_UI_KEY_ENABLE, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_SILENT_1133, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_SILENT_1134, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_SILENT_1135, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_GUI_ALIVE, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_GUI_SIG_ERROR, Act::kPostInt, APP_MSG_ID_UI_GUI_SIG_ERROR, 2, End::kErrorType},
    {IPC_MSG_ID_CORVAD_SILENT_1138, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_SILENT_1139, Act::kSilent, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ENCODING_ADAS_UPDATE, Act::kOwn, APP_MSG_ID_ADAS_ENCODING_UPDATE, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_DECODING_ADAS_UPDATE, Act::kLog, 0, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_DECODING_ADAS_START, Act::kAdasPost, APP_MSG_ID_ADAS_DECODING_START, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_DECODING_ADAS_STOP, Act::kAdasPost, APP_MSG_ID_ADAS_DECODING_STOP, 4, End::kLine},
    {IPC_MSG_ID_CORVAD_ADAS_LDWS, Act::kOwn, 0, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_ADAS_STOP_GO, Act::kOwn, APP_MSG_ID_UI_STOP_GO, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_FCWS, Act::kOwn, APP_MSG_ID_UI_FCWS, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_RCWS, Act::kOwn, APP_MSG_ID_UI_RCWS, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_TLDS, Act::kOwn, APP_MSG_ID_UI_TLDS, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ADAS_WARNING, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_ID_UI_1CH_RECORD_CHECK_POPUP, Act::kPostInt, APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, 2,
     End::kLine},
    {IPC_MSG_ID_CORVAD_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, Act::kPost, APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, 2,
     End::kNone},
    {IPC_MSG_ID_CORVAD_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, Act::kPostInt,
     APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, 2, End::kLine},
    {IPC_MSG_ID_CORVAD_ID_UI_FORMAT_SUCCESS_CHECK_POPUP, Act::kPost, APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP, 2,
     End::kNone},
    {IPC_MSG_ID_CORVAD_ID_UI_FORMAT_FAIL_CHECK_POPUP, Act::kPost, APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_ID_UI_CALIBRATION_DONE, Act::kPost, APP_MSG_ID_UI_CALIBRATION_DONE, 2, End::kNone},
    {IPC_MSG_ID_CORVAD_ID_UI_CALIBRATION_DONE_RECORD_START, Act::kPost, APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START, 2,
     End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_CONNECT_SUCCESS, Act::kPost, APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_CONNECT_FAIL, Act::kPost, APP_MSG_ID_UI_NETWORK_CONNECT_FAIL, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SERVER_CONNECT_SUCCESS, Act::kPost, APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_SUCCESS, 0,
     End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SERVER_CONNECT_FAIL, Act::kPost, APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_FAIL, 0,
     End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_WIFI_CONFIG_UPDATE, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_INSERT, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_REMOVE, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_DETECT, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_WIFI_MODULE_NONE, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_FILE_SEND_START, Act::kPost, APP_MSG_ID_UI_NETWORK_FILE_SEND_START, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_FILE_SEND_SUCCESS, Act::kPost, APP_MSG_ID_UI_NETWORK_FILE_SEND_SUCCESS, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_FILE_SEND_FAIL, Act::kPost, APP_MSG_ID_UI_NETWORK_FILE_SEND_FAIL, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_INFO, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_STREAM_INFO, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_GET_INFORMATION, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_SET_INFORMATION, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_GET_CONFIGURATION, Act::kPost, APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_START, 0,
     End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SET_CONFIGURATION, Act::kOwn, APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SET_NETCONFIGURATION, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_START, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_CHANGE, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_STOP, Act::kPost, APP_MSG_ID_UI_NETWORK_LIVE_STOP, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_RECORD_START_REQUEST, Act::kPostInt, APP_MSG_ID_UI_NETWORK_REMOTE_REC_START, 0,
     End::kColon},
    {IPC_MSG_ID_CORVAD_NETWORK_RECORD_STOP_REQUEST, Act::kPostInt, APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP, 0,
     End::kColon},
    {IPC_MSG_ID_CORVAD_NETWORK_SYSTEM_RESET_REQUEST, Act::kPostInt, APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET, 0,
     End::kColon},
    {IPC_MSG_ID_CORVAD_NETWORK_VOD_START, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_VOD_STOP, Act::kPost, APP_MSG_ID_UI_NETWORK_VOD_STOP, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_VOD_CHANGEVTRACK, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE, Act::kPostName,
     APP_MSG_ID_UI_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE, 0, End::kColonText},
    {IPC_MSG_ID_CORVAD_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE, Act::kPostName,
     APP_MSG_ID_UI_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE, 0, End::kColonText},
    {IPC_MSG_ID_CORVAD_NETWORK_REMOTE_SETTING_INNITIALIZATION, Act::kPost,
     APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_INNITIALIZATION, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_REMOTE_SD_FORMAT, Act::kPost, APP_MSG_ID_UI_NETWORK_REMOTE_SD_FORMATd, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_REMOTE_NETWORK_CONFIG_DONE, Act::kPost,
     APP_MSG_ID_UI_NETWORK_REMOTE_NETWORK_CONFIG_DONE, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_GET_STATUS, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_FILEDOWNLOAD_START, Act::kPost, APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_START, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_FILEDOWNLOAD_STOP, Act::kPost, APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_STOP, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_VOLUME_TEST, Act::kPostInt, APP_MSG_ID_UI_NETWORK_VOLUME_TEST, 0, End::kColon},
    {IPC_MSG_ID_CORVAD_NETWORK_BOOKMARK_START, Act::kOwn, 0, 0, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_GET, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_SET, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_ADAS_GET, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_ADAS_SET, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_GET, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_SET, Act::kOwn, 0, -1, End::kNone},
    {IPC_MSG_ID_CORVAD_NETWORK_ALIVE_TIMEOUT, Act::kPost, APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SESSION_START, Act::kPost, APP_MSG_ID_UI_NETWORK_SESSION_START, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SESSION_END, Act::kPost, APP_MSG_ID_UI_NETWORK_SESSION_END, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_NETWORK_SIGNAL, Act::kOwn, APP_MSG_ID_UI_NETWORK_SESSION_END, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_WIFI_ON, Act::kPost, APP_MSG_ID_UI_WIFI_ON, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_WIFI_OFF, Act::kPost, APP_MSG_ID_UI_WIFI_OFF, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_GPS_COLD_START, Act::kPost, APP_MSG_ID_UI_GPS_COLD_START, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_BACKDOOR_ENTER, Act::kOwn, 0, 0, End::kLine},
    {IPC_MSG_ID_CORVAD_BACKDOOR_EXIT, Act::kOwn, 0, 0, End::kLine},
    {IPC_MSG_ID_CORREX_ENCODING_ISP_SET, Act::kOwn, APP_MSG_ID_UI_ENCODING_ISP_SET, 4, End::kNone},
};

// Being constexpr, it runs while compiling and costs nothing at start-up. It compares each row
// with the one before; equal ids fail too, since a binary search could return either of two twins.
constexpr bool RowsSorted() {
  // Starts at 1 because row 0 has no predecessor; a table of a single row passes without a
  // comparison.
  for (size_t i = 1; i < sizeof kRows / sizeof kRows[0]; ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
// Without this check a row in the wrong place would still compile, and FindRow would then miss
// some ids that are plainly in the table.
static_assert(RowsSorted(), "rows sorted by id, each id once");

// Binary search over the half-open range from lo up to but not including hi. With 5 rows and the
// id in row 3: the first probe is 2, too small, so lo becomes 3; the next is 4, too large, so hi
// becomes 4; the next is 3, a match. The pointer leads into the constant table, so it stays valid
// for the whole run and nobody frees it.
const Row* FindRow(uint32_t id) {
  size_t lo = 0;
  size_t hi = sizeof kRows / sizeof kRows[0];
  // An empty range, lo equal to hi, means that every row has been ruled out.
  while (lo < hi) {
    // Written as an offset from lo so that the sum cannot overflow; lo 3 and hi 5 give 4.
    size_t mid = lo + (hi - lo) / 2;
    if (kRows[mid].id == id) return &kRows[mid];
    if (kRows[mid].id < id) {
      // The probed row is already ruled out, so the range starts after it. With lo = mid, a range
      // such as 3 to 4 would probe row 3 again without end.
      lo = mid + 1;
    } else {
      // No minus one here, because hi is outside the range already and row mid drops out with it.
      hi = mid;
    }
  }
  // Null is the normal answer for an id without a row; the caller has to test it before using the
  // row.
  return nullptr;
}

// The data as a text: what the data area holds up to its first zero or the
// message's length, always terminated.
struct Text {
  // One byte more than the data area, so a message that fills the area completely still has room
  // for the terminating zero.
  char buf[IPC_MESSAGE_DATA_SIZE + 1];
  // The size passed is that of the array, terminator included. Callers use Text(m).buf as a
  // temporary: the buffer lives until the end of the full call expression, so the pointer is good
  // during the call and dangles afterwards.
  explicit Text(const IPC_MESSAGE& m) { IpcCopyText(m, buf, sizeof buf); }
};

// Writes at most one line, in the form that the row's ending selects. The table path calls it
// before acting on the message, while kOwn messages reach it only from those cases in HandleOwn
// that want the standard line.
void LogNameLine(const Row& row, const IPC_MESSAGE& m) {
  const char* name = AppIpcName(m.id);
  // Read for every ending, even those that do not print it. This does no harm on an empty message,
  // where the word is 0.
  int v = AppIpcWord(m, 0);
  switch (row.end) {
    // Returns without logging; the command of the row, if it has one, is still posted by the
    // caller.
    case End::kNone: return;
    case End::kLine: AppDebug(row.level, "app ipc msg : %s\n", name); return;
    case End::kMenuOn: AppDebug(row.level, "app ipc msg : %s(menuOn:%d)\n", name, v); return;
    case End::kParen: AppDebug(row.level, "app ipc msg : %s(%d)\n", name, v); return;
    // The cast gives %x the unsigned argument it expects. A word of 26 prints as 1a, and -1 prints
    // as ffffffff.
    case End::kParenHex: AppDebug(row.level, "app ipc msg : %s(%x)\n", name, static_cast<unsigned>(v)); return;
    case End::kColon: AppDebug(row.level, "app ipc msg : %s:%d\n", name, v); return;
    case End::kErrorType: AppDebug(row.level, "app ipc msg : %s. error_type:%d\n", name, v); return;
    // The terminated copy is needed because %s reads up to a zero, and a message that fills its
    // data area need not contain one.
    case End::kParenText: AppDebug(row.level, "app ipc msg : %s(%s)\n", name, Text(m).buf); return;
    case End::kColonText: AppDebug(row.level, "app ipc msg : %s:%s\n", name, Text(m).buf); return;
  }
}

// A recorder report overwrites corvad's copy of the recording
// configuration only when it carries the whole record; the report itself
// still counts.
void CopyRecordInfo(const IPC_MESSAGE& m) {
  // An exact match is required, not just enough bytes, so neither a shortened record nor one of
  // another layout gets in. The check also bounds the copy below: the length was already cut to
  // the data area, so a length equal to the record means that the record lies within the area.
  if (m.length != sizeof(CORREX_INFO)) {
    // The refusal is only logged. The function returns nothing, so a kCopyPost caller does not
    // learn of it and posts its command against the previous record.
    AppDebug(-1, "app ipc msg : %s : %u bytes, not a %zu-byte CORREX_INFO; not copied\n", AppIpcName(m.id),
             m.length, sizeof(CORREX_INFO));
    return;
  }
  // Taken after the size check and held just for the copy. Code that reads the record under the
  // same mutex sees either the old record or the new one, never a mixture.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  // Replaces every field at once; a local change to the record that the sender does not know of is
  // lost with the next report.
  std::memcpy(AppGetRecordInfo(), m.data, sizeof(CORREX_INFO));
}

// Posts the record as the command's parameter. A wrong size ends in a log line and no command, so
// a reset with debug settings cannot go out with half-filled ones.
void PostDebugMode(const Row& row, const IPC_MESSAGE& m) {
  if (m.length != sizeof(DEBUG_MODE)) {
    AppDebug(-1, "app ipc msg : %s : %u bytes, not a %zu-byte DEBUG_MODE; not posted\n", AppIpcName(m.id), m.length,
             sizeof(DEBUG_MODE));
    return;
  }
  DEBUG_MODE mode;
  // Copied into a real DEBUG_MODE rather than casting the data pointer, which spares any
  // assumption about the alignment of the message bytes.
  std::memcpy(&mode, m.data, sizeof mode);
  // The record is on this function's stack, so the pointer is valid only until the call returns.
  AppUiDebugModeParamCommand(row.app, &mode);
}

// Shared by STOP_GO, FCWS, RCWS, TLDS and ADAS_WARNING, so these five cannot be told apart in the
// log from each other or from a real lane-departure message.
const char kAdasWarningLine[] = "app ipc msg : IPC_MSG_ID_CORVAD_ADAS_LDWS\n";

// The handlers that the table does not describe.
void HandleOwn(const Row& row, const IPC_MESSAGE& m) {
  // Both words are read before the switch, whether or not the case uses them. This relies on the
  // zeroed tail: a 4-byte message gives its word in v0 and 0 in v1.
  const int v0 = AppIpcWord(m, 0);
  const int v1 = AppIpcWord(m, 1);
  switch (m.id) {
    case IPC_MSG_ID_CORVAD_SD_FORMAT_NOTI:
      // The number goes into the middle of the id's name, which no ending of LogNameLine can do. A
      // first word of 2 logs SD2_FORMAT_NOTI, and the same 2 is posted as the parameter.
      AppDebug(row.level, "app ipc msg : IPC_MSG_ID_CORVAD_SD%d_FORMAT_NOTI\n", v0);
      AppUiParamCommand(row.app, v0);
      return;
    case IPC_MSG_ID_CORVAD_SD_FORMAT:
      AppDebug(row.level, "app ipc msg : IPC_MSG_ID_CORVAD_SD%d_FORMAT\n", v0);
      AppUiParamCommand(row.app, v0);
      return;
    case IPC_MSG_ID_CORVAD_SCREENSAVER_OFF:
      // Has its own text because the line starts with another prefix than the one LogNameLine
      // writes; a log search for \"app ipc msg\" does not find it.
      AppDebug(row.level, "gui Ui msg : IPC_MSG_ID_CORVAD_SCREENSAVER_OFF\n");
      AppUiCommand(row.app);
      return;
    case IPC_MSG_ID_CORVAD_SCREENSAVER_ON:
      AppDebug(row.level, "gui Ui msg : IPC_MSG_ID_CORVAD_SCREENSAVER_ON\n");
      AppUiCommand(row.app);
      return;
    case IPC_MSG_ID_CORVAD_PARK_EVENT_NOTIFICATION:
      AppDebug(row.level, "app Ui msg : IPC_MSG_ID_CORVAD_PARK_EVENT_NOTIFICATION. g:%d, m:%d\n", v0, v1);
      // Both words are forwarded as they came, without a range check, so the receiver of the
      // command has to cope with any value.
      AppUi2ParamCommand(row.app, v0, v1);
      return;
    // The five ids share one body. What tells them apart further on is row.app, which differs in
    // each of their rows, and in the log the name looked up from the id.
    case IPC_MSG_ID_CORVAD_ADAS_FRONT_REGION_VERTICAL:
    case IPC_MSG_ID_CORVAD_ADAS_FRONT_REGION_HORIZON:
    case IPC_MSG_ID_CORVAD_ADAS_REAR_REGION_VERTICAL:
    case IPC_MSG_ID_CORVAD_ADAS_REAR_REGION_HORIZON:
    case IPC_MSG_ID_CORVAD_ADAS_REGION_SAVE:
      AppDebug(row.level, "app ipc msg : %s(%d, %d)\n", AppIpcName(m.id), v0, v1);
      AppUi2ParamCommand(row.app, v0, v1);
      return;
    case IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE:
      // The message goes to the clock code whole, and nothing is logged here; the row's level and
      // ending are not used.
      AppIpcClockRestore(m);
      return;
    // The length has to be tested because the zeroed tail would make a missing count look like a
    // true 0. An empty message gives 7777, while a message that really carries 0 gives 0.
    case IPC_MSG_ID_CORVAD_ENCODING_FILECOUNT: {
      // A count that did not come reads as 7777, "unknown".
      int count = m.length == 0 ? 7777 : v0;
      AppDebug(row.level, "app ipc msg : %s. fileCount:%d\n", AppIpcName(m.id), count);
      AppUiParamCommand(row.app, count);
      return;
    }
    case IPC_MSG_ID_CORVAD_ENCODING_ADAS_UPDATE: {
      // Logged before the recording state is tested, so the line appears even for results that are
      // then dropped.
      LogNameLine(row, m);
      // Both fields are tested on one local copy, so the condition does not read the shared record
      // twice while another thread may be changing it.
      CORVAD_INFO info = AppInfoSnapshot();
      // Results count only while recording in drive mode.
      if (info.recordStatus == 1 && info.recordMode == 0) AppAdas2ParamCommand(row.app, v0, v1);
      return;
    }
    case IPC_MSG_ID_CORVAD_ADAS_LDWS:
      LogNameLine(row, m);
      // The first word selects the side, 1 for left and 2 for right. Any other value, including
      // the 0 of an empty message, leaves just the log line.
      if (v0 == 1) AppUiCommand(APP_MSG_ID_UI_LDWS_LEFT);
      if (v0 == 2) AppUiCommand(APP_MSG_ID_UI_LDWS_RIGHT);
      return;
    case IPC_MSG_ID_CORVAD_ADAS_STOP_GO:
    case IPC_MSG_ID_CORVAD_ADAS_FCWS:
    case IPC_MSG_ID_CORVAD_ADAS_RCWS:
      AppDebug(row.level, "%s", kAdasWarningLine);
      // One body serves three warnings, since the row supplies the command; the data of the
      // message is not looked at.
      AppUiCommand(row.app);
      return;
    case IPC_MSG_ID_CORVAD_ADAS_TLDS:
      AppDebug(row.level, "%s", kAdasWarningLine);
      // Only a green light is announced.
      if (v0 == 2) AppUiCommand(row.app);
      return;
    case IPC_MSG_ID_CORVAD_ADAS_WARNING:
      AppDebug(row.level, "%s", kAdasWarningLine);
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_GET_INFORMATION:
      // The request carries nothing that the handler is given: it takes neither the message nor
      // the row.
      AppIpcGetInformation();
      return;
    // This ends the remote setting that NETWORK_GET_CONFIGURATION starts through its own row. The
    // stop command is therefore posted in every case, with the configuration when its size fits
    // and with a null pointer when it does not.
    case IPC_MSG_ID_CORVAD_NETWORK_SET_CONFIGURATION: {
      LogNameLine(row, m);
      if (m.length != sizeof(NETDEVICE_CONFIG)) {
        AppDebug(-1, "app ipc msg : %s : %u bytes, not a %zu-byte NETDEVICE_CONFIG; posted without it\n",
                 AppIpcName(m.id), m.length, sizeof(NETDEVICE_CONFIG));
        // Null tells the receiver that there is no configuration. Dropping the command instead, as
        // PostDebugMode does, would leave it without the end of the setting.
        AppUiNetConfigCommand(row.app, nullptr);
        return;
      }
      NETDEVICE_CONFIG config;
      std::memcpy(&config, m.data, sizeof config);
      // Points to a local copy that ends with this case, so the pointer must not be kept beyond
      // the call.
      AppUiNetConfigCommand(row.app, &config);
      return;
    }
    case IPC_MSG_ID_CORVAD_NETWORK_GET_STATUS:
      AppIpcGetStatus();
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_GET:
      AppIpcGetLdwsLine();
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_SET:
      AppIpcSetLdwsLine(m);
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_GET:
      AppIpcGetAdas();
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_SET:
      AppIpcSetAdas(m);
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_GET:
      AppIpcGetAdasTrigger();
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_SET:
      AppIpcSetAdasTrigger(m);
      return;
    case IPC_MSG_ID_CORVAD_NETWORK_SIGNAL:
      LogNameLine(row, m);
      // Only a first word of 1 has an effect, and it is the same command that NETWORK_SESSION_END
      // posts; other values are just logged.
      if (v0 == 1) AppUiCommand(row.app);
      return;
    case IPC_MSG_ID_CORVAD_BACKDOOR_ENTER:
    case IPC_MSG_ID_CORVAD_BACKDOOR_EXIT: {
      LogNameLine(row, m);
      // Taken after the log line, so the logging is not done under the mutex. The braces of the
      // case give the lock its scope, and it is released on return once the flag is written.
      std::lock_guard<std::mutex> lock(AppInfoMutex());
      // Writes the shared record directly instead of posting a command. ENTER sets 1 and EXIT sets
      // 0, so a repeated ENTER changes nothing and a single EXIT is enough to clear it.
      GetBlackBoxAppInfo()->engineeringFlag = m.id == IPC_MSG_ID_CORVAD_BACKDOOR_ENTER ? 1 : 0;
      return;
    }
    case IPC_MSG_ID_CORREX_ENCODING_ISP_SET:
      AppDebug(row.level, "app ipc msg : IPC_MSG_ID_CORREX_ENCODING_ISP_SET(%d)\n", v0);
      AppUiParamCommand(row.app, v0);
      return;
    default:
      // Reached by kOwn rows without a case above, such as NETWORK_INFO, LIVEVIEW_START, VOD_START
      // and BOOKMARK_START. AppIpcStreamMessage tells by its result whether it took the message. A
      // new kOwn row whose case was forgotten shows up here as unknown although it is in the
      // table.
      if (!AppIpcStreamMessage(m)) AppDebug(-1, "app ipc msg : Unknown msg - %ld\n", static_cast<long>(m.id));
      return;
  }
}

}  // namespace

// Works on a cleaned copy and leaves the caller's message alone. The order is: trim the length,
// clear the tail, find the row, then either hand over to HandleOwn or log the name and act.
// Everything after the first two steps relies on them and does not check for missing words again.
void AppIpcHandleMessage(const IPC_MESSAGE& received) {
  // Past its length the data area counts as zero, whatever the sender left
  // there: a missing word reads 0 and a text ends within the message.
  IPC_MESSAGE m = received;
  // Must come before the clearing below. With an area of 100 bytes and a claimed length of 120,
  // the size 100 - 120 would wrap to a huge unsigned number and memset would run far past the
  // message.
  if (m.length > IPC_MESSAGE_DATA_SIZE) m.length = IPC_MESSAGE_DATA_SIZE;
  // A full message clears 0 bytes. For a shorter one this also keeps leftovers in the sender's
  // buffer from being taken for a second word or for more text.
  std::memset(m.data + m.length, 0, IPC_MESSAGE_DATA_SIZE - m.length);

  const Row* row = FindRow(m.id);
  if (row == nullptr) {
    AppDebug(-1, "app ipc msg : Unknown msg - %ld\n", static_cast<long>(m.id));
    return;
  }
  // Comes before the common log line, because these handlers choose their own wording and would
  // otherwise be logged twice.
  if (row->act == Act::kOwn) {
    HandleOwn(*row, m);
    return;
  }
  // Has to stand ahead of LogNameLine for the act to be silent whatever ending the row has.
  if (row->act == Act::kSilent) return;
  // Logged before the command is posted, so the log shows the message even if handling it then
  // goes wrong.
  LogNameLine(*row, m);
  switch (row->act) {
    case Act::kLog: return;
    case Act::kPost: AppUiCommand(row->app); return;
    case Act::kPostZero: AppUiParamCommand(row->app, 0); return;
    case Act::kPostInt: AppUiParamCommand(row->app, AppIpcWord(m, 0)); return;
    // The temporary text lives until this call returns, which is long enough for the call itself
    // but not for a receiver that keeps the pointer.
    case Act::kPostPath: AppUiRecDoneCommand(row->app, Text(m).buf); return;
    case Act::kPostName: AppUiFirmUpCommand(row->app, Text(m).buf); return;
    case Act::kPostDebug: PostDebugMode(*row, m); return;
    case Act::kCopyPost:
      // Swapping this with the post would let the receiver of the command read the record from
      // before the report.
      CopyRecordInfo(m);
      AppUiCommand(row->app);
      return;
    case Act::kCopy: CopyRecordInfo(m); return;
    case Act::kAdasPost: AppAdasCommand(row->app); return;
    // Both acts have returned above and do not get here. They are listed so that the switch names
    // every act and a compiler can warn when a new one is added without a case.
    case Act::kSilent:
    case Act::kOwn: return;
  }
}

// Has the signature of a POSIX thread entry. The argument is the run flag, an atomic int owned by
// whoever starts the thread; it must outlive the thread, since it is read on each turn of the
// loop.
void* IPCAppInterfaceThread(void* arg) {
  auto* run = static_cast<std::atomic<int>*>(arg);
  AppDebug(0, "run IPC App Thread\n");
  // The flag is looked at only between receives. Clearing it does not interrupt a receive that is
  // waiting, so the thread ends after that call has returned and the message it brought, if any,
  // has been handled.
  while (run->load()) {
    IPC_MESSAGE msg;
    // A result of 0 or below counts as no message, and msg is then not used. The pause of 10 *
    // 1000 microseconds, 10 ms, keeps a receive that fails at once from taking a whole processor;
    // there is no limit on the retries.
    if (IPCMessageReceiveBlocked(&msg, IPC_QUEUE_CORVAD) < 1) {
      ::usleep(10 * 1000);
      continue;
    }
    // Runs on this thread, one message at a time, so messages are handled in the order received
    // and a slow handler delays those behind it.
    AppIpcHandleMessage(msg);
  }
  AppDebug(0, "stop IPC App Thread\n");
  return nullptr;
}
