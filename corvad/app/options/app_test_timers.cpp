// The expiries of the test timers that the option files start. Each posts
// what the real event posts (a key's event, ACC, the supply, a warning), so
// the state machine handles it as its own; the periods were bounded when
// the files were read.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/options/app_option_read.h"
#include "app/options/app_options.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread_handlers.h"
#include "ipc/ids_correx.h"
#include "timer/timer.h"

namespace {

using app_options::PeriodMs;

// An autoEventType of this value pins timer 20 to G-sensor events; otherwise the field holds the
// last step of the cycle: 1 G-sensor, 2 manual, 3 motion.
constexpr int kAutoGsensorType = 4096;
constexpr int kStopRestartDrive = 23;
constexpr int kStopRestartPark = 24;

// Null stands for DrawSeededByClock.
std::atomic<unsigned (*)()> g_draw{nullptr};

APP_STATE& St() { return *AppGetState(); }
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
bool Park() { return Info().recordMode != 0; }

// Seeded again at every draw, as each period is drawn afresh.
unsigned DrawSeededByClock() {
  std::minstd_rand generator(static_cast<unsigned>(Clock_GetSystemTime()));
  return static_cast<unsigned>(generator());
}

void Ruled(const std::string& text) {
  static const std::string rule(60, '-');
  AppDebug(0, "%s\n", rule.c_str());
  AppDebug(0, "%s", text.c_str());
  AppDebug(0, "%s\n", rule.c_str());
}

template <typename... A>
std::string Text(const char* fmt, A... args) {
  // snprintf cuts a longer text at 159 characters and still terminates it.
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The event cycle of timers 20 and 31 while recording: drive alternates
// G-sensor and manual events, park runs G-sensor, manual, motion; timer
// 20 of autogsensor.txt posts G-sensor events only.
void EventCycle(bool withGsensorOnly) {
  // Without a recording nothing is posted and autoEventType stays, so the cycle later resumes
  // where it stopped.
  if (Info().recordStatus != 1) return;
  APP_STATE& st = St();
  if (withGsensorOnly && st.autoEventType == kAutoGsensorType) {
    AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    return;
  }
  // From 0, park steps through 1, 2, 3 and back to 1, while drive goes 1, 2, 1, since the motion
  // branch needs Park(). A 3 left over from park falls to the last branch, so drive begins again
  // with a G-sensor event.
  if (st.autoEventType == 1) {
    AppUiCommand(APP_MSG_ID_UI_MANUAL);
    st.autoEventType = 2;
  } else if (Park() && st.autoEventType == 2) {
    AppUiCommand(APP_MSG_ID_UI_MOTION);
    st.autoEventType = 3;
  } else {
    AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    st.autoEventType = 1;
  }
}

// periodMs is already in milliseconds, unlike the second counts that the other timers pass through
// PeriodMs. A value of 0 or below re-arms the timer at 1000 ms.
int Warning(int timer, int32_t periodMs, const char* text, int id) {
  AppDebug(0, "%s", text);
  StartTimer(timer, periodMs > 0 ? periodMs : PeriodMs(1));
  AppUiCommand(id);
  return 0;
}

}  // namespace

int32_t AppOptionRandomEventSeconds() {
  APP_STATE& st = St();
  // Loaded once, so the null test and the call below use the same pointer even if
  // AppOptionSetRandom runs in between.
  unsigned (*draw)() = g_draw.load();
  unsigned r = (draw != nullptr ? draw : DrawSeededByClock)();
  int32_t span = st.randomEventMax - st.randomEventMin;
  // With a minimum of 5 and a maximum of 10 the span is 5, and a draw of 13 gives 5 + 3 = 8; 10
  // itself is never reached. An empty or reversed range returns the minimum and avoids a remainder
  // by zero.
  return span > 0 ? st.randomEventMin + static_cast<int32_t>(r % static_cast<unsigned>(span)) : st.randomEventMin;
}

void AppOptionSetRandom(unsigned (*draw)()) { g_draw = draw; }

int AppTimerAutoStartStop(int, POWER_OFF*) {
  APP_STATE& st = St();
  if (Info().recordStatus != 0) {
    // The period armed here is the wait before the next start, as this expiry ends the recording;
    // the other branch likewise arms autoStopDuration as the time until the stop.
    StartTimer(APP_TIMER_ID_AUTO_START_STOP, PeriodMs(st.autoStartDuration));
    AppDebug(0, " Auto StartStop:Start -> Stop \n");
    AppUiCommand(Park() ? APP_MSG_ID_UI_PARK_STOP : APP_MSG_ID_UI_DRIVE_STOP);
  } else {
    StartTimer(APP_TIMER_ID_AUTO_START_STOP, PeriodMs(st.autoStopDuration));
    AppDebug(0, " Auto StartStop:Stop -> Start \n");
    AppUiCommand(Park() ? APP_MSG_ID_UI_PARK_START : APP_MSG_ID_UI_DRIVE_START);
  }
  return 0;
}

int AppTimerAutoRestart(int, POWER_OFF*) {
  AppDebug(0, " Auto Re-start \n");
  if (!Park()) {
    // In park the restart is sent just when autoParkDuration is 0, so it does not mix with the
    // drive/park change test, which runs on that period.
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_DRIVE_RESTART);
  } else if (St().autoParkDuration == 0) {
    AppRecordIPCCommand(IPC_MSG_ID_CORREX_ENCODING_PARK_RESTART);
  }
  return 0;
}

int AppTimerAutoChannelChange(int, POWER_OFF*) {
  int first, second;
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    CORREX_INFO& rec = *AppGetRecordInfo();
    // With a rear camera reported, each expiry flips the flag between 0 and 1; without one it is
    // held at 0. The lock covers the flags alone: the log uses the copies, and AppRecordStop is
    // called after the lock is released.
    rec.rearConnect[0] = AppDevices().rearConnect(0) > 0 ? (rec.rearConnect[0] == 0 ? 1 : 0) : 0;
    rec.rearConnect[1] = 0;
    first = rec.rearConnect[0];
    second = rec.rearConnect[1];
  }
  AppDebug(0, " Auto Channel Change: 1:%d, 2:%d \n", first, second);
  AppRecordStop(0, 0, 0, Park() ? kStopRestartPark : kStopRestartDrive);
  return 0;
}

int AppTimerAutoReset(int, POWER_OFF*) {
  // The timer is ended before the message goes out, so one start of this test gives one DC-out.
  KillTimer(APP_TIMER_ID_AUTO_RESET);
  AppDebug(0, " Auto Reset:Send DC-OUT \n");
  AppUiCommand(APP_MSG_ID_UI_BATTERY_DC_OUT);
  return 0;
}

int AppTimerAutoEvent(int, POWER_OFF*) {
  APP_STATE& st = St();
  Ruled(Text(" Auto Event(recordStatus:%d, type:%x)\n", Info().recordMode, static_cast<unsigned>(st.autoEventType)));
  // Armed before EventCycle, which may return without posting, so the series goes on while nothing
  // records.
  StartTimer(APP_TIMER_ID_AUTO_EVENT, PeriodMs(st.autoEventDuration));
  EventCycle(true);
  return 0;
}

int AppTimerRandomEvent(int, POWER_OFF*) {
  APP_STATE& st = St();
  // Each expiry draws the length of the next wait, and PeriodMs raises a period below 1 to one
  // second.
  int32_t period = AppOptionRandomEventSeconds();
  AppDebug(0, " Random Auto Event(recordStatus:%d, type:%d duration:%d)\n", Info().recordMode, st.autoEventType,
           period);
  StartTimer(APP_TIMER_ID_RANDOM_EVENT, PeriodMs(period));
  EventCycle(false);
  return 0;
}

int AppTimerAutoParkChange(int, POWER_OFF*) {
  APP_STATE& st = St();
  // Re-armed before the recording check, so the test keeps running through a stop. autoParkState
  // flips only when a message is posted, which keeps ACC-out and ACC-in strictly alternating.
  StartTimer(APP_TIMER_ID_AUTO_PARK_CHANGE, PeriodMs(st.autoParkDuration));
  if (Info().recordStatus == 0) return 0;
  if (st.autoParkState == 0) {
    AppDebug(0, " Auto Change:Drive -> Park \n");
    st.autoParkState = 1;
    AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  } else {
    AppDebug(0, " Auto Change:Park -> Drive \n");
    st.autoParkState = 0;
    AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
  }
  return 0;
}

int AppTimerAutoLdws(int, POWER_OFF*) {
  APP_STATE& st = St();
  // The side before the flip picks the message: a stored 0 posts the left warning and leaves 1, so
  // the next expiry posts the right one.
  int side = st.autoLdwsSide;
  st.autoLdwsSide = side == 0 ? 1 : 0;
  return Warning(APP_TIMER_ID_AUTO_LDWS, st.autoAdasLdws, " Auto LDWS \n",
                 side == 0 ? APP_MSG_ID_UI_LDWS_LEFT : APP_MSG_ID_UI_LDWS_RIGHT);
}

int AppTimerAutoStopGo(int, POWER_OFF*) {
  // The stored period goes over as milliseconds: 2500 re-arms at 2.5 s, 0 at 1 s.
  return Warning(APP_TIMER_ID_AUTO_STOP_GO, St().autoAdasStopGo, " Auto Stop&Go \n", APP_MSG_ID_UI_STOP_GO);
}

int AppTimerAutoRcws(int, POWER_OFF*) {
  return Warning(APP_TIMER_ID_AUTO_RCWS, St().autoAdasRcws, " Auto RCWS \n", APP_MSG_ID_UI_RCWS);
}

int AppTimerAutoFcws(int, POWER_OFF*) {
  return Warning(APP_TIMER_ID_AUTO_FCWS, St().autoAdasFcws, " Auto FCWS \n", APP_MSG_ID_UI_FCWS);
}

// The TLDS test logs as the stop-and-go test does.
int AppTimerAutoTlds(int, POWER_OFF*) {
  return Warning(APP_TIMER_ID_AUTO_TLDS, St().autoAdasTlds, " Auto Stop&Go \n", APP_MSG_ID_UI_TLDS);
}

int AppTimerAutoTouch(int, POWER_OFF*) {
  APP_STATE& st = St();
  AppDebug(0, " Auto Touch(recordStatus:%d, %d X %d)\n", Info().recordMode, st.autoTouchX, st.autoTouchY);
  // autoTouchDuration is in seconds; 0 would still re-arm at 1000 ms.
  StartTimer(APP_TIMER_ID_AUTO_TOUCH, PeriodMs(st.autoTouchDuration));
  return 0;
}
