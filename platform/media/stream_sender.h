// The network stream of the pipeline: H.264 access units packetised as RTP
// by libavformat's RTP muxer and sent over UDP to one address and port.
// A live stream takes the pictures a channel has just encoded (pushed by
// the pipeline's scheduler, which never waits for the network); a
// recorded-file stream reads the video chunks of an AVI file with
// libavformat's AVI demuxer and sends them at the file's own rate. Either
// starts at a key picture, and a stream's description (SDP) is handed out
// at its start for the receiver.
//
// One thread per stream does the sending; what waits for it is bounded (a
// live stream that falls behind drops what waits and starts again at the
// next key picture).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;

namespace bb::media {

// The RTP muxer over one UDP destination.
class RtpOut {
 public:
  RtpOut() = default;
  ~RtpOut();
  RtpOut(const RtpOut&) = delete;
  RtpOut& operator=(const RtpOut&) = delete;

  // H.264 pictures of width x height to address:port; sdp receives the
  // stream's description. False (and nothing open) when the muxer or the
  // socket cannot be set up.
  bool Open(const std::string& address, int port, int width, int height, std::string* sdp);
  // One access unit in Annex B form, at ptsUs (rising).
  void Send(const uint8_t* data, size_t size, bool key, int64_t ptsUs);
  void Close();

 private:
  AVFormatContext* oc_ = nullptr;
  int64_t lastPts_ = -1;
  bool warned_ = false;
};

class StreamSender {
 public:
  // Access units that may wait for the sending thread.
  static constexpr size_t kMaxQueued = 90;

  StreamSender() = default;
  ~StreamSender();
  StreamSender(const StreamSender&) = delete;
  StreamSender& operator=(const StreamSender&) = delete;

  // A live stream of width x height pictures. 0, or -1 when the
  // destination cannot be opened.
  int StartLive(const std::string& address, int port, int width, int height, std::string* sdp);
  // From the scheduler: an access unit of the streamed channel. Nothing is
  // taken before a key picture.
  void PushLive(std::shared_ptr<const std::vector<uint8_t>> au, bool key);
  // The live stream goes on from the next key picture (a channel change).
  void WaitForKey();

  // The video stream number track (0 the first) of the AVI file at
  // hostPath. 0, or -1 when the file has no such stream or the
  // destination cannot be opened.
  int StartFile(const std::string& hostPath, int track, const std::string& address, int port, std::string* sdp);
  // Another video stream of the streamed file, from its next key picture.
  // -1 when the file has none of that number.
  int ChangeTrack(int track);

  // Ends the stream and its thread.
  void Stop();
  bool Live() const { return mode_ == kLive; }
  bool File() const { return mode_ == kFile; }
  // Access units sent since the start.
  uint64_t Sent();

 private:
  enum Mode { kNone, kLive, kFile };
  struct Queued {
    std::shared_ptr<const std::vector<uint8_t>> au;
    bool key;
  };
  void LiveLoop();
  void FileLoop();

  Mode mode_ = kNone;
  RtpOut out_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
  bool waitKey_ = true;
  std::deque<Queued> queue_;
  uint64_t sent_ = 0;
  // The recorded file.
  AVFormatContext* in_ = nullptr;
  std::vector<int> videoStreams_;  // stream indexes of the file's video streams
  int track_ = 0;
  bool trackChanged_ = false;
};

}  // namespace bb::media
