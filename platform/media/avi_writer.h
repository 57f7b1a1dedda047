// Writer of one AVI recording, laid out so that a power cut at any moment
// leaves a file that the repair tool (avimend) can mend:
//
//   RIFF <size> "AVI "
//     LIST hdrl: avih, then one LIST strl (strh, strf) per stream: the
//                video stream first, then audio, then the user data
//     JUNK       pads the headers so the movi list starts at a fixed place
//     LIST movi: stream chunks "00dc" (H.264 access units), "01wb" (PCM
//                blocks), "NNtx" (72-byte sensor samples), each padded to
//                an even length
//     idx1       16 bytes a chunk: id, flags (0x10 key picture; always for
//                audio and samples), the chunk header's offset from the
//                start of the file, the size
//     JUNK       the 328-byte trailer that names the recording
//
// While the file is written the RIFF size, the movi size and every count in
// the headers stay 0 and each chunk goes to the file as it comes, so what a
// cut leaves is the headers and a run of whole chunks, perhaps ended by a
// part of one. Closing writes the index and the trailer at the end, syncs,
// then writes the counts into the headers in place and last the RIFF size,
// which makes the file a closed recording.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bb::media {

// The fixed places of the trailer.
constexpr int kAviTrailerSize = 328;
constexpr int kAviTrailerPathMax = 255;
constexpr int kAviTrailerHashAt = 264;
constexpr int kAviTrailerMarkAt = 322;
constexpr const char* kAviRecorderMark = "BBREC1";
// Where the movi list begins: its first chunk starts at 4096.
constexpr int kAviMoviListAt = 4084;
constexpr uint32_t kAviMaxChunk = 0x500000;

struct AviStreams {
  int width = 0;
  int height = 0;
  int fps = 30;           // pictures a second in the file
  bool audio = false;     // 16-bit PCM
  int sampleRate = 16000;
  int audioChannels = 1;
  bool text = false;      // sensor samples (72-byte chunks)
};

class AviWriter {
 public:
  enum Result { kOk = 0, kFull = 1, kError = -1 };

  // Places a test may stop the writer at, as a power cut would: each is
  // reported to the cut hook when the writer reaches it.
  enum CutPoint {
    kCutHeaders,       // the headers are written, no chunk yet
    kCutChunk,         // a whole chunk was written
    kCutInsideChunk,   // half of a chunk was written
    kCutIndex,         // closing: the index is written
    kCutTrailer,       // closing: the trailer is written
    kCutCounts,        // closing: the header counts are written, not the RIFF size
  };
  using CutHook = void (*)(CutPoint point, const AviWriter& writer);
  // Installs a process-wide hook (nullptr removes it). Tests only.
  static void SetCutHook(CutHook hook);

  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Creates (or empties) the file at hostPath and writes the headers.
  // trailerPath is the recording's board path that the trailer names (the
  // final name). sizeLimit 0: no limit but the format's own.
  bool Open(const std::string& hostPath, const std::string& trailerPath, const AviStreams& streams,
            int64_t sizeLimit);

  // kFull when the chunk (with the index and trailer still to come) would
  // not fit in the size limit; nothing is written then.
  Result WriteVideo(const uint8_t* data, size_t size, bool key);
  Result WriteAudio(const uint8_t* data, size_t size);
  Result WriteText(const uint8_t* data, size_t size);

  // Syncs what is written to the card.
  bool Flush();
  // Writes index, trailer and counts and closes the file.
  bool Close();
  // Closes the file as it is, unfinished.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return failed_; }
  const std::string& HostPath() const { return hostPath_; }
  const AviStreams& Streams() const { return streams_; }
  uint32_t VideoFrames() const { return videoFrames_; }
  uint32_t AudioBytes() const { return static_cast<uint32_t>(audioBytes_); }
  uint32_t TextSamples() const { return textCount_; }
  int64_t Bytes() const { return pos_; }
  // The largest chunk written so far.
  uint32_t MaxChunk() const { return maxChunk_; }
  // What the size limit leaves for more chunks once the index and the
  // trailer are set aside; a chunk takes its size (even), 8 bytes of header
  // and 16 of index.
  int64_t RoomLeft() const;
  int64_t DurationMs() const;

 private:
  struct IndexEntry {
    char id[4];
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
  };
  Result WriteChunk(const char id[4], const uint8_t* data, size_t size, uint32_t flags);
  bool PutAt(off_t at, const void* data, size_t size);
  bool Put32At(off_t at, uint32_t v);
  void Cut(CutPoint p) const;

  int fd_ = -1;
  bool failed_ = false;
  std::string hostPath_;
  std::string trailerPath_;
  AviStreams streams_;
  int64_t sizeLimit_ = 0;
  int64_t pos_ = 0;
  char videoId_[4], audioId_[4], textId_[4];
  int streamCount_ = 0;
  // Header places patched at close (offsets of the chunk data).
  off_t avihAt_ = 0, videoStrhAt_ = 0, audioStrhAt_ = 0, textStrhAt_ = 0;
  std::vector<IndexEntry> index_;
  uint32_t videoFrames_ = 0;
  uint64_t audioBytes_ = 0;
  uint32_t textCount_ = 0;
  uint32_t maxChunk_ = 0;
};

}  // namespace bb::media
