// Helpers for the pipeline tests: a board root per test process, a card
// manager that names and finishes files like the recorder's, an AVI reader
// that walks a recording the way the repair tool does, and ffprobe.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/vrkbb.h"

namespace mediatest {

// The board root of this test process (set up by a global environment).
const std::string& Root();
std::string Host(const std::string& boardPath);
std::vector<uint8_t> ReadFile(const std::string& hostPath);
bool Exists(const std::string& hostPath);
// Board paths of the files in a card folder, sorted.
std::vector<std::string> ListFolder(const std::string& boardFolder, const std::string& suffix);

// Runs argv without a shell; returns the exit status and what it wrote to
// its standard output.
int RunCapture(const std::vector<std::string>& argv, std::string* out);

// A card as the recorder's file manager keeps it: names in the kind's
// folder ("INF", "EVENT", "PARK", "USER", "JPEG"), the file created empty,
// renamed .tmp -> .avi when done with bad <= 0, kept as it is when
// unfinished, removed when bad is above 0 otherwise.
struct FakeCard {
  struct Done {
    int kind;
    std::string path;  // as handed to the done callback
    int channel;
    int bad;
  };
  std::string mount = "/mnt/mmc";
  std::mutex mu;
  std::vector<Done> done;
  std::vector<Done> opened;
  std::vector<Done> jpegs;
  int refuseNames = 0;  // the next n names are refused
  int cardCheck = 0;

  static int Name(void* m, int channel, int kind, char* out, size_t size);
  static void DoneCb(void* m, int kind, const char* path, int channel, int bad);
  static void Opened(void* m, int kind, const char* path, int channel);
  static int JpegName(void* m, int channel, int kind, char* out, size_t size);
  static void JpegDone(void* m, int kind, const char* path, int channel);
  static int CardCheck(void* m);

  std::vector<Done> DoneOf(int kind);
  // Fills a card block of the start parameters for this card.
  void Fill(VRKBB_CARD_PARAM* c);
};

// Media set-up for n channels of w x h at fps, with audio and user data.
VRKBB_MEDIA_PARAM SmallMedia(int channels, int w, int h, int fps);

// A recording read back.
struct AviChunk {
  std::string id;
  int64_t pos = 0;  // chunk header
  uint32_t size = 0;
  bool key = false;  // a video chunk beginning 00 00 00 01 67
};
struct AviFile {
  bool riff = false;
  uint32_t riffSize = 0;
  int64_t length = 0;
  uint32_t avihFlags = 0, totalFrames = 0, streams = 0, width = 0, height = 0;
  std::vector<std::string> strhTypes;
  std::vector<uint32_t> strhLength, strhRate, strhScale;
  int64_t moviPos = -1;
  uint32_t moviSize = 0;
  std::vector<AviChunk> chunks;  // the stream walk over movi: the whole chunks
  // What follows the last whole chunk: "idx1", "part" (a valid chunk header
  // of a chunk cut short) or "" (nothing usable).
  std::string after;
  // The chunks a repair keeps: each one followed by a valid chunk header or
  // by the old index.
  size_t Kept() const { return after.empty() ? (chunks.empty() ? 0 : chunks.size() - 1) : chunks.size(); }
  bool idx1 = false;
  std::vector<AviChunk> index;   // idx1 entries (pos as written, key from flags)
  bool trailer = false;          // a JUNK trailer at RIFF size - 320
  std::string trailerPath;
  std::string trailerMark;
  std::vector<std::vector<uint8_t>> Payloads(const std::string& hostPath, const std::string& suffix) const;
};
AviFile ReadAvi(const std::string& hostPath);

// ffprobe's view of a file's first video stream.
struct Probe {
  bool ok = false;
  std::string codec;
  int width = 0, height = 0;
  int frames = -1;       // decoded frame count
  double duration = -1;  // of the video stream
  int audioStreams = 0;
  std::string raw;
};
Probe FfProbe(const std::string& hostPath);
// The luma plane of picture `index` of a recording, decoded by ffmpeg.
std::vector<uint8_t> DecodeGray(const std::string& hostPath, int index, int width, int height);
// Decodes a JPEG with libjpeg; false when it is not one.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int* width, int* height);
// The repair tool when it is built, else empty.
std::string AvimendPath();

}  // namespace mediatest
