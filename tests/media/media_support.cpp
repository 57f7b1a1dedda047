/*
 * Lets a test drive the recorder against a simulated card and then check what landed on it. Fill
 * puts the card's callbacks and its own address into the start parameters; the callbacks name,
 * rename or remove files and log each event under the card's mutex, where the test reads it back.
 * The results are then examined in two independent ways: ReadAvi walks the raw bytes, while
 * FfProbe and DecodeGray run outside programs through RunCapture. Callbacks deal in board paths,
 * the readers in host paths, and Host converts the first into the second.
 */
#include "media_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <jpeglib.h>

#include "board/board.h"

namespace fs = std::filesystem;

namespace mediatest {

namespace {



// Names are unique within the test process (tests share its board root).
int NextSeq() {
  static std::atomic<int> seq{0};
  return seq++;
}

// Kinds are single bits, the same ones Fill combines in recordTypes. A combination such as 3 has
// no folder and gives null, which Name turns into a refusal.
const char* Folder(int kind) {
  switch (kind) {
    case 1: return "INF";
    case 2: return "EVENT";
    case 4: return "PARK";
    case 8: return "USER";
    default: return nullptr;
  }
}
const char* Prefix(int kind) {
  switch (kind) {
    case 1: return "INF";
    case 2: return "EVT";
    case 4: return "PRK";
    case 8: return "USR";
    default: return nullptr;
  }
}

// Little-endian read that gives 0 past the end, so the walks over a cut file need no check of
// their own. The top byte is cast first because shifting it as an int could reach the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

std::string Host(const std::string& boardPath) { return bb::board::Path(boardPath); }

// A file that can't be opened reads as empty, the same as one of no length.
std::vector<uint8_t> ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& boardFolder, const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code given, a folder that can't be opened yields an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(Host(boardFolder), ec)) {
    std::string n = e.path().filename().string();
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(boardFolder + "/" + n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

int RunCapture(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only standard output goes into the pipe; the child's error output stays with the test's own.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 is the shell's status for a command not found.
    _exit(127);
  }
  // The parent must drop its write end, or the read loop below would never see end of file.
  // Waiting comes after the reading, since a child with more output than the pipe holds would
  // otherwise block for good.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    if (out) out->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports 128 plus its number, so signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- fake card ---------------------------------------------------------------------

int FakeCard::Name(void* m, int channel, int kind, char* out, size_t size) {
  auto* c = static_cast<FakeCard*>(m);
  std::lock_guard<std::mutex> lock(c->mu);
  // Refusals are counted down before a number is drawn or a file created, so a refused request
  // leaves nothing on the card.
  if (c->refuseNames > 0) {
    c->refuseNames--;
    return -3;
  }
  const char* folder = Folder(kind);
  if (folder == nullptr || channel < 1 || channel > 9) return -1;
  int s = NextSeq();
  // The sequence number is spread over a clock time to keep the name's shape: 3725 becomes 010205.
  // Times come round again after 86400 names.
  std::snprintf(out, size, "%s/%s/20230704_%02d%02d%02d_%s_%d.tmp", c->mount.c_str(), folder, s / 3600 % 24, s / 60 % 60,
                s % 60, Prefix(kind), channel);
  // O_EXCL turns a name already in use into a refusal, so no earlier recording is reused.
  int fd = ::open(Host(out).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  ::close(fd);
  return 0;
}

void FakeCard::DoneCb(void* m, int kind, const char* path, int channel, int bad) {
  auto* c = static_cast<FakeCard*>(m);
  std::string p(path);
  if (bad == VRKBB_DONE_UNFINISHED) {
    // Kept as it is, for repair.
  } else if (bad > 0) {
    ::unlink(Host(p).c_str());
  } else if (p.size() > 4 && p.compare(p.size() - 4, 4, ".tmp") == 0) {
    std::string to = p.substr(0, p.size() - 4) + ".avi";
    ::rename(Host(p).c_str(), Host(to).c_str());
  }
  std::lock_guard<std::mutex> lock(c->mu);
  c->done.push_back({kind, p, channel, bad});
}

void FakeCard::Opened(void* m, int kind, const char* path, int channel) {
  auto* c = static_cast<FakeCard*>(m);
  std::lock_guard<std::mutex> lock(c->mu);
  c->opened.push_back({kind, path, channel, 0});
}

// Unlike Name, this only hands out a path and creates no file. Event and user kinds are accepted;
// the others get -1.
int FakeCard::JpegName(void* m, int channel, int kind, char* out, size_t size) {
  auto* c = static_cast<FakeCard*>(m);
  std::lock_guard<std::mutex> lock(c->mu);
  if (kind != 2 && kind != 8) return -1;
  int s = NextSeq();
  std::snprintf(out, size, "%s/JPEG/20230704_%02d%02d%02d_%s_%d.jpg", c->mount.c_str(), s / 3600 % 24, s / 60 % 60, s % 60,
                kind == 2 ? "EVT" : "USR", channel);
  return 0;
}

void FakeCard::JpegDone(void* m, int kind, const char* path, int channel) {
  auto* c = static_cast<FakeCard*>(m);
  std::lock_guard<std::mutex> lock(c->mu);
  c->jpegs.push_back({kind, path, channel, 0});
}

int FakeCard::CardCheck(void* m) { return static_cast<FakeCard*>(m)->cardCheck; }

// Returns a copy made under the lock, so the caller can go through it while callbacks keep adding
// entries.
std::vector<FakeCard::Done> FakeCard::DoneOf(int kind) {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<Done> out;
  for (const Done& d : done)
    if (d.kind == kind) out.push_back(d);
  return out;
}

// The block keeps a bare pointer to this card, which must therefore outlive the recording that
// uses it.
void FakeCard::Fill(VRKBB_CARD_PARAM* c) {
  std::memset(c, 0, sizeof *c);
  c->enable = 1;
  std::snprintf(c->name, sizeof c->name, "SD-1");
  c->recordTypes = 1 | 2 | 4 | 8;
  c->startType = 1;
  c->driveMs = 2000;
  c->preEventMs = 1000;
  c->eventMs = 1000;
  c->preParkMs = 1000;
  c->parkMs = 1000;
  c->preUserMs = 1000;
  c->userMs = 1000;
  c->marginMs = 10000;
  c->syncFlush = 1;
  c->manager = this;
  c->name_cb = Name;
  c->done_cb = DoneCb;
  c->jpegName_cb = JpegName;
  c->jpegDone_cb = JpegDone;
  c->opened_cb = Opened;
  c->cardCheck_cb = CardCheck;
}

VRKBB_MEDIA_PARAM SmallMedia(int channels, int w, int h, int fps) {
  VRKBB_MEDIA_PARAM m;
  std::memset(&m, 0, sizeof m);
  m.videoCount = channels;
  for (int i = 0; i < channels; i++) {
    VRKBB_VIDEO_PARAM& v = m.video[i];
    v.enable = 1;
    v.channel = i;
    v.width = w;
    v.height = h;
    v.driveBitrate = v.parkBitrate = 300000;
    v.driveCaptureRate = v.parkCaptureRate = fps;
    v.driveEncodeRate = v.parkEncodeRate = fps;
    // Half a second of pictures, but at least one: 15 a second gives 7, and 1 a second would give
    // 0 and is raised to 1.
    v.gop = fps / 2 > 0 ? fps / 2 : 1;
    v.userData = 1;
    std::snprintf(v.captureFormat, sizeof v.captureFormat, "NV21");
    std::snprintf(v.encoder, sizeof v.encoder, "H264");
  }
  m.audio.enable = 1;
  m.audio.sampleRate = 16000;
  m.audio.bits = 16;
  m.audio.channels = 1;
  m.audio.frameCount = 2400;
  m.audio.volume = 100;
  m.userDataRate = 20;
  return m;
}

// ---- AVI reader ------------------------------------------------------------------------

AviFile ReadAvi(const std::string& hostPath) {
  // Fields keep their defaults until the matching part is found, so a damaged file still returns
  // whatever could be read.
  AviFile f;
  std::vector<uint8_t> b = ReadFile(hostPath);
  f.length = static_cast<int64_t>(b.size());
  if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "AVI ", 4) != 0) return f;
  f.riff = true;
  f.riffSize = U32(b, 4);
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    std::string id(reinterpret_cast<const char*>(&b[pos]), 4);
    uint32_t size = U32(b, pos + 4);
    if (id == "LIST" && pos + 12 <= b.size()) {
      std::string type(reinterpret_cast<const char*>(&b[pos + 8]), 4);
      if (type == "hdrl") {
        // The list's stated size may run past a cut file, so the walk stops at whichever end comes
        // first.
        size_t end = std::min(b.size(), pos + 8 + size);
        size_t q = pos + 12;
        while (q + 8 <= end) {
          std::string sid(reinterpret_cast<const char*>(&b[q]), 4);
          uint32_t ss = U32(b, q + 4);
          if (sid == "avih") {
            // Offsets count from the chunk header: 8 bytes of id and size, then the field's place
            // in the AVI main header.
            f.avihFlags = U32(b, q + 8 + 12);
            f.totalFrames = U32(b, q + 8 + 16);
            f.streams = U32(b, q + 8 + 24);
            f.width = U32(b, q + 8 + 32);
            f.height = U32(b, q + 8 + 36);
            q += 8 + ss;
          } else if (sid == "LIST") {
            size_t le = q + 8 + ss;
            size_t r = q + 12;
            while (r + 8 <= le && r + 8 <= end) {
              std::string rid(reinterpret_cast<const char*>(&b[r]), 4);
              uint32_t rs = U32(b, r + 4);
              if (rid == "strh") {
                f.strhTypes.emplace_back(reinterpret_cast<const char*>(&b[r + 8]), 4);
                f.strhScale.push_back(U32(b, r + 8 + 20));
                f.strhRate.push_back(U32(b, r + 8 + 24));
                f.strhLength.push_back(U32(b, r + 8 + 32));
              }
              // Chunks are padded to an even length that the size leaves out: a size of 5 moves on
              // by 8 + 5 + 1 = 14 bytes.
              r += 8 + rs + (rs & 1);
            }
            q = le + (ss & 1);
          } else {
            q += 8 + ss + (ss & 1);
          }
        }
        pos += 8 + size + (size & 1);
        continue;
      }
      if (type == "movi") {
        f.moviPos = static_cast<int64_t>(pos);
        // Kept for the tests but not used by the walk, which goes by the chunk headers alone. A
        // recording whose list size doesn't match its contents can so still be read.
        f.moviSize = size;
        // The stream walk: chunks NNdc / NNwb / NNtx of 1 to 5 MiB.
        size_t q = pos + 12;
        while (q + 8 <= b.size()) {
          std::string cid(reinterpret_cast<const char*>(&b[q]), 4);
          uint32_t cs = U32(b, q + 4);
          bool ok = cid.size() == 4 && cid[0] == '0' && cid[1] >= '0' && cid[1] <= '9' &&
                    (cid.substr(2) == "dc" || cid.substr(2) == "wb" || cid.substr(2) == "tx") && cs >= 1 &&
                    cs <= 0x500000;
          if (!ok) {
            if (cid == "idx1") f.after = "idx1";
            break;
          }
          AviChunk c;
          c.id = cid;
          c.pos = static_cast<int64_t>(q);
          c.size = cs;
          // The test needs 13 bytes in the file, 8 of chunk header and the first 5 of the picture.
          c.key = cid.substr(2) == "dc" && q + 13 <= b.size() && b[q + 8] == 0 && b[q + 9] == 0 &&
                  b[q + 10] == 0 && b[q + 11] == 1 && (b[q + 12] == 0x67 || b[q + 12] == 0x40);
          // A chunk that runs past the end is never added, so each entry in chunks has its whole
          // payload in the file. Payloads relies on this.
          if (q + 8 + cs > b.size()) {
            // Cut inside this chunk: its header still shows the one before
            // it was whole (a picture also needs its first five bytes).
            if (cid.substr(2) != "dc" || q + 13 <= b.size()) f.after = "part";
            break;
          }
          f.chunks.push_back(c);
          q += 8 + cs + (cs & 1);
        }
        // The outer walk resumes where the stream walk stopped, so an index there is found
        // whatever the list's size says.
        pos = q;
        continue;
      }
    }
    if (id == "idx1") {
      f.idx1 = true;
      // Each entry takes 16 bytes: id, flags, position and size. A remainder is ignored, so 40
      // bytes give two entries. In the flags, 0x10 marks a key frame.
      for (size_t e = pos + 8; e + 16 <= std::min(b.size(), pos + 8 + size); e += 16) {
        AviChunk c;
        c.id.assign(reinterpret_cast<const char*>(&b[e]), 4);
        c.key = (U32(b, e + 4) & 0x10) != 0;
        c.pos = U32(b, e + 8);
        c.size = U32(b, e + 12);
        f.index.push_back(c);
      }
    }
    // A zero size would move the walk on by only eight bytes at a time through blank space, so it
    // ends here; an empty JUNK chunk is passed over.
    if (size == 0 && id != "JUNK") break;
    pos += 8 + size + (size & 1);
  }
  // The RIFF size leaves out the first 8 bytes, so the file it describes ends at size + 8, and the
  // 328-byte trailer starts at size - 320. With 10000 it covers 9680 to 10008. The lower bound
  // keeps the subtraction from wrapping.
  if (f.riffSize >= 320 && static_cast<int64_t>(f.riffSize) + 8 <= f.length) {
    size_t t = f.riffSize - 320;
    if (t + 328 <= b.size() && std::memcmp(&b[t], "JUNK", 4) == 0) {
      f.trailer = true;
      // The path ends at its first zero byte, or after 256 bytes if there is none.
      f.trailerPath = std::string(reinterpret_cast<const char*>(&b[t + 8]), strnlen(reinterpret_cast<const char*>(&b[t + 8]), 256));
      f.trailerMark.assign(reinterpret_cast<const char*>(&b[t + 322]), 6);
    }
  }
  return f;
}

// Reads the file again and cuts by the stored positions, so hostPath must name the file ReadAvi
// walked, unchanged since. The suffix is the last two letters of the id: "dc" picks 00dc and 01dc
// alike.
std::vector<std::vector<uint8_t>> AviFile::Payloads(const std::string& hostPath, const std::string& suffix) const {
  std::vector<uint8_t> b = ReadFile(hostPath);
  std::vector<std::vector<uint8_t>> out;
  for (const AviChunk& c : chunks)
    if (c.id.compare(2, 2, suffix) == 0)
      out.emplace_back(b.begin() + c.pos + 8, b.begin() + c.pos + 8 + c.size);
  return out;
}

// ---- ffprobe ------------------------------------------------------------------------------

Probe FfProbe(const std::string& hostPath) {
  Probe p;
  std::string out;
  int rc = RunCapture({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                       "stream=codec_type,codec_name,width,height,nb_read_frames,duration", "-of", "default",
                       hostPath},
                      &out);
  p.raw = out;
  // A failed run leaves ok false, with the output kept in raw for the test to show.
  if (rc != 0) return p;
  std::istringstream in(out);
  std::string line;
  std::map<std::string, std::string> s;
  bool haveVideo = false;
  // Runs at the end of each stream block. The first video stream fills the result and later ones
  // are passed over, while audio streams are all counted. "N/A" becomes -1 to keep it apart from a
  // true zero.
  auto flush = [&] {
    if (s["codec_type"] == "video" && !haveVideo) {
      haveVideo = true;
      p.codec = s["codec_name"];
      p.width = std::atoi(s["width"].c_str());
      p.height = std::atoi(s["height"].c_str());
      p.frames = s["nb_read_frames"] == "N/A" ? -1 : std::atoi(s["nb_read_frames"].c_str());
      p.duration = s["duration"] == "N/A" ? -1 : std::atof(s["duration"].c_str());
    }
    if (s["codec_type"] == "audio") p.audioStreams++;
    s.clear();
  };
  while (std::getline(in, line)) {
    if (line == "[/STREAM]") {
      flush();
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos) s[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // A file with sound alone is not ok, although its audio streams are counted.
  p.ok = haveVideo;
  return p;
}

}  // namespace mediatest

namespace mediatest {

std::vector<uint8_t> DecodeGray(const std::string& hostPath, int index, int width, int height) {
  std::string out;
  char sel[64];
  // The backslash keeps the filter parser from taking the comma as a separator: picture 3, counted
  // from 0, becomes select=eq(n\,3).
  std::snprintf(sel, sizeof sel, "select=eq(n\\,%d)", index);
  RunCapture({"ffmpeg", "-v", "error", "-i", hostPath, "-vf", sel, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
              "gray", "-"},
             &out);
  // Gray output is one byte a pixel, so 128 x 72 must give exactly 9216. A failed run, a missing
  // picture or another size gives an empty result, which makes the exit status unnecessary.
  if (out.size() != static_cast<size_t>(width) * height) return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int* width, int* height) {
  // Data without the FF D8 opening is turned away before libjpeg sees it, as the standard error
  // handler set below ends the process on a fatal error.
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  bool ok = jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK;
  if (ok) {
    jpeg_start_decompress(&d);
    std::vector<uint8_t> row(static_cast<size_t>(d.output_width) * d.output_components);
    JSAMPROW r = row.data();
    while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, &r, 1);
    *width = static_cast<int>(d.output_width);
    *height = static_cast<int>(d.output_height);
    // Finishing is allowed only once every row has been read, which is why the loop decodes the
    // whole picture although only its size is returned.
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return ok;
}

// An unset BB_BIN_DIR and a tool that can't be executed both give an empty path.
std::string AvimendPath() {
  const char* dir = getenv("BB_BIN_DIR");
  if (dir == nullptr) return {};
  std::string p = std::string(dir) + "/avimend";
  return access(p.c_str(), X_OK) == 0 ? p : std::string();
}

}  // namespace mediatest
