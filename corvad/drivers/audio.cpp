/*
 * Plays voice prompts one at a time by running an external aplay process. A request goes into
 * m_queue and Wake rouses the thread, which claims m_status, pops one prompt, sets the speaker,
 * starts the player, waits for its exit and goes back to idle. DirectPlay and DirectPlay2 claim
 * the same status, which keeps the thread out while they run. The player's pid is shared with Stop
 * under m_playerLock, and the Wait functions poll the queue count, the status and the finished
 * number.
 */
#include "drivers/audio.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/speaker.h"
#include "timer/timer.h"

namespace {

// Atomic because it may be set while a player thread reads it. While it is null no prompt has a
// path, so the thread skips what it pops.
std::atomic<WavPathSource> g_wavPath{nullptr};

constexpr int kLastPrompt = 190;

// The power-off prompts, played in the form of a shell's "aplay -t wav".
bool PowerOffPrompt(int id) { return id == 1 || id == 49; }

}  // namespace

void DeviceDrvSetWavPathSource(WavPathSource source) { g_wavPath = source; }

// The base is built before m_queue, so the queue can already log through *this in its constructor.
CAudio::CAudio(int id, std::shared_ptr<CSpeaker> speaker, const char* name)
    : CThreadDriver(id, name, "BB_DEBUG_AUDIO"), m_speaker(std::move(speaker)), m_queue(*this) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

CAudio::~CAudio() { Destroying(); }

void CAudio::Init() {
  m_speakerOn = 0;
  SpeakerControl(1);
  m_period = 2;
  // Started last, so the thread finds the mode and the period already set.
  StartThread();
}

int CAudio::QueuePush(WAV_FILE request) {
  // The prompt goes in before the wake-up; the other way round the thread could look, find nothing
  // and sleep on. The count returned may be out of date by then, as the thread can pop at once.
  int n = m_queue.Push(request);
  Wake();
  return n;
}

int CAudio::QueueHighPriorityPush(WAV_FILE request) {
  int n = m_queue.HighPriorityPush(request);
  Wake();
  return n;
}

void CAudio::Wake() {
  // Holding m_mutex keeps the notification from falling between the waiter's check of its
  // condition and its sleep, where it would be lost.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cond.notify_all();
}

void CAudio::Idle() {
  m_status = kIdle;
  Wake();
}

int CAudio::WaitForPrompt() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A queued prompt alone is not enough: during a direct play the status is not idle, and the
  // thread sleeps until Idle wakes it. The condition takes the queue's mutex while m_mutex is
  // held, so code holding the queue's mutex must not take m_mutex.
  m_cond.wait(lock, [this] { return m_run.load() == 0 || (m_status.load() == kIdle && m_queue.Count() > 0); });
  return m_run.load() != 0 ? 1 : 0;
}

const char* CAudio::PathOf(int id, bool* exists) {
  // Loaded once, so the null test and the call use the same pointer even if the source is replaced
  // meanwhile.
  WavPathSource source = g_wavPath.load();
  const char* path = source != nullptr ? source(id) : nullptr;
  *exists = path != nullptr && ::access(bb::board::Path(path).c_str(), F_OK) == 0;
  return path;
}

pid_t CAudio::StartPlayer(const std::vector<std::string>& argv) {
  // Starting the process and recording its pid happen under one lock, so a Stop cannot fall
  // between them and miss the new player. When the start fails the status stays kStarting until
  // the caller returns it to idle.
  std::lock_guard<std::mutex> lock(m_playerLock);
  pid_t pid = bb::board::Spawn(argv);
  if (pid > 0) {
    m_playerPid = pid;
    m_status = kPlaying;
  }
  return pid;
}

void CAudio::WaitPlayer(pid_t pid) {
  // Waited for without reaping first, so the pid stays this player's until
  // a Stop can no longer signal it.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(m_playerLock);
    m_playerPid = -1;
  }
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool CAudio::RunPlayer(const std::vector<std::string>& argv) {
  pid_t pid = StartPlayer(argv);
  if (pid <= 0) return false;
  WaitPlayer(pid);
  return true;
}

void CAudio::Thread() {
  while (m_run.load() != 0 && WaitForPrompt() != 0) {
    DrvDebug(4, "run Audio Thread\n");
    int idle = kIdle;
    if (!m_status.compare_exchange_strong(idle, kStarting)) continue;  // a direct play has the player
    WAV_FILE prompt;
    uint64_t number = 0;
    // The status was claimed before the pop, so a waiter never sees an empty queue and an idle
    // player while a prompt is being handed over. If the queue was cleared since the wait, Pop
    // gives id -1 and number 0, and the check below skips it.
    m_queue.Pop(&prompt, &number);
    if (prompt.id1 < 0 || prompt.volume <= 0) {
      Finished(number);
      continue;
    }
    bool exists = false;
    const char* path = PathOf(prompt.id1, &exists);
    if (!exists) {
      DrvDebug(-1, "File is not exist. ID:%d, volume:%d, path:%s\n", prompt.id1, prompt.volume,
               path != nullptr ? path : "");
      Finished(number);
      continue;
    }
    m_playId = prompt.id1;
    int muted = m_speaker ? m_speaker->SetTempVolume(prompt.volume) : 0;
    if (m_mode.load() > 0) m_speakerOn = 1;
    if (PowerOffPrompt(prompt.id1)) {
      RunPlayer({"aplay", "-t", "wav", path});
    } else {
      pid_t pid = StartPlayer({"/usr/bin/aplay", "-twav", path});
      if (pid <= 0) {
        // Saved first, because the logging call may change errno.
        int err = errno;
        DrvDebug(-1, "fork error. pid:%d, error:%d(%s)\n", static_cast<int>(pid), err, std::strerror(err));
      } else {
        DrvDebug(1, "Play : aplay -v -t wav %s\n", path);
        WaitPlayer(pid);
        DrvDebug(1, "Stop - id:%d, volume:%d\n", prompt.id1, prompt.volume);
      }
    }
    m_playId = -1;
    if (m_mode.load() > 0) m_speakerOn = 0;
    if (muted > 0 && m_speaker) m_speaker->TempMute();
    // Comes last, so whoever sees the prompt finished also finds the play id, the speaker flag and
    // the volume already put back.
    Finished(number);
  }
  DrvDebug(2, "end Thread\n");
}

void CAudio::Finished(uint64_t number) {
  // Number 0, from a pop that found nothing, must not lower the mark. Only the player's thread
  // gets here, so a separate load and store are enough.
  if (number > m_finished.load()) m_finished = number;
  Idle();
}

void CAudio::DirectPlay(WAV_FILE request) {
  int idle = kIdle;
  // Returns without playing when a prompt is starting or playing. Otherwise the caller blocks
  // until the player exits; id2 and id3 are ignored, and m_finished stays as it is because the
  // prompt never had a queue number.
  if (!m_status.compare_exchange_strong(idle, kStarting)) return;
  DrvDebug(0, "DirectPlay ID:%d\n", request.id1);
  const bool valid = request.id1 >= 0 && request.volume > 0;
  bool exists = false;
  const char* path = valid ? PathOf(request.id1, &exists) : nullptr;
  if (!valid) {
    DrvDebug(-1, "Invalid Audio ID:%d\n", request.id1);
  } else if (!exists) {
    DrvDebug(-1, "File is not exist. ID:%d, volume:%d, path:%s\n", request.id1, request.volume,
             path != nullptr ? path : "");
  } else {
    m_playId = request.id1;
    int muted = m_speaker ? m_speaker->SetTempVolume(request.volume) : 0;
    if (m_mode.load() > 0) m_speakerOn = 1;
    RunPlayer({"aplay", "-t", "wav", path});
    m_playId = -1;
    if (m_mode.load() > 0) m_speakerOn = 0;
    if (muted > 0 && m_speaker) m_speaker->TempMute();
  }
  Idle();
  DrvDebug(0, "DirectPlay End\n");
}

void CAudio::DirectPlay2(int id) {
  if (id != 1) return;
  int idle = kIdle;
  if (!m_status.compare_exchange_strong(idle, kStarting)) return;
  bool exists = false;
  const char* path = PathOf(1, &exists);
  DrvDebug(0, "DirectPlay2 ID: %d, %s\n", 1, path != nullptr ? path : "");
  m_playId = 1;
  if (m_mode.load() > 0) m_speakerOn = 1;
  if (path != nullptr) RunPlayer({"aplay", "-t", "wav", path});
  m_playId = -1;
  if (m_mode.load() > 0) m_speakerOn = 0;
  Idle();
  DrvDebug(0, "DirectPlay2 End\n");
}

int CAudio::Stop() {
  // Cleared before the signal, otherwise the thread would go on to the next queued prompt as soon
  // as the player ended.
  Clear();
  {
    // The player this driver started, by its pid: it is still unreaped, so
    // the pid cannot name another process.
    std::lock_guard<std::mutex> lock(m_playerLock);
    // The test matters: kill with pid -1 would signal every process this one may signal.
    if (m_playerPid > 0) ::kill(m_playerPid, SIGTERM);
  }
  DrvDebug(0, "Play Stopped\n");
  return 1;
}

bool CAudio::Done(Cond cond, int (*dcLevel)(), uint64_t ticket) {
  switch (cond) {
    case Cond::kPlaying: return m_status.load() == kPlaying;
    case Cond::kHeadPlayed:
      // With prompt 4 playing, m_finished is 3 and a prompt pushed at the head gets ticket 5, so
      // the wait lasts until 5 is done. The second test ends it when that prompt was deleted and
      // never taken.
      if (m_finished.load() >= ticket) return true;
      return m_queue.Count() == 0 && m_status.load() == kIdle;
    case Cond::kPlayedOutOrNoDc:
      if (dcLevel == nullptr || dcLevel() < 1) return true;
      [[fallthrough]];
    case Cond::kPlayedOut: return m_queue.Count() == 0 && m_status.load() == kIdle;
  }
  return true;
}

int CAudio::Wait(int pollMs, int limitMs, Cond cond, int (*dcLevel)(), uint64_t ticket) {
  const bool play = cond == Cond::kPlaying;
  uint64_t start = Clock_GetSystemElapseMSEC();
  DrvDebug(0, play ? "Wait Play. Top:%d, Status:%d\n" : "Wait Stop. Top:%d, Status:%d\n", m_queue.Count(),
           m_status.load());
  int result = 0;
  for (;;) {
    // Tested before the first sleep, so a condition that already holds costs no delay. The limit
    // is checked after each sleep: 10 ms polls with a 200 ms limit give about 20 rounds.
    if (Done(cond, dcLevel, ticket)) {
      result = 1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    DrvDebug(4, "run Audio Wait\n");
    if (Clock_GetSystemElapseMSEC() - start >= static_cast<uint64_t>(limitMs)) {
      DrvDebug(-1, play ? "Wait Play...time out.\n" : "Wait Stop...time out.\n");
      break;
    }
  }
  DrvDebug(0, play ? "Wait Play. Play Started(%d)\n" : "Wait End. Play Stopped(%d)\n", result);
  return result;
}

int CAudio::WaitEnd() { return Wait(100, 30000, Cond::kPlayedOut, nullptr); }
int CAudio::WaitPowerOffEnd() { return Wait(10, 30000, Cond::kPlayedOut, nullptr); }
int CAudio::WaitEndWithBatteryCheck(int (*dcLevel)()) { return Wait(100, 30000, Cond::kPlayedOutOrNoDc, dcLevel); }
int CAudio::WaitPlay() { return Wait(10, 200, Cond::kPlaying, nullptr); }
// The ticket is read once at the call, so a later push at the head does not move the target.
int CAudio::WaitHeadEnd() { return Wait(100, 30000, Cond::kHeadPlayed, nullptr, m_queue.HeadTicket()); }

int CAudio::AutoMute(int on) {
  m_autoMute = on;
  return on;
}

void CAudio::SpeakerControl(int mode) {
  m_mode = mode;
  if (mode == 0) {
    m_speakerOn = 1;
  } else if (m_queue.Count() == 0 && m_status.load() == kIdle && m_speakerOn.load() == 1 && mode > 0) {
    m_speakerOn = 0;
  }
}

void CAudio::SpeakerEnable() {
  if (m_mode.load() > 0) m_speakerOn = 1;
}

void CAudio::SpeakerDisable() {
  if (m_mode.load() > 0) m_speakerOn = 0;
}

int CAudio::ResourceTest(int volume) {
  for (int id = 0; id <= kLastPrompt; ++id) {
    Play({id, -1, -1, volume});
    // Waits for the whole queue to drain. An id without a file is skipped by the thread, so it
    // does not hold up the test.
    WaitEnd();
  }
  return 1;
}

std::shared_ptr<CDriverBase> CreateAudioDriver() {
  // The player keeps the speaker registered at this moment, so the speaker driver must be there
  // first for prompts to set their volume.
  auto d = std::make_shared<CAudio>(0, speakerDrv.Get(), "Audio Driver");
  d->Enable();
  audioDrv.Set(d);
  return d;
}
