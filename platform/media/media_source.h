// A recording or a picture read by libavformat from its board path: its
// video streams (the 00dc, 01dc ... tracks of docs/avi-layout.md; a JPEG
// file is one picture), their sizes and lengths, and the packets of one
// chosen track from any position, starting at a key picture.
//
// Only regular files are read, through libavformat's file protocol and its
// AVI and JPEG readers; nothing a path holds can make it open anything else.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

namespace bb::media {

class MediaSource {
 public:
  MediaSource() = default;
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  // Opens the file of a board path. False with a message when it is not a
  // regular file libavformat can read or it holds no video stream.
  bool Open(const std::string& boardPath, std::string* error);
  void Close();
  bool IsOpen() const { return fmt_ != nullptr; }

  int VideoTracks() const { return static_cast<int>(video_.size()); }
  const AVCodecParameters* Codec(int track) const;
  int Width(int track) const;
  int Height(int track) const;
  // Length of a video track in ms (its pictures times their duration).
  int64_t DurationMs(int track) const;
  // The longest video track.
  int64_t LongestMs() const;
  // Length of the sound in ms, or -1 without sound.
  int64_t AudioDurationMs() const;
  // One picture's duration in ms (40 when the file does not say).
  double PictureMs(int track) const;

  // From now on Read gives only this track's packets.
  bool Select(int track);
  // The next packet of the selected track: 1 read, 0 end of the file, or a
  // negative libav error.
  int Read(AVPacket* pkt);
  // Goes back to the key picture at or before ms on the selected track.
  // 0, or a negative libav error.
  int SeekMs(int64_t ms);
  // A time of the selected track's time base in ms.
  int64_t ToMs(int64_t ts) const;

 private:
  AVFormatContext* fmt_ = nullptr;
  std::vector<int> video_;  // stream indexes of the video streams
  int audio_ = -1;
  int selected_ = -1;
};

}  // namespace bb::media
