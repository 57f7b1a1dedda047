/*
 * Runs the touch calibration on two threads. Reload fills the fields the sampler needs and starts
 * Thread, which gathers five targets in Pass, fits them and saves the result, starting over while
 * the fit is refused. Send queues its reports, and they come back through onUserEvent, which draws
 * a cross or calls Finish to restart the touch input and switch screens. The fields cal_, target_
 * and ts_ have no lock, so the receive thread may touch them only before the thread starts or
 * after Join.
 */
#include "calibration/calibration.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <tslib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/board.h"
#include "board/board_fb.h"
#include "builders/live_windows.h"
#include "builders/popup_windows.h"
#include "display/gui_draw.h"
#include "ipc/gui_receive.h"
#include "ipc/ipc.h"
#include "resources/resource_tables.h"
#include "screen/app_switcher.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

// A target: where it is drawn (landscape screen), the slot it fills and
// that slot's reference point (the panel's portrait pixels).
struct Target {
  int x, y;
  int slot;
  int refX, refY;
};
// Screen and panel are turned by a quarter: screen point (x, y) has the reference (W - y, x). With
// a 480x320 screen and a 320x480 panel, index 1 is drawn at (430, 50) and refers to (270, 430).
// Slots run round the panel's corners from (50, 50), with the centre last, and CalibrationValid
// relies on that order when it compares neighbours.
Target TargetOf(int index, int w, int h, int W, int H) {
  switch (index) {
    case 0: return {50, 50, 1, W - 50, 50};
    case 1: return {w - 50, 50, 2, W - 50, H - 50};
    case 2: return {w - 50, h - 50, 3, 50, H - 50};
    case 3: return {50, h - 50, 0, 50, 50};
    default: return {w / 2, h / 2, 4, W / 2, H / 2};
  }
}

constexpr int kBetweenTargetsMs = 10;
// A device that reports an error or hang-up is looked at again this often.
constexpr int kDeviceRetryMs = 100;

const char* const kStars = "****************************************************\n";

}  // namespace

CCalibration::CCalibration(int id, const char* name, void* surface, void** fonts, int panelWidth, int panelHeight,
                           int screenWidth, int screenHeight)
    : AppScreen(id, name, "BB_DEBUG_CALIBRATION", surface, fonts, false),
      panelW_(panelWidth),
      panelH_(panelHeight),
      screenW_(screenWidth),
      screenH_(screenHeight) {
  AppDebug(0, "%s, ID:%d, Dbg:%d, width:%d, height:%d\n", m_name, id, m_debugLevel, panelW_, panelH_);
}

// Destroy runs Exit, which joins the sampling thread while the members it uses still exist.
CCalibration::~CCalibration() { Destroy(); }

void CCalibration::Reload() {
  firstCalibration_ = ::access(bb::board::Path(kPointercalUserFile).c_str(), F_OK) != 0 ? 1 : 0;
  KillTimer(GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT);
  GuiComCalibrationWnd(surface_, fonts_, 0, 0, screenW_, screenH_);
  // The old thread reads the fields set below, so it must have ended before they change.
  if (threadMade_) {
    AppDebug(0, "pthread_join call, because previous calibration thread did not release resources.\n");
    Join();
  }
  rawMax_ = bb::board::TouchRawMax();
  const char* device = std::getenv("TSLIB_TSDEVICE");
  device_ = device != nullptr ? device : "";
  target_ = PointercalTargetNow(this);
  // The first Reload makes this run 1 and Exit moves run_ on to 2, so a report of run 1 still in
  // the queue no longer matches; the next Reload starts run 3.
  threadRun_ = run_.fetch_add(1) + 1;
  stopping_ = false;
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // pthread_create returns its error instead of setting errno, so rc holds an error number in both
  // cases.
  const int rc = stop_ < 0 ? errno : pthread_create(&thread_, nullptr, ThreadMain, this);
  if (rc != 0) {
    AppDebug(-1, "thread - create error:%d(%s)\n", rc, std::strerror(rc));
    if (stop_ >= 0) ::close(stop_);
    stop_ = -1;
  } else {
    threadMade_ = true;
    AppDebug(0, "thread - create ok : pid - %d, tid - %ld\n", static_cast<int>(::getpid()),
             static_cast<long>(thread_));
  }
  GetBlackBoxAppInfo();
  exited_ = false;
}

void CCalibration::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  // Counted up even when no thread is left, so that reports already queued are refused.
  ++run_;
  if (!threadMade_) return;
  Join();
  AppDebug(0, "thread - destroy\n");
}

void CCalibration::Join() {
  if (!threadMade_) return;
  // The flag is set before the write, so a thread woken by the descriptor finds it set. Nothing
  // reads the descriptor back, so it stays readable and every later poll ends at once too. It may
  // be closed only after the join, because the thread polls it until then.
  stopping_ = true;
  const uint64_t one = 1;
  if (::write(stop_, &one, sizeof one) < 0) AppDebug(-1, "thread stop: %s\n", std::strerror(errno));
  pthread_join(thread_, nullptr);
  threadMade_ = false;
  ::close(stop_);
  stop_ = -1;
}

// ---- the sampling thread ----

void* CCalibration::ThreadMain(void* self) {
  static_cast<CCalibration*>(self)->Thread();
  return nullptr;
}

void CCalibration::Thread() {
  AppDebug(0, "%s", kStars);
  AppDebug(0, "* Enter Touch Calibration Mode(%d)                 *\n", firstCalibration_);
  AppDebug(0, "%s", kStars);
  if (device_.empty()) AppDebug(-1, "TSLIB_TSDEVICE env error\n");
  ts_ = device_.empty() ? nullptr : ts_open(device_.c_str(), 1);
  if (ts_ == nullptr) {
    // Nothing to sample: the background stays until the screen is left.
    AppDebug(-1, "ts device open error\n");
    return;
  }
  if (ts_config(ts_) != 0) {
    AppDebug(-1, "ts config open error\n");
    ts_close(ts_);
    ts_ = nullptr;
    return;
  }
  AppDebug(0, "xres = %d, yres = %d\n", panelW_, panelH_);
  // The raw module sets the line up at its first read.
  ts_sample first;
  ts_read_raw(ts_, &first, 1);

  bool saved = false, done = false;
  while (!done) {
    // Each pass starts from zeros, so a refused set leaves no points or constants behind.
    cal_ = {};
    if (!Pass()) break;
    ClearBuf();
    if (PerformCalibration(&cal_, rawMax_, this) == 0) {
      const int32_t* a = cal_.a;
      AppDebug(-1, "[Error] Invalid Calibration constants: %d %d %d %d %d %d %d\n", a[0], a[1], a[2], a[3], a[4],
               a[5], a[6]);
      AppDebug(-1, "Calibration failed.\n");
      continue;  // all five targets again; a stop ends the next pass
    }
    const int32_t* a = cal_.a;
    AppDebug(0, "[Save] Calibration constants: %d %d %d %d %d %d %d\n", a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    saved = PointercalSave(target_.file, PointercalText(cal_, panelW_, panelH_), this) == 0;
    done = true;
  }
  ts_close(ts_);
  ts_ = nullptr;
  // Sent last, with the device already closed, because Finish joins this thread and then restarts
  // the touch input. A stopped run sends no end report.
  if (done) Send(kDone, saved ? 1 : 0, 0);
}

bool CCalibration::Pass() {
  for (int target = 0; target < kCalibrationPoints; ++target) {
    if (!SampleTarget(target)) return false;
  }
  return true;
}

bool CCalibration::SampleTarget(int index) {
  if (!Pause(kBetweenTargetsMs)) return false;
  ClearBuf();
  const Target t = TargetOf(index, screenW_, screenH_, panelW_, panelH_);
  Send(kDrawTarget, index, 0);
  AppDebug(1, "[%d/%d] target at (%d, %d)\n", t.slot, index, t.x, t.y);
  // The reference goes into the target's slot, not its drawing index, so that it pairs with the
  // raw centre stored below.
  cal_.xfb[t.slot] = t.refX;
  cal_.yfb[t.slot] = t.refY;

  ts_sample s[kCalibrationSamples];
  // Samples without pressure are skipped until the press begins; that first pressed sample is kept
  // as s[0].
  do {
    if (!Read(&s[0])) return false;
  } while (s[0].pressure == 0);
  Send(kDrawTarget, index, 1);
  // Here count is both the number of samples kept and the place the next one is read into, so s
  // needs at least one place more than kCalibrationCounted.
  int count = 1;
  for (;;) {
    if (!Read(&s[count])) return false;
    if (s[count].pressure != 0) {
      // Past the last counted place further samples overwrite the spare one.
      if (count < kCalibrationCounted) ++count;
      continue;
    }
    // The release sample counts only if it carries a position and there is room. A press, two more
    // pressed samples and a release at (0, 0) give 3; a release with a real position gives 4.
    if (s[count].x > 0 && s[count].y > 0 && count < kCalibrationCounted) ++count;
    break;
  }
  Send(kDrawTarget, index, 2);
  int x = 0, y = 0;
  CalibrationCentre(s, count, &x, &y);
  cal_.x[t.slot] = x;
  cal_.y[t.slot] = y;
  AppDebug(0, "[%d/%d]Took %d samples. (%d, %d)\n", t.slot, index, count, x, y);
  return true;
}

bool CCalibration::Pause(int ms) {
  pollfd p = {stop_, POLLIN, 0};
  while (!Stopping()) {
    // Only the stop descriptor is polled: a timeout (0) means the full wait passed, and anything
    // else but an interruption counts as a stop. An interrupted wait starts again with the full
    // ms.
    const int n = ::poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n == 0;
  }
  return false;
}

bool CCalibration::Read(ts_sample* s) {
  while (!Stopping()) {
    // Reading comes before waiting, so a sample that is already there is returned without a poll.
    if (ts_read_raw(ts_, s, 1) == 1) return true;
    pollfd p[2] = {{ts_fd(ts_), POLLIN, 0}, {stop_, POLLIN, 0}};
    const int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (p[1].revents != 0) return false;
    // A device in error makes poll return at once, so without this pause the loop would spin; the
    // pause itself still ends on a stop.
    if (n < 0 || (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      if (!Pause(kDeviceRetryMs)) return false;
    }
  }
  return false;
}

void CCalibration::ClearBuf() {
  // What the panel sent before the target showed; bounded for a device that
  // never stops sending.
  for (int i = 0; i < 100000; ++i) {
    ts_sample s;
    // Cleared so that a value left by an earlier call is not logged as a read error.
    errno = 0;
    const int r = ts_read_raw(ts_, &s, 1);
    if (r == 1) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != 0) AppDebug(-1, "ts_read_raw error\n");
    return;
  }
}

void CCalibration::Send(Report what, int target, int state) {
  // onUserEvent reads these words as param[0] to param[3]. For kDone the target word carries
  // whether the file was saved.
  const int32_t words[4] = {threadRun_, what, target, state};
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, kGuiCalibrationReportMsg, words, sizeof words));
}

// ---- the receive thread ----

void CCalibration::DrawCross(int x, int y, int kind) { GuiComCalibrationCross(surface_, fonts_, x, y, kind); }

void CCalibration::Finish(bool saved) {
  // The end report is the thread's last act, so this wait is short, and afterwards target_ can be
  // read without a race.
  Join();
  const UI_RECT all = {0, 0, static_cast<uint16_t>(screenW_), static_cast<uint16_t>(screenH_)};
  GuiDrawFillRect(surface_, all, GetGuiColorByIndex(surface_, 1));
  GuiUpdateRect(surface_, all);
  AppDebug(2, "end Thread\n");
  // The touch input reads the new file from now on.
  if (saved && target_.replacesDefault) bb::board::SetTouchCalibrationFile(kPointercalUserFile);
  // The restart must follow the choice of file above to pick it up. It is done after a failed save
  // as well.
  GuiAppDestroyTouchDrviver();
  GuiAppInitTouchDrviver();
  switch (returnApp_) {
    case GUI_APP_RECORDING: {
      // The popup object lives until the Goto call below has returned.
      std::unique_ptr<CWindowBase> popup(GuiComCreateRecordingStartWnd(surface_, fonts_, 0, 0, 480, 320));
      if (popup) {
        popup->DrawAll(0);
        popup->Update();
      }
      return GotoRecordingtAppFromTouchCalibration();
    }
    case GUI_APP_LIST_SETTING: return GotoSettingAppFromTouchCalibration();
    case GUI_APP_SIMPLE_FACTORY: return GotoFactoryAppFromTouchCalibration();
    case GUI_APP_NONE: return GotoAppFromTouchCalibration();
    default:
      AppDebug(-1, "Touch Calibration is finished. but there is no return app. What???\n");
      return;
  }
}

void CCalibration::onUserEvent(USER_MESSAGE user) {
  if (user.eventId == GUI_MSG_ID_UI_CALIBRATION_REPORT) {
    // Reports are judged by their run number and not by exited_; the other events go through
    // Exited.
    if (user.param[0] != run_.load()) {
      AppDebug(2, "report of a run left behind. Skip\n");
      return;
    }
    if (user.param[1] == kDone) return Finish(user.param[2] != 0);
    const Target t = TargetOf(user.param[2], screenW_, screenH_, panelW_, panelH_);
    return DrawCross(t.x, t.y, user.param[3]);
  }
  if (!Exited("onUserEvent")) LogNotice(user);
}

void CCalibration::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

// The calibration takes its input from tslib; touches are only logged.
void CCalibration::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  Touched(mouse, &press);
}

void CCalibration::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  if (timer.timerId == GUI_TIMER_ID_TOUCH_CALIBRATION_ENABLE) {
    AppDebug(2, "TIMER event : GUI_TIMER_ID_TOUCH_CALIBRATION_ENABLE\n");
  } else if (timer.timerId == GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT) {
    AppDebug(2, "TIMER event : GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT\n");
  } else {
    AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

CApplicationBase* MakeCalibrationApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  // The panel is portrait and the screen landscape; the quarter turn in TargetOf depends on these
  // two sizes being swapped.
  return new CCalibration(id, name, surface, reinterpret_cast<void**>(fonts), 320, 480, 480, 320);
}
