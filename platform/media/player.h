// The player behind the VRKPLAYER_ calls (vrkplayer.h): the media, the
// clock, the channel threads and the event thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/display_writer.h"
#include "media/vrkplayer.h"
#include "media/vrkplayer_testing.h"

namespace bb::media {

class Player {
 public:
  Player(VRKPLAYER_HANDLE self, VRKPLAYER_CALLBACK callback, void* user);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int SetMedia(VRKPLAYER_MEDIA_PARAM* param);
  int GetMediaInfo(int index, VRKPLAYER_MEDIA_INFO* info);
  int SetDisplay(int channel, const VRKPLAYER_DISPLAY_PARAM& param, bool primary);
  int Play();
  int Stop();
  int Pause();
  int Resume();
  int Reset();
  int Seek(int64_t ms);
  int Jump(int64_t deltaMs);
  int GetDuration(int64_t* ms);
  int GetPlayPos(int64_t* ms);
  int Zoom(const VRKPLAYER_ZOOM_RECT& rect);
  int Capture(const std::string& path, int quality);
  int SetFreeRun(bool on);
  int GetStats(VRKPLAYER_TEST_STATS* stats);

 private:
  enum class State { kNoMedia, kStopped, kPlaying, kPaused };
  using Clock = std::chrono::steady_clock;

  // What SetMedia found in one file.
  struct FileInfo {
    std::string path;
    int videoTracks = 0;
    int width[VRKPLAYER_MAX_TRACK] = {};
    int height[VRKPLAYER_MAX_TRACK] = {};
    int64_t durationMs[VRKPLAYER_MAX_TRACK] = {};
    int64_t longestMs = 0;
    int64_t audioMs = -1;
  };
  // One channel of the play: the file and track it shows.
  struct ChannelSpec {
    std::string path;
    int track = 0;
  };
  struct Channel;
  struct Event {
    int track;
    int event;
    int64_t value;
  };

  int64_t PositionLocked(Clock::time_point now) const;
  void SeekLocked(int64_t ms);
  void StopLocked(std::unique_lock<std::mutex>* lock);
  void PostLocked(int track, int event, int64_t value);
  void EventLoop();
  void ChannelLoop(Channel* ch);
  // Waits until the picture at ptsMs is due. False when the channel must
  // leave it (a seek, a stop, the end).
  bool WaitDueLocked(std::unique_lock<std::mutex>* lock, Channel* ch, int64_t ptsMs);
  void ApplyWindowsLocked();

  VRKPLAYER_HANDLE self_;
  VRKPLAYER_CALLBACK callback_;
  void* user_;
  DisplayWriter display_;

  std::mutex mu_;
  std::condition_variable cv_;       // channels: clock, seeks, stops
  std::condition_variable eventCv_;  // the event thread
  State state_ = State::kNoMedia;
  bool picture_ = false;
  std::vector<FileInfo> files_;
  std::vector<ChannelSpec> specs_;
  int64_t durationMs_ = 0;
  // The clock: the position at the anchor, counting from the anchor while
  // playing.
  int64_t baseMs_ = 0;
  Clock::time_point anchor_;
  uint64_t generation_ = 0;  // grows at every play, seek and stop
  bool eosSent_ = false;
  bool freeRun_ = false;
  int64_t shown_ = 0;
  int64_t late_ = 0;
  std::vector<std::unique_ptr<Channel>> channels_;
  DisplayWriter::Window windows_[DisplayWriter::kWindows];
  int primary_ = 0;
  VRKPLAYER_ZOOM_RECT zoom_ = {};

  std::deque<Event> events_;
  bool quitEvents_ = false;
  std::thread eventThread_;
};

}  // namespace bb::media
