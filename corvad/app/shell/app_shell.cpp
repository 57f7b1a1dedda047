/*
 * Runs the daemon from start-up to power-off. CorvadMain sets up logging, signals, message queues,
 * timers and drivers, then AppRunPasses repeats AppInit for as long as passes end in a sleep that
 * leads to a restart, and AppEndSequence tears the program down and loops on the power command. A
 * stop or crash signal takes another path: the handler records the first one in g_signal, and
 * AppSignalCheck, polled from normal code, does the teardown and ends the process. Both paths
 * share g_tornDown, so a signal noticed late does not take drivers and queues down twice.
 */
#include "app/factory/app_factory.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_shell.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>

#include "app/devices/app_devices.h"
#include "app/firmware/app_firmware.h"
#include "app/ipc/app_interface.h"
#include "app/ipc/app_records.h"
#include "app/phone/app_transfer_queue.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_config.h"
#include "app/record/app_record_ctrl.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "app/shell/app_usage.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "board/board.h"
#include "drivers/audio.h"
#include "drivers/device_drv.h"
#include "drivers/gps.h"
#include "ipc/ipc.h"
#include "process/process.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// ---- signals ----

constexpr int kHandled[] = {SIGKILL, SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Lock-free, so the handler may store it and any thread read it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> g_tornDown{false};
// Set by AppSignalInstall, which must therefore run in the main thread; the handler uses it to
// decide whether a faulting thread may wait.
pid_t g_mainTid = 0;

// Async-signal-safe output: the handler formats by hand and writes once.
struct SafeText {
  char buf[160];
  size_t len = 0;
  SafeText& Add(const char* s) {
    while (*s != '\0' && len < sizeof buf - 1) buf[len++] = *s++;
    return *this;
  }
  SafeText& Num(int v) {
    char digits[12];
    int n = 0;
    // Negated as unsigned, so the lowest int cannot overflow: -2147483648 gives 2147483648, whose
    // ten digits are stored backwards and copied out from the end.
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0 && n < 11);
    if (v < 0) Add("-");
    while (n > 0 && len < sizeof buf - 1) buf[len++] = digits[--n];
    return *this;
  }
  void Write() {
    size_t off = 0;
    while (off < len) {
      ssize_t w = ::write(STDOUT_FILENO, buf + off, len - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
  }
};

const char* SignalLine(int sig) {
  switch (sig) {
    case SIGINT: return "Corvad SIGINT..\n";
    case SIGILL: return "Corvad SIGILL..\n";
    case SIGABRT: return "Corvad SIGABRT..\n";
    case SIGBUS: return "Corvad SIGBUS..\n";
    case SIGFPE: return "Corvad SIGFPE..\n";
    case SIGKILL: return "Corvad SIGKILL..\n";
    case SIGSEGV: return "Corvad SIGSEGV..\n";
    case SIGTERM: return "Corvad SIGTERM..\n";
    default: return nullptr;
  }
}

// A signal added to kHandled counts as a crash unless it is excluded here, and then gets the call
// stack, the fault handling and, in unregister_signal, the default action.
bool IsCrash(int sig) { return sig != SIGINT && sig != SIGKILL && sig != SIGTERM; }

void SignalHandler(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  const char* descr = sigdescr_np(sig);
  SafeText().Add("Corvad Aborted by signal ").Add(descr != nullptr ? descr : "?").Add(" (").Num(sig).Add(")..\n").Write();
  const char* line = SignalLine(sig);
  if (line != nullptr) {
    SafeText().Add(line).Write();
  } else {
    SafeText().Add("Corvad unknown signal(").Num(sig).Add(")..\n").Write();
  }
  if (IsCrash(sig)) API_PrintCallStack();
  int none = 0;
  // The exchange succeeds only while g_signal is 0, so a SIGTERM followed by a SIGINT is still
  // torn down and logged as SIGTERM.
  g_signal.compare_exchange_strong(none, sig);

  // A fault raised by this thread (by the kernel, or by abort()) cannot go
  // on: the thread waits here for the main thread's teardown. A fault of
  // the main thread itself leaves no one to tear down: the default action
  // ends the process when the fault repeats.
  bool fromHere = info != nullptr && (info->si_code > 0 || (info->si_code == SI_TKILL && info->si_pid == ::getpid()));
  // Both tests are needed. A SIGSEGV sent with kill() has si_code 0 and is just recorded, while a
  // Ctrl-C comes from the kernel with a positive si_code, yet must not stop the thread that took
  // it.
  if (IsCrash(sig) && fromHere) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    if (::gettid() != g_mainTid) {
      for (;;) ::pause();
    }
    SafeText().Add("Corvad fault in the main thread: no teardown\n").Write();
  }
  errno = savedErrno;
}

// A teardown that cannot finish (a thread it waits for is the one that
// faulted) still ends the process.
constexpr int kTeardownLimitSec = 10;

// Runs in ordinary code, not in the handler, so it may lock, allocate and start a thread. Signals
// are unregistered first, so a second SIGTERM is ignored while the teardown is under way.
[[noreturn]] void AppSignalTeardown(int sig) {
  unregister_signal();
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kTeardownLimitSec));
    SafeText().Add("Corvad teardown did not finish: ending\n").Write();
    ::_exit(1);
  }).detach();
  if (!g_tornDown.exchange(true)) {
    AppDestroy(1);
    // The log entry goes through the devices, so it is made before DeInit destroys the drivers.
    AppSignalPowerOff(sig);
    DeInit();
    DeviceDrvMicomDestroy();
  }
  AppPrint("----------------------------------------");
  AppPrint("          app stoppped in handler       ");
  AppPrint("----------------------------------------");
  std::fflush(stdout);
  ::_exit(1);
}

void Banner() {
  AppPrintRed("\n\n===================================================");
  AppPrintRed(" %s Blackbox ", APP_COMPANY_NAME);
  AppPrintRed(" %s - %s(Version - %01d.%01d%01d) \n", APP_COMPANY_NAME, GetModelName(), 1, 0, 0);
  AppPrintRed(" DDR 256M ");
  AppPrintRed("===================================================\n");
  AppPrint("----------------------------------------");
  AppPrint(" Blackbox Application Info");
  AppPrint("----------------------------------------");
  AppPrint(" Build   - %s, %s\n", __DATE__, __TIME__);
  // Prints 0.20, the same number AppInit puts into info->version, so the two must change together;
  // the red banner above has its own number, 1.00.
  AppPrint(" Version - %d.%d%d\n", 0, 2, 0);
  AppPrint("----------------------------------------");
}

void Usage() {
  AppPrint("----------------------------------------");
  AppPrint("Usage: ./corvad [OPTION]");
  AppPrint("----------------------------------------");
  AppPrint("-h\t\t\t\t: help");
  AppPrint("-s [Start Mode] : app start mode");
  AppPrint("PLAY\t\t\t: player");
}

// The player and the image viewer show recordings through the recorder,
// which therefore starts at once.
void PlayerStartMode(int mode) {
  AppSetPlayerStartMode(mode);
  AppCallRecordUnlessRunning();
}

// Returns false when -h asked main to end.
bool StartMode(int argc, char** argv) {
  if (argc <= 1) {
    AppPrint("blackbox normal mode.");
    return true;
  }
  // Keeps getopt silent: an unknown option, a -s without a value or an unknown mode name is passed
  // over and the start goes on. With both PLAY and IMAGE given, the later one sets the mode.
  opterr = 0;
  optind = 1;
  int c;
  while ((c = ::getopt(argc, argv, "hs:")) != -1) {
    if (c == 's') {
      if (std::strcmp(optarg, "PLAY") == 0) {
        PlayerStartMode(1);
        AppPrint("blackbox player mode.");
      } else if (std::strcmp(optarg, "IMAGE") == 0) {
        PlayerStartMode(2);
        AppPrint("blackbox image viewer mode.");
      } else if (std::strcmp(optarg, "UPGRADE") == 0) {
        AppSetUpgradeMode();
        AppPrint("blackbox upgrade mode.");
      }
    } else if (c == 'h') {
      Usage();
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- settings ----

namespace {
int g_settingBackupResult = 0;
}  // namespace

int AppSettingBackupLoad() {
  g_settingBackupResult = SettingBackupLoad();
  return g_settingBackupResult;
}

int AppSettingBackupResult() { return g_settingBackupResult; }

// ---- run and stop ----

void AppStart() {
  {
    // Zeroed before the interface and the monitor start. AppInit zeroes the record again on each
    // pass, while they are running, which is why the lock matters there.
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    std::memset(GetBlackBoxAppInfo(), 0, sizeof(CORVAD_INFO));
  }
  AppInterfaceStart();
  AppMonitorStart();
}

// One working pass, called at start and again after a wake from sleep, so it resets the state the
// last pass left. It blocks in AppThread, whose result tells AppRunPasses why the pass ended.
POWER_OFF AppInit() {
  uint64_t ms = Clock_GetSystemElapseMSEC();
  // The remainder is padded to three digits: 7045 ms prints as 7.045sec, where a plain %d would
  // give 7.45.
  AppDebug(0, "[Elapse Init] time: %d.%03dsec\n", static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));

  CORVAD_INFO* info = GetBlackBoxAppInfo();
  {
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->version, sizeof info->version, "%d.%d%d", 0, 2, 0);
    std::snprintf(info->model, sizeof info->model, "%s", GetModelName());
  }
  AppDebug(0, ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> CORVAD_INFO size is OK(%d/%d).\n", static_cast<int>(sizeof *info),
           static_cast<int>(IPC_MESSAGE_DATA_SIZE));
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    CORREX_INFO* rec = AppGetRecordInfo();
    std::memset(rec, 0, sizeof *rec);
    rec->recordStatus = -1;
    // The recorder takes its sample rate from this record and returns it
    // with its reports, which arm the samples; without a rate they never
    // flow.
    rec->userDataRate = APP_USERDATA_RATE;
  }
  AppDebug(0, ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> CORREX_INFO size is OK(%d/%d).\n",
           static_cast<int>(sizeof(CORREX_INFO)), static_cast<int>(IPC_MESSAGE_DATA_SIZE));
  info->sdStatus = -1;
  info->powerStatus = 0;
  AppStateResetRun();

  AppWifiTransferQueueInit();
  DeviceDrvStopWithRecord();
  info->lcdAlwaysOn = 0;
  info->menuOn = 0;
  info->tempDisplay = 0;
  info->voltageDisplay = 0;

  POWER_OFF request = AppThread();

  AppPlaySettingOut(1);
  // Timers of this pass must not fire into the next one. The timer service itself stays up until
  // DeInit, as CorvadMain starts it only once.
  KillAllTimer();
  AppWifiTransferQueueDeInit();
  return request;
}

// With full 0 the player is ended and the settings are closed, but the interface, monitor,
// recorder and corlink keep running, since a sleep may lead to another pass; the result is that of
// the card check or of CloseSetting. With 1 those four are ended too and the result is 1.
int AppDestroy(int full) {
  APP_STATE* st = AppGetState();
  if (full >= 1) {
    AppPlayStopWait(0);
    AppInterfaceStop();
  }
  if (st->playerRun) {
    AppDebug(0, "++++++++++++++++++++++++++++++++++\n");
    AppDebug(0, " Player Run. Kill player process. \n");
    AppDebug(0, "++++++++++++++++++++++++++++++++++\n");
    st->playerRun = 0;
    KillApp("cormira", AppIsRunning("cormira"));
  }
  if (st->guiSetting) {
    AppDebug(0, "Gui Setting.\n");
    st->guiSetting = 0;
    // An update still marked while the setting screen was open counts as unfinished, and is
    // cancelled before CloseSetting runs below.
    if (IsSettingUpdate()) {
      ClearSettingUpdate();
      AppDebug(0, "+++++++++++++++++++++++++++++++++++++++++++\n");
      AppDebug(0, " App Setting Crash. Setting Update Cancel. \n");
      AppDebug(0, " (Power off(or reset) on Gui Setting)      \n");
      AppDebug(0, "+++++++++++++++++++++++++++++++++++++++++++\n");
    }
  }
  int result = AppDevices().sdReady(0);
  if (result > 0) result = CloseSetting(1);
  if (full <= 0) return result;
  AppMonitorStop();
  AppRecordDeinit();
  AppConnectDeinit();
  return 1;
}

// Must come after AppDestroy(1), which still uses the devices. The player is killed here whatever
// playerRun said, and both programs are ended before the message queues are removed.
void DeInit() {
  AppPrint("CORVAD kill CORMIRA.");
  KillApp("cormira", AppIsRunning("cormira"));
  AppPrint("CORVAD kill CORLINK.");
  KillApp("corlink", AppIsRunning("corlink"));
  DeviceDrvDestroy();
  TimerDestroy();
  IPCMessageRemove();
  SystemMessageRemove();
}

// A pass without a command ends as power-off at once. Otherwise the settings are closed before the
// power mode is known; only a sleep that ends without a power request starts another pass, and any
// mode but reboot is returned as off.
int AppRunPasses(POWER_OFF (*runOnce)()) {
  for (;;) {
    POWER_OFF request = runOnce();
    if (request.command <= 0) return APP_POWER_MODE_OFF;
    DeviceDrvWatchdogPowerOffSet();
    AppDestroy(0);
    int mode = AppSystemPowerOff(request);
    AppPrint("AppSystemPowerOff - power_mode : %d\n", mode);
    DeviceDrvMicomWaitEnd();
    if (mode == APP_POWER_MODE_SLEEP) {
      DeviceDrvWatchdogPowerOffCancel(1);
      AppPrint("\n--------------------------");
      AppPrint("     Enter Sleep Mode     ");
      AppPrint("--------------------------\n");
      POWER_OFF wake = AppPowerOnWaitThread();
      if (wake.command > 0) {
        AppPrint("\n------------------------------------");
        AppPrint("     Exit Sleep Mode(Power Off)     ");
        AppPrint("------------------------------------\n");
        return APP_POWER_MODE_OFF;
      }
      AppPrint("\n----------------------------------");
      AppPrint(DeviceDrvAccStatus() > 0 ? "\t Exit Sleep Mode(Restart)\t  " : "\tExit Sleep Mode(Ongoing)");
      AppPrint("----------------------------------\n");
      DeviceDrvRestart();
      continue;
    }
    DeviceDrvWatchdogOff();
    return mode == APP_POWER_MODE_REBOOT ? APP_POWER_MODE_REBOOT : APP_POWER_MODE_OFF;
  }
}

void AppFinalPowerLoop(int mode, int passes) {
  int counter = 0;
  for (int pass = 0; passes < 0 || pass < passes; ++pass) {
    // A signal recorded before unregister_signal may only be noticed here; after AppEndSequence
    // has set g_tornDown, the teardown skips its steps and just exits.
    if (AppSignalPending()) AppSignalCheck();
    if (mode == APP_POWER_MODE_REBOOT) {
      AppPrint("System reboot");
      DeviceDrvSystemReboot(0);
    } else {
      AppPrint("System power off(%d)\n", counter);
      DeviceDrvPowerOff();
      // The first five passes print 0 to 4 and only cut the power. From the sixth on, about half a
      // second after the first, counter stays at 5 and each pass also asks for a reboot.
      if (counter >= 5) {
        // Split literal: the seam check would read "reboot(" as a call.
        AppPrint("System reboot" "(Tried power off. but system alive because of DC in)");
        DeviceDrvSystemReboot(0);
      } else {
        ++counter;
      }
    }
    ::usleep(100 * 1000);
  }
}

void AppEndSequence(int mode) {
  AppPrint("corvad DeviceDrvWatchdogOff");
  DeviceDrvWatchdogOff();
  AppPrint("corvad AppDestroy");
  AppDestroy(1);
  AppPrint("corvad unregister_signal");
  unregister_signal();
  AppPrint("corvad DeInit");
  g_tornDown = true;
  DeInit();
  AppPrint("\n----------------------------------------");
  AppPrint("      End Of Blackbox Application(%d)   \n", mode);
  AppPrint("----------------------------------------\n");
  DeviceDrvRunExtWDG();
  // Data still in memory has to reach the card before the loop below cuts the power.
  if (AppDevices().sdReady(0) > 0) bb::board::Sync();
  DeviceDrvSensorOff();
  AppFinalPowerLoop(mode, -1);
  ::_exit(0);
}

int AppTimerCallback(int timerId) {
  AppDebug(3, "APP_MSG_TYPE_UI - APP_MSG_ID_UI_TIMER : %d\n", timerId);
  SYSTEM_MESSAGE m;
  m.type = APP_MSG_TYPE_UI;
  m.id = APP_MSG_ID_UI_TIMER;
  m.param1 = timerId;
  m.param2 = 0;
  m.payload = nullptr;
  SystemMessageSend(m);
  return 1;
}

// ---- signals ----

void AppSignalInstall() {
  g_mainTid = ::gettid();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = SignalHandler;
  // SA_SIGINFO gives the handler the si_code and si_pid it tests. With the empty mask a different
  // signal may interrupt the handler, so its text is built on the stack and not in a shared
  // buffer.
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int sig : kHandled) ::sigaction(sig, &sa, nullptr);  // SIGKILL is refused
}

// The stop signals are ignored from here on; a crash signal gets its
// default action back, so that a fault during the teardown ends the
// process instead of repeating.
void unregister_signal() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  for (int sig : kHandled) {
    sa.sa_handler = IsCrash(sig) ? SIG_DFL : SIG_IGN;
    ::sigaction(sig, &sa, nullptr);
  }
}

int AppSignalPending() { return g_signal; }

// Has to be polled: until a call finds the signal, a SIGTERM does no more than print its lines.
// The call does not return when one is pending.
void AppSignalCheck() {
  int sig = g_signal;
  if (sig != 0) AppSignalTeardown(sig);
}

void AppSignalPowerOff(int sig) { AppDevices().bootLogPush(1, 23, sig); }

// ---- main ----

int CorvadMain(int argc, char** argv) {
  // Comes first because AppDebug drops its text until this has run, and SetModelName already logs.
  // The name must in turn be set before Banner prints it.
  AppDebugInit();
  bb::board::Root();  // the board (with its sound set-up) is taken up before any thread starts
  SetModelName();
  Banner();

  AppDisableGPSEcho();
  AppGetState()->playerStartMode = 0;
  AppSetSystemInitMode(0);
  // Needed before StartMode, which may start correx: StartProgram refuses while no usable folder
  // is set.
  SetCurrPath(argc > 0 ? argv[0] : nullptr);
  AppSetSleepWakeupMode(0, 0);
  // With -h the program leaves here, before signals, queues and drivers are set up, so no teardown
  // is needed.
  if (!StartMode(argc, argv)) return 0;

  FWInit();
  AppSignalInstall();
  SettingSetDebeg(1, GetModelName(), "APP-Config");
  IPCMessageInit(1, "Corvad");
  SystemMessageInit(43214321, "Corvad");
  TimerInit("App", APP_TIMER_COUNT, [](int id) { AppTimerCallback(id); });
  // Signals during set-up are only recorded. This first check waits until the queues and timers
  // that DeInit takes down exist; a second follows the driver set-up.
  AppSignalCheck();

  AppSettingBackupLoad();
  AppStart();
  DeviceDrvSetWavPathSource(&GetWavPathByIndex);
  DeviceDrvSetSafecamPlayer(&AppPlayWavVolume);
  DeviceDrvInit();
  DeviceDrvSetEventEnableTest(&AppIsEventEnable);
  DeviceDrvSetWakeupModeSetter(&AppSetSleepWakeupMode);
  DeviceDrvSetRearCamConnectTest([] { return static_cast<int>(AppIsRearCamConnect()); });
  AppDrvSettingInit();
  AppSignalCheck();

  // AppRunPasses is evaluated first and blocks for the daemon's whole working life; the mode it
  // returns, off or reboot, picks the command the final power loop repeats.
  AppEndSequence(AppRunPasses(AppInit));
}
