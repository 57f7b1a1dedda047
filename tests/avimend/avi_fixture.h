// Recordings for the avimend tests, the benchmark and the fuzz targets:
// closed, as a live recorder leaves them (to be cut), preallocated, sparse
// for large sizes, and patched for hostile cases. The layout is the one in
// docs/avi-layout.md.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avifix {

enum class Codec { H264, H265 };

struct Spec {
  int videoHeaders = 1;   // vids stream headers written
  int videoStreams = -1;  // of them, how many get chunks (0Ndc); -1: all (at most 10)
  bool audio = true;      // 16 kHz mono PCM, 4800-byte blocks, stream NNwb
  bool userData = true;   // 72-byte user-data samples at 20/s, stream NNtx
  int textHeaders = 1;    // txts stream headers written when userData
  int frames = 30;        // video frames per stream
  int fps = 30;
  int gop = 10;
  Codec codec = Codec::H264;
  uint32_t videoMin = 3000, videoMax = 3000;  // video chunk sizes, drawn per frame
  bool oddSizes = false;  // every chunk size odd (so every chunk has a pad byte)
  // Real coded frames for stream 00, cycled; their sizes replace videoMin/Max.
  std::vector<std::vector<uint8_t>> videoFrames;
  bool sparse = false;    // leave chunk data as holes (only headers and NAL starts written)
  bool hdrlJunk = false;  // JUNK inside the header list
  bool infoList = false;  // LIST INFO before movi
  bool topJunk = false;   // JUNK before movi
  std::string trailerPath = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
  std::string hash = "recorder-hash-000000";  // 20 bytes
  std::string mark = "BBREC1";                // 6 bytes
  uint32_t seed = 1;
};

struct Chunk {
  std::string id;  // "00dc", "01wb", ...
  int64_t pos = 0; // the chunk header, from the start of the file
  uint32_t size = 0;
  bool key = false;
  bool IsVideo() const { return id.compare(2, 2, "dc") == 0; }
  int64_t End() const { return pos + 8 + size + (size & 1); }
};

struct Layout {
  int64_t hdrlPos = 0;           // LIST hdrl header
  int64_t hdrlEnd = 0;
  int64_t avihPos = 0;           // avih data
  std::vector<int64_t> vidsStrh; // strh data, in file order
  std::vector<int64_t> audsStrh;
  std::vector<int64_t> txtsStrh;
  std::vector<int64_t> vidsStrf; // strf data of the video streams
  int64_t moviPos = 0;           // LIST movi header
  std::vector<Chunk> chunks;     // in file order
  int64_t idx1Pos = 0;           // where idx1 is (closed) or would be (live)
  int64_t trailerPos = 0;
  int64_t closedLen = 0;         // length of the closed file
};

enum class Mode {
  Closed,  // counts, idx1 and trailer written
  Live,    // as a recorder leaves it while writing: RIFF size, movi size and counts 0, no idx1 or trailer
};

// Writes a recording to path (replacing it) and returns where everything is.
Layout Write(const std::string& path, const Spec& spec, Mode mode);

// A cut recording: written live and cut at `len` bytes; with `preallocTo`
// above len, the file then runs on in zeros up to that size, as a
// preallocated file does.
Layout WriteCut(const std::string& path, const Spec& spec, int64_t len, int64_t preallocTo = 0);

// A drive recording of about `mib` MiB (30 frames a second of 60-140 KB,
// audio and user data) as a live recorder leaves it, cut in the middle of
// its last video chunk; its data left as holes when sparse.
Layout WriteCutDrive(const std::string& path, int mib, bool sparse);

// Whether the 8 bytes at h are a header the repair's walk takes: a stream
// chunk NNdc, NNwb or NNtx (NN 00 to 09) of 1 to 0x500000 bytes.
bool StreamChunk(const uint8_t* h);

// The chunks avimend keeps from a recording it repairs: each chunk that is
// followed by a whole valid chunk header (for a video chunk, also the first
// 5 bytes of its data), and the last one when the old index follows it.
// `file` is what is on disk before the repair.
std::vector<Chunk> Kept(const Layout& layout, const std::vector<uint8_t>& file);
// The same for a large file, read from disk at the chunk positions.
std::vector<Chunk> KeptOnDisk(const Layout& layout, const std::string& path);

// File helpers.
std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);
void Patch(const std::string& path, int64_t at, const std::string& bytes);
void PatchU32(const std::string& path, int64_t at, uint32_t v);
void Resize(const std::string& path, int64_t len);
int64_t FileSize(const std::string& path);
uint32_t U32(const std::vector<uint8_t>& b, int64_t at);

// Splits an H.264 or H.265 elementary stream (start codes) into access
// units, one per frame; key units begin with the SPS (H.264) or VPS (H.265).
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& es, Codec codec);

}  // namespace avifix
