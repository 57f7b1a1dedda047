// Inside of the recording pipeline (vrkbb.h): the channels, their
// recordings, the clock that drives them and the worker that finishes
// files and JPEGs. The private methods are grouped by the file that holds
// them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/bb_log.h"
#include "media/adas_script.h"
#include "media/avi_writer.h"
#include "media/h264_encoder.h"
#include "media/jpeg_nv21.h"
#include "media/sim_camera.h"
#include "media/sim_microphone.h"
#include "media/stream_sender.h"
#include "media/vrkbb.h"

namespace bb::media {

// An encoded piece of a recording, kept for the pre-event seconds.
struct Packet {
  enum Kind : uint8_t { kVideo, kAudio, kText };
  Kind kind = kVideo;
  bool key = false;
  int64_t pts = 0;  // media time, microseconds
  std::shared_ptr<const std::vector<uint8_t>> data;
};

// The encoded seconds a channel keeps for the next event, with the bytes
// they hold.
class PreEventBuffer {
 public:
  void Push(const Packet& p) {
    packets_.push_back(p);
    bytes_ += p.data ? p.data->size() : 0;
  }
  void DropFront(size_t n) {
    for (size_t i = 0; i < n && !packets_.empty(); i++) {
      bytes_ -= packets_.front().data ? packets_.front().data->size() : 0;
      packets_.pop_front();
    }
  }
  void Clear() {
    packets_.clear();
    bytes_ = 0;
  }
  bool empty() const { return packets_.empty(); }
  size_t size() const { return packets_.size(); }
  size_t Bytes() const { return bytes_; }
  const Packet& operator[](size_t i) const { return packets_[i]; }
  std::deque<Packet>::const_iterator begin() const { return packets_.begin(); }
  std::deque<Packet>::const_iterator end() const { return packets_.end(); }

 private:
  std::deque<Packet> packets_;
  size_t bytes_ = 0;
};

// Bounds of what waits in memory, whatever the configuration asks: the
// pre-event seconds of a channel, the calls queued for the scheduler that
// may be dropped (sensor samples, motion and analysis results), and the
// worker's thumbnails.
constexpr size_t kPreEventMaxBytes = 32u << 20;
constexpr size_t kPreEventMaxPackets = 20000;
constexpr size_t kMaxDroppableCommands = 256;
constexpr size_t kMaxDroppableJobs = 16;

// One open recording file of a channel.
struct Recording {
  int kind = 0;          // 1 drive, 2 event, 4 park, 8 manual
  int card = 0;
  int channel = 0;       // 0-based
  bool timelapse = false;
  bool continuous = false;  // a new file follows when this one is full or done
  std::string path;      // board path
  AviWriter writer;
  int64_t firstPts = -1;
  int64_t endPts = 0;    // closes at the first picture at or after this
  int preMs = 0;
  int64_t nextFlushPts = 0;
  bool sizeOver = false;  // cut by the size limit: ends at the next picture
  bool full = false;      // the limit refused a chunk: nothing more goes in
};

// Runs queued jobs in order: on its own thread, or (manual clock) when the
// owner drains it.
class Worker {
 public:
  explicit Worker(bool threaded);
  ~Worker();
  // A droppable job is refused (false) while kMaxDroppableJobs wait.
  bool Post(std::function<void()> job, bool droppable);
  // Runs (manual) or waits for (threaded) every job posted so far; with
  // dropDroppable the droppable jobs not yet started are left out.
  void Drain(bool dropDroppable);

 private:
  struct Job {
    std::function<void()> fn;
    bool droppable;
  };
  void Loop();
  bool threaded_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

class Pipeline {
 public:
  Pipeline(const VRKBB_INIT_PARAM& init, bool manualClock);
  ~Pipeline();

  int SetMedia(const VRKBB_MEDIA_PARAM& p);
  int Start(const VRKBB_START_PARAM& p);
  int Stop(bool fast);
  int SetStatus(int status);
  int SetSeamless(bool on);
  int SetBitrate(int channel, int bps);
  int SetIsp(const char* path, const char* text);
  int PutData(const void* data, size_t size);
  int CaptureJpeg(int kind);
  int CaptureJpegCustom(int channel, int w, int h, int quality, size_t maxBytes, const char* tag,
                        VRKBB_CUSTOM_JPEG_CB cb);
  int AdasControl(const VRKBB_ADAS_CONTROL& c);
  int AdasSetProperty(int channel, int vertical, int horizontal, int save, int display);
  int StreamingControl(const VRKBB_STREAM_CONTROL& c);
  int StreamingGetInfo(VRKBB_STREAM_INFO* info);
  int SetDisplay(const VRKBB_DISPLAY_PARAM& p);
  int SetDisplayReverse(int reverse);
  int Pause(bool on);
  int PeekAudio(VRKBB_AUDIO_CB cb);

  // Test controls.
  int Advance(int64_t ms);
  int64_t NowUs();
  int Motion(int channel, int value);
  int AdasResult(const VRKBB_ADAS_RESULT& r);
  void GetDisplay(VRKBB_DISPLAY_PARAM* out, int* reverse);
  std::string IspPath();
  int Status();
  int Bitrate(int channel);
  void GetAdasControl(VRKBB_ADAS_CONTROL* out);
  void GetStream(VRKBB_STREAM_CONTROL* out);
  uint64_t StreamSent();
  int CaptureSize(int channel, int* w, int* h);
  int PreEvent(int channel, size_t* packets, size_t* bytes, bool* keyFirst);

 private:
  // Base state of the recording.
  enum Base { kLive, kDrive, kTimelapsePark, kTimelapseWait, kReady };

  struct Channel {
    VRKBB_VIDEO_PARAM cfg{};
    int width = 0, height = 0;  // after the size switch
    SimCamera camera;
    H264Encoder enc;            // the channel's stream
    H264Encoder tlEnc;          // the time-lapse stream
    std::vector<uint8_t> au;    // encoder output
    Nv21Image plain;            // the picture before the overlay, for a JPEG without text

    // What a run of the channel changes; Start begins it afresh.
    struct Run {
      int captureRate = 30, encodeRate = 30, bitrate = 0;
      int64_t timeBase = 0;       // media time of picture 0 at the current rate
      int64_t frameNo = 0;        // camera pictures since timeBase
      int64_t nextCapture = 0;    // media time of the next picture
      int64_t nextTimelapse = 0;
      bool wantKey = true;
      bool reconfigure = false;   // the mode's rates changed
      PreEventBuffer pre;         // the pre-event seconds
      bool preCapped = false;     // the size bound cut them (logged once)
      std::vector<std::unique_ptr<Recording>> recs;  // normal-rate recordings
      std::unique_ptr<Recording> tl;                 // the time-lapse recording
      uint32_t encoded = 0;
    } run;
  };

  // What waits for the next picture of a channel.
  struct PendingOpen {
    int channel;
    int kind;
    bool timelapse;
    std::string path;  // empty: ask the name callback then
    int64_t triggerPts;
  };
  struct PendingJpeg {
    int channel;
    int kind;
    std::string path;
  };
  struct PendingCustom {
    int channel, w, h, quality;
    size_t maxBytes;
    std::string tag;
    VRKBB_CUSTOM_JPEG_CB cb;
  };
  using Command = std::function<void()>;

  // Takes what waits for one channel out of a queue, in its order.
  template <typename T>
  static std::vector<T> TakeChannel(std::deque<T>& q, int channel) {
    std::vector<T> mine;
    for (auto it = q.begin(); it != q.end();) {
      if (it->channel == channel) {
        mine.push_back(std::move(*it));
        it = q.erase(it);
      } else {
        ++it;
      }
    }
    return mine;
  }

  // What one run changes. Start begins it afresh, so nothing of one run
  // reaches the next; a member added here is reset with the rest. The
  // scheduler owns it; the calls read start too, and eventBusy under mu_.
  struct RunState {
    VRKBB_START_PARAM start{};
    Base base = kLive;
    bool driveMode = true;
    bool paused = false;
    bool audioOn = false;
    int volume = 100;
    bool mute = false;
    std::string fontFile;         // host path of the overlay font, empty: built-in
    int64_t nowUs = 0;            // media time reached
    int64_t nextAudio = 0;
    int64_t startSteadyUs = 0;    // steady clock at the start (threaded)
    int64_t wallAtStartUs = 0;
    int64_t wallSyncPts = 0;
    std::deque<PendingOpen> opens;
    std::deque<PendingJpeg> jpegs;
    std::deque<PendingCustom> customs;
    std::deque<std::pair<int, int>> motions;
    std::deque<VRKBB_ADAS_RESULT> adasResults;
    int64_t driveRetryPts = 0;
    int64_t lastSecond = 0;
    bool dropping = false;
    // Copies of the settings, refreshed when settingsGen_ moves on (and at
    // the first drain of the run).
    unsigned settingsSeen = ~0u;
    std::string ispText;
    VRKBB_AUDIO_CB peek = nullptr;
    VRKBB_ADAS_CONTROL adas{};
    int64_t nextAdas = 0;
    // The scripted engine (pipeline_adas.cpp): on since adasStartUs, the
    // scenario's entries in time order from adasNext on, how far the
    // scenario file has been read, and what the next calls carry.
    bool adasOn = false;
    int64_t adasStartUs = 0;
    std::vector<AdasScriptEntry> adasScript;
    size_t adasNext = 0;
    int64_t adasFileRead = 0;
    int32_t adasSpeed = -1;
    int32_t adasMs = 0;
    // (channel, kind) pairs with an event file open or waiting to open; the
    // calls read it to know whether an event needs a new name.
    bool eventBusy[VRKBB_MAX_VIDEO][9] = {};
  };

  // Life cycle (pipeline.cpp).
  void Finish(bool fast);

  // Clock and scheduling (pipeline_clock.cpp).
  void StartClock();
  void ThreadLoop();
  int64_t NextEventUs();
  void RunUntil(int64_t targetUs);
  void ProcessEvent();
  void DrainCommands();
  void RefreshSettings();
  // A droppable command is refused (false) while kMaxDroppableCommands wait.
  bool Post(Command c, bool droppable = false);
  int64_t WallUs(int64_t pts);

  // Capture and encoding (pipeline_capture.cpp).
  static void ModeRates(const VRKBB_VIDEO_PARAM& v, bool drive, int* capture, int* encode);
  bool OpenStream(Channel& ch);
  void VideoTick(Channel& ch);
  void Reconfigure(Channel& ch, int64_t t);
  void EncodePicture(Channel& ch, const YUV_FRAME& pic, int64_t t);
  void TrimPreEvent(Channel& ch, int64_t t);
  void AudioTick();
  YUV_FRAME CapturePicture(Channel& ch, int64_t t);
  void DrawOverlay(Channel& ch, YUV_FRAME* pic);

  // The driver-assistance engine (pipeline_adas.cpp).
  void RunAnalysis(Channel& ch, int64_t t);
  bool AdasWanted() const;
  void ReadAdasScript(bool atStart);
  int AskAdas(int channel, int64_t t, VRKBB_ADAS_CONFIG* cfg);
  void GiveAdas(int channel, int64_t t, const VRKBB_ADAS_RESULT& r);

  // The recording life cycle (pipeline_recordings.cpp).
  const VRKBB_CARD_PARAM* CardFor(int kind, int* index) const;
  const VRKBB_CARD_PARAM* JpegCard() const;
  int KindDurationMs(const VRKBB_CARD_PARAM& c, int kind, int* preMs) const;
  const VRKBB_TIMELAPSE* TimelapseFor(int kind, int* card) const;
  std::string AskName(int card, int channel, int kind);
  std::unique_ptr<Recording> OpenRecording(Channel& ch, int kind, bool timelapse, std::string path, int64_t t);
  void OpenPending(Channel& ch, const Packet& pk);
  void WritePacket(Channel& ch, Recording& r, const Packet& p);
  void CloseDone(Channel& ch, int64_t t);
  void CloseRecording(std::unique_ptr<Recording> r);
  void ScheduleContinuous(int channel, int kind, bool timelapse, int64_t t);
  void CloseChannelRecordings(Channel& ch, bool normal, bool timelapse, int kindMask);
  void ReportStop(int code, const char* text);

  // Status changes (pipeline_status.cpp).
  void ApplyStatus(int status, const std::vector<std::string>& names, int64_t t);
  void OpenEvent(int kind, const std::vector<std::string>& names, int64_t t);
  void SetModeRates(bool drive);
  void MarkEvent(int channel, int kind, bool busy);

  // The stream (pipeline_stream.cpp).
  void StreamPicture(Channel& ch, const Packet& pk);
  int StartLiveStream(const VRKBB_STREAM_CONTROL& c);
  int StartFileStream(const VRKBB_STREAM_CONTROL& c);
  void StopStream();
  void AskKey(int channel);

  // Time-lapse (pipeline_timelapse.cpp) and JPEGs (pipeline_jpeg.cpp).
  void TimelapseTick(Channel& ch, const YUV_FRAME& pic, int64_t t);
  void RunJpegs(Channel& ch, const YUV_FRAME& pic);

  VRKBB_INIT_PARAM init_;
  const bool manual_;
  VRKBB_MEDIA_PARAM media_{};
  bool mediaSet_ = false;
  std::vector<Channel> channels_;
  SimMicrophone mic_;
  RunState run_;
  // Read by other threads while the run lasts; Start resets them with run_.
  std::atomic<bool> fastStop_{false};
  std::atomic<int64_t> nowAtomic_{0};  // run_.nowUs for NowUs

  std::mutex mu_;  // guards the command queue and the state the calls read
  std::condition_variable cv_;
  std::deque<Command> commands_;
  bool running_ = false;
  bool stopping_ = false;  // a stop is under way: calls that queue work are refused
  bool quit_ = false;
  std::thread thread_;
  std::unique_ptr<Worker> worker_;

  // Settings the calls keep from run to run (under mu_, but for the two
  // atomics).
  std::atomic<bool> seamless_{false};
  std::atomic<unsigned> settingsGen_{0};
  int status_ = 0;
  VRKBB_DISPLAY_PARAM display_{};
  int displayReverse_ = 0;
  std::string ispPath_, ispText_;
  VRKBB_ADAS_CONTROL adas_{};
  VRKBB_STREAM_CONTROL stream_{};
  std::string streamMount_, streamPath_;

  // The network stream (pipeline_stream.cpp): the calls start and stop it
  // under streamMu_; the scheduler hands the live channel's pictures over.
  std::mutex streamMu_;
  StreamSender sender_;
  std::atomic<int> liveChannel_{-1};
  VRKBB_AUDIO_CB peek_ = nullptr;
};

// "[VRKBB] " lines of the pipeline, level from BB_DEBUG_VRKBB.
bb::LogModule& PipelineLog();

}  // namespace bb::media
