/*
 * Runs the recorder as a process, from command line to exit. RecordMain parses the arguments,
 * installs the signal handlers, opens the queues and timers, lets RecordInit fill the shared
 * context and start the threads, then sits in RecordMainLoop. The flags in RecordCtx() tie the
 * parts together: clearing mainRun, by signal or exit message, lets the main loop return, and
 * RecordDestroy clears the two thread flags before it joins. The services must be open before
 * RecordInit and are closed after RecordDestroy. Outside wait mode, RecordInit starts a recording
 * itself before the threads exist.
 */
#include "record_main.h"

#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "mem/bb_mem.h"
#include "process/process.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"
#include "record_net.h"
#include "record_options.h"
#include "timer/timer.h"

namespace {

const char* kDashes = "----------------------------------------";
pthread_t g_recordThread;
pthread_t g_ipcThread;
// A pthread_t has no value that means "no thread", so these flags tell RecordDestroy which threads
// there are to join.
bool g_recordThreadMade = false;
bool g_ipcThreadMade = false;

// Program output on stdout, whole lines in the order they are made (the
// log lines go the same way).
void Print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bb::LogLine("", fmt, ap);
  va_end(ap);
}

// Takes whole decimal numbers from 0 to 1000000. "12x" fails because end stops at the x, "abc"
// because end stays at the start, and *out is untouched on failure. The upper limit also makes the
// cast to int lossless.
bool ParseInt(const char* text, int* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > 1000000) return false;
  *out = static_cast<int>(v);
  return true;
}

// Signal handling. The handler writes with write(2) only and formats its
// numbers by hand: nothing in it allocates or locks.
constexpr int kHandled[] = {SIGKILL, SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// write may take only part of the text, so the loop goes on from where it stopped. An interrupted
// call is tried again; another failure drops the rest.
void SafeWrite(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void SafeWriteInt(int v) {
  char buf[16];
  // Digits are filled in from the back. An int needs at most ten digits, a sign and the
  // terminator, which fit in 16 bytes.
  int i = sizeof buf - 1;
  buf[i] = '\0';
  bool neg = v < 0;
  // Negating as unsigned also works for the lowest int, whose positive value an int cannot hold:
  // -2147483648 becomes 2147483648.
  unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && i > 1);
  if (neg) buf[--i] = '-';
  SafeWrite(buf + i);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGSEGV: return "SIGSEGV";
    default: return "unknown";
  }
}

// Termination signals only clear mainRun and leave the shutdown to the main thread. Crash signals
// print the call stack and end the process from here.
void SignalHandler(int sig) {
  // Further signals are ignored first, so a second Ctrl-C cannot start the handler again or kill
  // the process during its shutdown.
  for (int s : kHandled) {
    if (s != SIGKILL) ::signal(s, SIG_IGN);
  }
  SafeWrite("\n\nCorrex Aborted by signal ");
  SafeWrite(SignalName(sig));
  SafeWrite(" (");
  SafeWriteInt(sig);
  SafeWrite(")..\n");
  bool crash = false;
  switch (sig) {
    case SIGINT:
    case SIGKILL:
    case SIGTERM:
      SafeWrite("Correx ");
      SafeWrite(SignalName(sig));
      SafeWrite("..\n\n");
      break;
    case SIGILL:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
      SafeWrite("Correx ");
      SafeWrite(SignalName(sig));
      SafeWrite("..\n");
      API_PrintCallStack();
      crash = true;
      break;
    default:
      SafeWrite("Correx unknown signal(");
      SafeWriteInt(sig);
      SafeWrite(")..\n");
      break;
  }
  SafeWrite("\n");
  if (crash) {
    // Returning from a fault would run the faulting code again: end the
    // process with the signal's own action instead.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    // The signal is blocked while its own handler runs, so the raised one stays pending and takes
    // effect on this return.
    return;
  }
  RecordCtx().mainRun = false;
}

void InstallSignals() {
  struct sigaction sa;
  // The flags stay zero, without SA_RESTART, so a system call interrupted by a handler can fail
  // with EINTR instead of carrying on.
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SignalHandler;
  sigemptyset(&sa.sa_mask);
  for (int s : kHandled) {
    if (s == SIGKILL) continue;  // cannot be caught
    ::sigaction(s, &sa, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

void IgnoreSignals() {
  for (int s : kHandled) {
    if (s != SIGKILL) ::signal(s, SIG_IGN);
  }
}

bool StartThread(pthread_t* t, const char* name, void* (*entry)(void*)) {
  int rc = pthread_create(t, nullptr, entry, nullptr);
  if (rc != 0) {
    // pthread_create returns its error and leaves errno alone; the callers log errno, so it is
    // copied there.
    errno = rc;
    return false;
  }
  pthread_setname_np(*t, name);
  return true;
}

// Resolution class of a capture size, -1 for none.
int ResolutionClass(int width, int height) {
  // The row number is the result: 1280x720 gives 1 and 2304x1296 gives 5. Both sides must match
  // exactly.
  static const int sizes[6][2] = {{1920, 1080}, {1280, 720}, {720, 480}, {2560, 1440}, {3840, 2160}, {2304, 1296}};
  for (int c = 0; c < 6; ++c) {
    if (sizes[c][0] == width && sizes[c][1] == height) return c;
  }
  return -1;
}

// Does for a stand-alone run what corvad's commands do in wait mode: fills the info from the
// arguments, opens the encoder and starts. *result changes only when the live view meets a card
// error; after a positive encoder result it stays 0 and RecordInit goes on to start its threads.
void StandaloneRecord(int* result) {
  RecordContext& ctx = RecordCtx();
  {
    // The lock covers only the filling of the info and is released before the encoder calls.
    auto lock = RecordContextLock();
    CORREX_INFO& i = ctx.info;
    i.rearConnect[0] = ctx.argChannels[1] ? 1 : 0;
    i.rearConnect[1] = ctx.argChannels[2] ? 1 : 0;
    i.recordMode = ctx.argRecordMode >= 2 ? 2 : ctx.argRecordMode;
    i.timelapse.timelapsePark = static_cast<uint8_t>(ctx.argTimelapse ? 1 : 0);
    for (int ch = 0; ch < 4; ++ch) {
      int w = 0, h = 0;
      RECORD_VVR_GetResolution(ch, &w, &h);
      // A channel without a size keeps the values RecordInit put there.
      if (w == 0 || h == 0) continue;
      i.resolution.captureWidth[ch] = w;
      i.resolution.captureHeight[ch] = h;
      // Driving and parking both encode at the capture size here, so nothing is scaled.
      i.resolution.driveEncWidth[ch] = w;
      i.resolution.driveEncHeight[ch] = h;
      i.resolution.parkEncWidth[ch] = w;
      i.resolution.parkEncHeight[ch] = h;
    }
    // The count of connected rear cameras, as corvad keeps it.
    i.rearTotal = 0;
    // rearIndex counts from 1 over the connected cameras: with both connected it is 1 and 2, with
    // only the second it is 1 for that one. Capture channel 0 is the front, hence r + 1 for the
    // sizes.
    for (int r = 0; r < 2; ++r) {
      if (!i.rearConnect[r]) continue;
      ++i.rearTotal;
      i.rearIndex[r] = i.rearTotal;
      i.rearResolution[r] = ResolutionClass(i.resolution.captureWidth[r + 1], i.resolution.captureHeight[r + 1]);
    }
  }
  if (RecordLog().Level() > 2) RecordPrintInfo();
  const int mode = RecordInfoSnapshot().recordMode;
  int fileCount = 0;
  if (mode == 2) {
    int ret = RecordEncoderInit(0, &fileCount);
    if (ret > 0) {
      // A positive result is only logged: the live view still starts, while a negative one ends
      // the start.
      RECORD_LOG(0, "Live Start Encoder Error. SD need format. ret(%d)\n", ret);
    } else if (ret < 0) {
      RECORD_LOG(0, "Live Start Encoder Error. SD Error. ret(%d)\n", ret);
      *result = -1;
      return;
    }
    RecordLiveOn();
    RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_LIVE_STARTED);
    return;
  }
  int ret = RecordEncoderInit(mode, &fileCount);
  if (ret > 0) {
    // The error number travels inside the message id: a result of 2 sends the base id plus 2.
    RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_SIGNAL_ERROR + ret);
    return;
  }
  RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ENCODING_FILECOUNT, fileCount);
  RecordStart(mode);
  int rate;
  bool enabled;
  {
    auto lock = RecordContextLock();
    rate = ctx.info.userDataRate;
    enabled = ctx.info.userDataEnable != 0;
    // A rate below 1 switches user data off, which also keeps the division below from meeting
    // zero.
    if (!(enabled && rate >= 1)) ctx.info.userDataEnable = 0;
  }
  // The period in whole milliseconds: a rate of 15 gives 66. Above 1000 the division gives 0, so
  // the period is held at 1.
  if (enabled && rate >= 1) StartTimer(RECORD_TIMER_USERDATA, 1000 / rate > 0 ? 1000 / rate : 1);
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_STARTED);
}

}  // namespace

RecordParse RecordParseOptions(int argc, char** argv, RecordOptions* out) {
  *out = RecordOptions();
  // Wait mode depends on the argument count alone: even "-f 0" makes the run stand-alone.
  out->waitMode = argc <= 1;
  optind = 0;  // full reset: the parser may run more than once
  // Silences getopt's own error text; RecordMain prints the usage instead.
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "hr:c:t:f:")) != -1) {
    int v = 0;
    switch (c) {
      case 'h':
        return RECORD_PARSE_HELP;
      case 'r':
        if (!ParseInt(optarg, &v)) return RECORD_PARSE_USAGE_ERROR;
        Print("record mode - %d\n", v);
        out->recordMode = v >= 2 ? 2 : v;
        break;
      case 'c':
        if (!ParseInt(optarg, &v) || v < 1 || v > 3) {
          Print("record ch - %s: use 1 (front), 2 (front and rear) or 3 (front and both rears)\n",
                optarg ? optarg : "");
          return RECORD_PARSE_USAGE_ERROR;
        }
        Print("record ch - %d\n", v);
        // The value is the number of cameras counted from the front, so 2 gives {1, 1, 0}.
        out->channels[0] = 1;
        out->channels[1] = v >= 2 ? 1 : 0;
        out->channels[2] = v >= 3 ? 1 : 0;
        break;
      case 't':
        if (!ParseInt(optarg, &v)) return RECORD_PARSE_USAGE_ERROR;
        Print("record timelapse - %d\n", v);
        out->timelapse = v ? 1 : 0;
        break;
      case 'f':
        if (!ParseInt(optarg, &v)) return RECORD_PARSE_USAGE_ERROR;
        out->factory = v ? 1 : 0;
        break;
      default:
        return RECORD_PARSE_USAGE_ERROR;
    }
  }
  // Words that belong to no option are left over after the loop and refused.
  if (optind < argc) return RECORD_PARSE_USAGE_ERROR;
  return RECORD_PARSE_RUN;
}

void RecordPrintUsage() {
  Print("%s\n", kDashes);
  Print("Usage: ./correx [OPTION]\n");
  Print("%s\n", kDashes);
  Print("-h       : help\n");
  Print("-r [0~2] : 0-drive,1-park,2-live\n");
  Print("-c [0,1] : 0-front,1-front+rear,2-front+rear+rear\n");
  Print("-t [0,1] : 0-motion,1-timelapse\n");
  Print("-f [0,1] : 0-factory off,1-factory on\n");
}

void RecordPrintBanner() {
  Print("%s\n", kDashes);
  Print(" Blackbox Recorder Info\n");
  Print("%s\n", kDashes);
  Print(" Build   - %s, %s\n", __DATE__, __TIME__);
  Print(" Version - %d.%d%d\n", kRecordVersion[0], kRecordVersion[1], kRecordVersion[2]);
  Print("%s\n", kDashes);
}

// The three init calls report success as 1, while this function reports it as 0. The timer set
// starts with no timer running.
int RecordServicesOpen() {
  if (IPCMessageInit(0, "Correx") != 1) return -1;
  if (SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "Correx") != 1) return -1;
  if (TimerInit("Record", RECORD_TIMER_COUNT, RecordTimerCallback) != 1) return -1;
  KillAllTimer();
  return 0;
}

void RecordServicesClose() {
  TimerDestroy();
  SystemMessageRemove();
}

// A non-zero return leaves what was already started in place; RecordMain calls RecordDestroy in
// that case too.
int RecordInit(int waitMode, int recordMode, const int channels[3], int timelapse, int factory) {
  RecordContext& ctx = RecordCtx();
  RECORD_LOG(1, "BBInfo %s, %s, %01d.%01d%01d\n", kRecordMaker, kRecordModel, kRecordProgramVersion[0],
             kRecordProgramVersion[1], kRecordProgramVersion[2]);
  RECORD_VVR_DebugInit();
  RecordStartOptionCheck();
  KillTimer(RECORD_TIMER_USERDATA);
  KillTimer(RECORD_TIMER_RUN_NOTICE);
  RECORD_LOG(1, "RecordInit. recordWaitMode:%d,recordMode:%d,timelapse:%d,factory:%d sizeof:%d\n", waitMode,
             recordMode, timelapse, factory, static_cast<int>(sizeof(CORREX_INFO)));
  for (int r = 1; r <= 2; ++r) RECORD_LOG(1, "RecordInit. rear[%d]:%d\n", r, channels[r]);
  {
    auto lock = RecordContextLock();
    ctx.waitMode = waitMode != 0;
    ctx.argRecordMode = recordMode;
    for (int c = 0; c < 3; ++c) ctx.argChannels[c] = channels[c];
    ctx.argTimelapse = timelapse;
    ctx.argFactory = factory;
    ctx.startMs = 0;
    ctx.startWall = 0;
    // Everything is zeroed before the version text and the defaults go in, so a repeated init
    // keeps nothing of an earlier run.
    std::memset(&ctx.info, 0, sizeof ctx.info);
    std::memset(&ctx.inbox, 0, sizeof ctx.inbox);
    std::memset(&ctx.userData, 0, sizeof ctx.userData);
    RecordSetVersionText(&ctx.info);
    RecordFillStandaloneDefaults(&ctx.info, channels[0] && channels[1] && channels[2], factory != 0);
  }
  StartTimer(RECORD_TIMER_ALIVE, RECORD_ALIVE_PERIOD_MS);
  {
    struct tm now;
    time_t t = static_cast<time_t>(bb::board::WallClockUs() / 1000000);
    localtime_r(&t, &now);
    // The clock is read and converted before the lock is taken, so only the copy happens under it.
    auto lock = RecordContextLock();
    ctx.info.rtcTm = WireTmFromTm(now);
  }
  if (!waitMode) {
    int result = 0;
    StandaloneRecord(&result);
    if (result != 0) return result;
  }
  // Raised before the thread exists, because loops such as the test script's leave as soon as they
  // find it false.
  ctx.recordThreadRun = true;
  if (!StartThread(&g_recordThread, "RecordThread", RecordThread)) {
    RECORD_LOG(-1, "RecordThread - create error:%d(%s)\n", errno, std::strerror(errno));
    ctx.recordThreadRun = false;
  } else {
    g_recordThreadMade = true;
  }
  ctx.ipcThreadRun = true;
  if (!StartThread(&g_ipcThread, "IPCRecord", IPCRecordInterfaceThread)) {
    RECORD_LOG(-1, "IPCRecordInterfaceThread - create error:%d(%s)\n", errno, std::strerror(errno));
    ctx.ipcThreadRun = false;
    return 1;
  }
  g_ipcThreadMade = true;
  // The phone app's server runs from the start (a later start by a recording
  // start changes nothing).
  KSR_HTTP_CONFIG http = RECORD_NET_DefaultConfig();
  RECORD_NET_HttpStart(&http);
  return 0;
}

// Can follow a failed or partial RecordInit, since only threads marked as made are joined, and the
// mark is cleared so none is joined twice.
void RecordDestroy() {
  RecordContext& ctx = RecordCtx();
  KillTimer(RECORD_TIMER_USERDATA);
  KillTimer(RECORD_TIMER_ALIVE);
  // The threads end first, so the encoder is stopped by one thread only.
  ctx.recordThreadRun = false;
  ctx.ipcThreadRun = false;
  // The test thread starts and stops recordings, so it has to be gone before the encoder is
  // closed.
  RecordTestScriptStop();
  if (g_recordThreadMade) {
    pthread_join(g_recordThread, nullptr);
    g_recordThreadMade = false;
  }
  RECORD_LOG(1, "RecordDestroy\n");
  if (g_ipcThreadMade) {
    pthread_join(g_ipcThread, nullptr);
    g_ipcThreadMade = false;
  }
  RECORD_LOG(1, "IPC Record Destroy\n");
  RECORD_NET_HttpStop();
  RecordEncoderDeinit();
  RECORD_VVR_DebugDeinit();
}

// The command goes out after RecordDestroy, so its receiver hears of it once recording has ended.
// A command of 0 or below sends nothing.
void DeInit(int command, int param) {
  RecordDestroy();
  TimerDestroy();
  if (command >= 1) RecordAppIPCParamCommand(static_cast<uint32_t>(command), param);
  SystemMessageRemove();
}

void RecordMainLoop() {
  RecordContext& ctx = RecordCtx();
  while (ctx.mainRun) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, RECORD_MSG_TYPE_SYSTEM) != 1) {
      // The pause keeps a failing queue from turning this into a busy loop.
      usleep(10 * 1000);
      continue;
    }
    // Freed before the id is looked at, so ignored messages do not leak their payload.
    bbMemFree(m.payload);
    if (m.id != RECORD_MSG_ID_SYSTEM_EXIT) continue;
    RECORD_LOG(-1, "record control msg : RECORD_MSG_ID_SYSTEM_EXIT(%d)\n", m.param1);
    // A positive param1 is itself the id of the message sent on to corvad; 0 or below ends the
    // loop directly.
    if (m.param1 > 0) {
      // corvad takes it from here and ends the process: idle until its
      // signal, then the same orderly end as any other.
      RecordAppIPCParamCommand(static_cast<uint32_t>(m.param1), 0);
      while (ctx.mainRun) usleep(100 * 1000);
      break;
    }
    ctx.mainRun = false;
  }
}

// Returns 2 for a bad command line and 1 when the services cannot be opened. Help and usage errors
// leave before signals or services are touched.
int RecordMain(int argc, char** argv) {
  RecordPrintBanner();
  RecordOptions opt;
  RecordParse parse = RecordParseOptions(argc, argv, &opt);
  if (parse == RECORD_PARSE_HELP) {
    RecordPrintUsage();
    return 0;
  }
  if (parse == RECORD_PARSE_USAGE_ERROR) {
    RecordPrintUsage();
    return 2;
  }
  if (opt.waitMode) Print("record wait mode.\n");
  RecordContext& ctx = RecordCtx();
  // Must come before the handlers are installed: set later, it could overwrite the false of an
  // early signal and that signal would be lost.
  ctx.mainRun = true;
  InstallSignals();
  if (RecordServicesOpen() != 0) {
    Print("correx: cannot open the message queues or the timers\n");
    return 1;
  }
  if (RecordInit(opt.waitMode, opt.recordMode, opt.channels, opt.timelapse, opt.factory) == 0) {
    RecordMainLoop();
    // Tells the IPC thread to end, so that RecordDestroy does not wait on a thread still blocked
    // in its receive.
    RecordIPCCommand(IPC_QUEUE_CORREX, static_cast<uint32_t>(RECORD_MSG_ID_EXIT));
  }
  RecordDestroy();
  RecordServicesClose();
  Print("%s\n            record stoppped             \n%s\n", kDashes, kDashes);
  // From here on a late signal can no longer run the handler.
  IgnoreSignals();
  return 0;
}
