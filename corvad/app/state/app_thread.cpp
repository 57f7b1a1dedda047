// The state machine's loop, its two dispatch tables and the timer expiries
// that only post a follow-up.
#include "app/ipc/app_records.h"
#include "app/state/app_thread.h"

#include <unistd.h>

#include <array>
#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_shell.h"
#include "app/shell/app_usage.h"
#include "app/state/app_info.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "drivers/driver_base.h"
#include "history/history.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

namespace {

// ---- the message table ----

enum class Payload { NONE, RECORD, TEXT };

struct UiDef {
  int id;
  const char* name;
  APP_UI_HANDLER handler;  // null: dropped
  Payload payload;
};

constexpr UiDef kUiDefs[] = {
#define APP_UI(id, NAME, Handler, payload) {id, #NAME, Handler, Payload::payload},
#define APP_UI_DROP(id) {id, nullptr, nullptr, Payload::NONE},
#define APP_UI_DROP_NAMED(id, NAME) {id, #NAME, nullptr, Payload::NONE},
#include "app/state/app_thread_ids.def"
#undef APP_UI
#undef APP_UI_DROP
#undef APP_UI_DROP_NAMED
};

constexpr bool UiDefsInRange() {
  int last = APP_MSG_ID_FIRST - 1;
  for (const UiDef& d : kUiDefs) {
    if (d.id <= last || d.id > APP_MSG_ID_LAST) return false;
    last = d.id;
  }
  return true;
}
static_assert(UiDefsInRange(), "message ids rising, unique and within 101..1013");

constexpr int kUiTableSize = APP_MSG_ID_LAST - APP_MSG_ID_FIRST + 1;  // 913

// Indexed by id - 101; null for an unknown id.
const std::array<const UiDef*, kUiTableSize>& UiTable() {
  static const std::array<const UiDef*, kUiTableSize> table = [] {
    std::array<const UiDef*, kUiTableSize> t{};
    for (const UiDef& d : kUiDefs) t[static_cast<size_t>(d.id - APP_MSG_ID_FIRST)] = &d;
    return t;
  }();
  return table;
}

const UiDef* UiLookup(int id) {
  if (id < APP_MSG_ID_FIRST || id > APP_MSG_ID_LAST) return nullptr;
  return UiTable()[static_cast<size_t>(id - APP_MSG_ID_FIRST)];
}

// ---- the timer table ----

enum class TimerKind { UNUSED, DROP, HANDLED };

struct TimerDef {
  int id;
  const char* name;
  APP_TIMER_HANDLER handler;
  TimerKind kind;
};

constexpr TimerDef kTimerDefs[] = {
#define APP_TIMER(id, NAME, Handler) {id, #NAME, Handler, TimerKind::HANDLED},
#define APP_TIMER_DROP(id) {id, nullptr, nullptr, TimerKind::DROP},
#define APP_TIMER_DROP_NAMED(id, NAME) {id, #NAME, nullptr, TimerKind::DROP},
#define APP_TIMER_UNUSED(id) {id, nullptr, nullptr, TimerKind::UNUSED},
#include "app/state/app_timer_ids.def"
#undef APP_TIMER
#undef APP_TIMER_DROP
#undef APP_TIMER_DROP_NAMED
#undef APP_TIMER_UNUSED
};

constexpr bool TimerDefsComplete() {
  if (sizeof kTimerDefs / sizeof kTimerDefs[0] != APP_TIMER_COUNT) return false;
  for (int i = 0; i < APP_TIMER_COUNT; ++i) {
    if (kTimerDefs[i].id != i) return false;
  }
  return true;
}
static_assert(TimerDefsComplete(), "one line per timer, ids 0 to 40 in order");

const TimerDef* TimerLookup(int id) {
  if (id < 0 || id >= APP_TIMER_COUNT) return nullptr;
  return &kTimerDefs[id];
}

// ---- held messages ----

struct Held {
  SYSTEM_MESSAGE msg;
  uint64_t dueMs;
};

// Touched only by the thread that dispatches.
std::vector<Held> g_held;
bool g_currentHeld = false;

void ReleaseDueHeld() {
  if (g_held.empty()) return;
  uint64_t now = Clock_GetSystemElapseMSEC();
  std::vector<Held> keep;
  for (const Held& h : g_held) {
    if (h.dueMs <= now) {
      SystemMessageSend(h.msg);  // a dropped message's payload is freed there
    } else {
      keep.push_back(h);
    }
  }
  g_held.swap(keep);
}

bool IsStartReport(int id) {
  return id == APP_MSG_ID_UI_ENCODING_STARTED || id == APP_MSG_ID_UI_ENCODING_DRIVE_STARTED ||
         id == APP_MSG_ID_UI_ENCODING_PARK_STARTED;
}

constexpr size_t kPayloadLimit = 800;

// How often a held start report is logged at the default level.
constexpr uint64_t kHoldLogEveryMs = 10000;
uint64_t g_lastHoldLogMs = 0;

}  // namespace

// ---- names ----

const char* AppUiMsgName(int id) {
  const UiDef* d = UiLookup(id);
  return d != nullptr ? d->name : nullptr;
}

const char* AppTimerName(int timerId) {
  const TimerDef* d = TimerLookup(timerId);
  return d != nullptr ? d->name : nullptr;
}

bool AppUiHasHandler(int id) {
  const UiDef* d = UiLookup(id);
  return d != nullptr && d->handler != nullptr;
}

// ---- payloads ----

bool AppUiTakeRecord(const SYSTEM_MESSAGE& msg, void* target, size_t size) {
  if (msg.payload == nullptr || target == nullptr || msg.param2 <= 0) return false;
  if (static_cast<size_t>(msg.param2) < size || size > kPayloadLimit) return false;
  std::memcpy(target, msg.payload, size);
  return true;
}

size_t AppUiTakeText(const SYSTEM_MESSAGE& msg, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  if (msg.payload == nullptr || msg.param2 <= 0) return 0;
  size_t n = static_cast<size_t>(msg.param2);
  if (n > kPayloadLimit) n = kPayloadLimit;
  if (n > size - 1) n = size - 1;
  const char* src = static_cast<const char*>(msg.payload);
  size_t len = 0;
  while (len < n && src[len] != '\0') ++len;
  std::memcpy(buf, src, len);
  buf[len] = '\0';
  return len;
}

// ---- held messages ----

void AppUiHoldMessage(const SYSTEM_MESSAGE& msg) {
  g_held.push_back(Held{msg, Clock_GetSystemElapseMSEC() + APP_REPOST_DELAY_MS});
  g_currentHeld = true;
}

int AppUiHeldCount() { return static_cast<int>(g_held.size()); }

void AppUiHeldClear() {
  for (const Held& h : g_held) bbMemFree(h.msg.payload);
  g_held.clear();
}

// ---- not there yet ----

int AppUiNotThere(const SYSTEM_MESSAGE& msg) {
  const char* name = AppUiMsgName(msg.id);
  AppDebug(0, "app Ui msg : %s(%d, %d) - not there yet\n", name != nullptr ? name : "?", msg.param1, msg.param2);
  return 0;
}

int AppTimerNotThere(int timerId) {
  // Timers repeat until they are killed, and the part that would kill one
  // may not be there either: the default log says it once per timer, the
  // periodic level every time.
  static std::bitset<APP_TIMER_COUNT> told;
  bool first = timerId >= 0 && timerId < APP_TIMER_COUNT && !told.test(static_cast<size_t>(timerId));
  if (first) told.set(static_cast<size_t>(timerId));
  const char* name = AppTimerName(timerId);
  AppDebug(first ? 0 : 4, "app TIMER event : %s - not there yet\n", name != nullptr ? name : "?");
  return 0;
}

// ---- the loop ----

void AppThreadBegin() {
  AppSimTimeScaleStart();
  uint64_t ms = Clock_GetSystemElapseMSEC();
  AppDebug(0, "[Elapse AppThread] time: %d.%03dsec\n", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
  HISTORY_CONFIG history{1, 4, 180, {0, 0}};
  history_init(&history);
  AppGetState()->upgradeCheck = 0;
  AppDebug(0, "run App Ui Thread\n");
  StartTimer(APP_TIMER_ID_INFO_UPDATE, 1000);
  StartTimer(APP_TIMER_ID_TIME_ADJUST, APP_TIMER_TIME_ADJUST_MS);
  StartTimer(APP_TIMER_ID_DISPLAY_USAGE, 5000);
}

int AppThreadDispatch(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  g_currentHeld = false;
  int result = 0;
  const UiDef* d = UiLookup(msg.id);
  if (d == nullptr) {
    AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(msg.id));
  } else if (d->handler == nullptr) {
    // Dropped without a word.
  } else if (d->payload == Payload::RECORD && msg.payload == nullptr) {
    AppDebug(-1, "app Ui msg : %s - data is invalid.\n", d->name);
  } else if (IsStartReport(msg.id) && GetBlackBoxAppInfo()->settingApplied == 0) {
    // The recorder came up before the settings were applied: the report
    // waits, and the loop serves other messages meanwhile. The line is
    // said at most every 10 s at the default level.
    uint64_t now = Clock_GetSystemElapseMSEC();
    bool say = g_lastHoldLogMs == 0 || now - g_lastHoldLogMs >= kHoldLogEveryMs;
    if (say) g_lastHoldLogMs = now;
    AppDebug(say ? 0 : 3, "[Wake-up Error] Encoder inited too fast. resend it.\n");
    AppUiHoldMessage(msg);
  } else {
    result = d->handler(msg, request);
  }
  if (!g_currentHeld && msg.payload != nullptr) bbMemFree(msg.payload);
  g_currentHeld = false;
  return result;
}

int AppThreadRunPending(POWER_OFF* request) {
  for (;;) {
    ReleaseDueHeld();
    SYSTEM_MESSAGE m;
    if (SystemMessageReceive(&m, APP_MSG_TYPE_UI) <= 0) return 0;
    if (AppThreadDispatch(m, request) != 0) return 1;
  }
}

POWER_OFF AppThread() {
  AppThreadBegin();
  POWER_OFF request{0, 0};
  for (;;) {
    AppSignalCheck();
    ReleaseDueHeld();
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, APP_MSG_TYPE_UI) <= 0) {
      ::usleep(10 * 1000);
      continue;
    }
    if (AppThreadDispatch(m, &request) != 0) break;
  }
  AppUiHeldClear();
  return request;
}

// ---- the timer message ----

int AppUiTimer(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  int id = msg.param1;
  AppDebug(4, "app Ui msg : APP_MSG_ID_UI_TIMER - %ld\n", static_cast<long>(id));
  const TimerDef* t = TimerLookup(id);
  if (t == nullptr || t->kind == TimerKind::UNUSED) {
    AppDebug(-1, "app TIMER event : Not used TIMER event - %ld\n", static_cast<long>(id));
    return 0;
  }
  if (t->kind == TimerKind::DROP) return 0;
  return t->handler(id, request);
}

// ---- expiries that post their follow-up ----

int AppTimerMotionWaitTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppDebug(0, ">>>>> APP_TIMER_ID_MOTION_WAIT_TIMEOUT end <<<<<\n");
  AppUiCommand(APP_MSG_ID_UI_MOTION_START);
  return 0;
}

int AppTimerFcwsTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppUiCommand(APP_MSG_ID_UI_FCWS_END);
  return 0;
}

int AppTimerLdwsTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppUiCommand(APP_MSG_ID_UI_LDWS_END);
  return 0;
}

int AppTimerStopGoTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppUiCommand(APP_MSG_ID_UI_STOP_GO_END);
  return 0;
}

int AppTimerTldsTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppUiCommand(APP_MSG_ID_UI_TLDS_END);
  return 0;
}

int AppTimerRcwsTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppUiCommand(APP_MSG_ID_UI_RCWS_END);
  return 0;
}

int AppTimerNeedFormatWait(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  int slot = AppGetState()->needFormatSlot;
  AppDebug(0, " Need Format Wait timer is expired. start SD%d Format. \n", slot);
  AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, slot);
  return 0;
}

int AppTimerParkTimeout(int timerId, POWER_OFF*) {
  KillTimer(timerId);
  AppDebug(0, " Park Timeout \n");
  AppUiCommand(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT);
  return 0;
}

int AppTimerTimeAdjust(int, POWER_OFF*) {
  std::string stars(63, '*');
  AppDebug(0, "%s\n", stars.c_str());
  AppDebug(0, "* System Time Adjust                                          *\n");
  AppDebug(0, "%s\n", stars.c_str());
  if (!AppDevices().rtcSystemTimeUpdate()) AppDebug(0, "System Time Adjust: no clock driver\n");
  return 0;
}

int AppTimerInfoUpdate(int, POWER_OFF*) {
  AppInfoUpdate();
  return 0;
}

int AppTimerDisplayUsage(int, POWER_OFF*) {
  AppDisplayUsage(0);
  return 0;
}

// ---- time scale of the simulated board ----

int AppSimTimeScaleStart() {
  static const int scale = [] {
    int n = TimerSimTimeScaleStart();
    if (n <= 1) return 1;
    DrvSetClockScale(n);  // the drivers that pace on this clock
    AppDebug(-1, "simulated board: timers run %d times faster (BB_SIM_TIME_SCALE)\n", n);
    return n;
  }();
  return scale;
}
