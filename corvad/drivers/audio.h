// The voice-prompt player. Callers queue requests of up to three prompts
// with a volume; the player's thread, woken by each request, plays them one
// after the other by running the board's WAV player on the prompt file
// ("/usr/bin/aplay -twav PATH", without a shell, waited for), with the
// speaker raised to the request's volume for the length of the prompt. It
// also offers a direct play on the caller's thread, waits, a stop that
// clears the queue and ends the player it started, and deletions of queued
// prompts.
//
// Only one player runs at a time: the status leaves idle by one atomic
// compare-and-set, taken either by the thread or by a direct play.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/audio_queue.h"
#include "drivers/driver_base.h"

class CSpeaker;

// The file of a prompt id in the current language, or null (the
// application's prompt catalogue; DeviceDrvSetWavPathSource sets it).
using WavPathSource = const char* (*)(int id);
void DeviceDrvSetWavPathSource(WavPathSource source);

class CAudio : public CThreadDriver {
 public:
  // Status values.
  static constexpr int kIdle = 0;
  static constexpr int kPlaying = 1;
  static constexpr int kStarting = 2;  // a prompt was taken, its player is being started

  // The speaker is shared with the registry, so a prompt that plays after
  // the speaker driver left the registry (a firmware upgrade keeps the
  // player alone) still sets a live speaker.
  CAudio(int id, std::shared_ptr<CSpeaker> speaker, const char* name);
  ~CAudio() override;

  void Init() override;

  // The queue (each returns the count after it).
  int Play(WAV_FILE request) { return QueuePush(request); }
  int QueuePush(WAV_FILE request);
  int HighPriorityPlay(WAV_FILE request) { return QueueHighPriorityPush(request); }
  int QueueHighPriorityPush(WAV_FILE request);
  int QueuePop(WAV_FILE* out) { return m_queue.Pop(out); }
  int Delete(WAV_FILE request) { return m_queue.Delete(request); }
  int DeleteAll(WAV_FILE request) { return m_queue.DeleteAll(request); }
  int DeleteRange(WAV_FILE first, WAV_FILE last) { return m_queue.DeleteRange(first, last); }
  int Clear() { return m_queue.Clear(); }
  int Empty() { return m_queue.Count(); }
  bool Busy() { return m_queue.Count() > 0; }
  int Print() { return m_queue.Print(); }
  std::vector<WAV_FILE> Queued() { return m_queue.Snapshot(); }

  // Plays request.id1 at once on the caller's thread; nothing while a
  // prompt plays.
  void DirectPlay(WAV_FILE request);
  // Plays prompt 1 at once without touching the volume; only id 1.
  void DirectPlay2(int id);
  // Clears the queue and ends the running player. Returns 1.
  int Stop();

  // 1 once the queue is empty and nothing plays, 0 after 30 s (polled every
  // 100 ms; WaitPowerOffEnd every 10 ms), on the program's clock.
  int WaitEnd();
  int WaitPowerOffEnd();
  // The same, but also 1 as soon as dcLevel() is below 1 (the external
  // supply is gone); a null dcLevel ends it at once.
  int WaitEndWithBatteryCheck(int (*dcLevel)());
  // 1 once a prompt plays, 0 after 200 ms (polled every 10 ms).
  int WaitPlay();
  // 1 once the prompt last queued at the head has played (or the queue is
  // empty and nothing plays), 0 after 30 s: a prompt playing now and that
  // one, not the prompts queued behind it.
  int WaitHeadEnd();

  int PlayStatus() const { return m_status.load(); }
  int GetPlayID() const { return m_playId.load(); }
  int AutoMute(int on);
  void SpeakerControl(int mode);
  void SpeakerEnable();
  void SpeakerDisable();
  int SpeakerOn() const { return m_speakerOn.load(); }
  // Plays every prompt 0 to 190 in turn, waiting for each.
  int ResourceTest(int volume);
  void CodecRegDump() {}
  void CodecRegBeep() {}

 protected:
  void Thread() override;

 private:
  enum class Cond { kPlayedOut, kPlayedOutOrNoDc, kPlaying, kHeadPlayed };
  bool Done(Cond cond, int (*dcLevel)(), uint64_t ticket);
  int Wait(int pollMs, int limitMs, Cond cond, int (*dcLevel)(), uint64_t ticket = 0);
  // The thread is done with prompt number (its play, or its skip).
  void Finished(uint64_t number);
  // Waits until a prompt is queued while the player is idle (1), or until
  // the driver is stopped (0).
  int WaitForPrompt();
  void Wake();
  // Back to idle; the thread is woken for what was queued meanwhile.
  void Idle();
  // The device path of prompt id (null when it has none); *exists tells
  // whether its file is there.
  const char* PathOf(int id, bool* exists);
  // Starts the player (status playing) and returns its pid, or -1.
  pid_t StartPlayer(const std::vector<std::string>& argv);
  void WaitPlayer(pid_t pid);
  // Starts the player and waits for it; false when it could not start.
  bool RunPlayer(const std::vector<std::string>& argv);

  std::shared_ptr<CSpeaker> m_speaker;
  CAudioQueue m_queue;
  std::atomic<int> m_status{kIdle};
  std::atomic<int> m_playId{-1};
  std::atomic<int> m_autoMute{0};
  std::atomic<int> m_mode{1};
  std::atomic<int> m_speakerOn{0};
  std::atomic<uint64_t> m_finished{0};  // the number of the last prompt the thread was done with
  std::mutex m_playerLock;  // the running player's pid against a Stop
  pid_t m_playerPid = -1;
};
