/*
 * Builds AVI recordings byte by byte from a Spec and returns a Layout of file positions, so a file
 * can be cut, patched or compared without being parsed first. Write settles the chunks before the
 * headers, because the headers carry counts and the largest chunk size, and then places the
 * chunks, because their positions depend on the header length. WriteCut and WriteCutDrive shorten
 * a live file afterwards, so their Layout still describes the uncut one. Kept and KeptOnDisk hold
 * such a Layout against the bytes on disk to tell which chunks a repair keeps.
 */
#include "avi_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace avifix {

namespace {

constexpr int kAudioBlock = 4800;     // 2400 samples of 16-bit mono
constexpr int kAudioBlockUs = 150000; // 2400 / 16000 s
constexpr int kUserDataUs = 50000;    // 20 samples a second
constexpr int kUserDataSize = 72;

// Low byte first, as RIFF stores its numbers: 0x110 goes out as 10 01 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four bytes without looking for a terminator, which lets a handler of four zero
// bytes through.
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
// Overwrites four bytes already in b, for a size that is known only once the content after it has
// been appended.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes at absolute offsets; the gaps stay holes.
class Out {
 public:
  explicit Out(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot create " + path);
  }
  ~Out() {
    if (fd_ >= 0) ::close(fd_);
  }
  void At(int64_t pos, const uint8_t* p, size_t n) {
    // pwrite may take fewer bytes than asked, so the loop moves on by what was written.
    while (n > 0) {
      ssize_t w = ::pwrite(fd_, p, n, pos);
      if (w <= 0) throw std::runtime_error("write failed");
      p += w;
      n -= static_cast<size_t>(w);
      pos += w;
    }
  }
  void At(int64_t pos, const std::vector<uint8_t>& b) { At(pos, b.data(), b.size()); }
  void Length(int64_t len) {
    if (::ftruncate(fd_, len) != 0) throw std::runtime_error("truncate failed");
  }

 private:
  int fd_ = -1;
};

struct Event {
  int64_t us;
  int order;  // streams in number order at the same time
  int stream;
  int kind;   // 0 video, 1 audio, 2 user data
  int n;      // frame / block / sample number
};

std::vector<uint8_t> UserData(int n) {
  std::vector<uint8_t> d(kUserDataSize, 0);
  auto f32 = [&](size_t at, float v) { std::memcpy(&d[at], &v, 4); };
  f32(40, 0.01f * n);
  f32(44, -0.02f);
  f32(48, 1.0f);
  d[52] = 0x0F;
  f32(56, 42.5f);
  f32(60, 37.5665f);
  f32(64, 126.978f);
  uint32_t s = static_cast<uint32_t>(n / 20);
  std::memcpy(&d[68], &s, 4);
  return d;
}

}  // namespace

Layout Write(const std::string& path, const Spec& spec, Mode mode) {
  const bool live = mode == Mode::Live;
  const int vHeaders = spec.videoHeaders;
  // Ten is the limit because videoCount below has ten slots. The later stream numbers follow from
  // the result: one video stream gives 00dc, 01wb and 02tx, and without audio the user data
  // becomes 01tx.
  const int vStreams = std::min(spec.videoStreams < 0 ? vHeaders : spec.videoStreams, 10);
  const int textHeaders = spec.userData ? spec.textHeaders : 0;
  const int audioNo = vStreams;  // stream numbers follow the video streams
  const int textNo = vStreams + (spec.audio ? 1 : 0);
  std::mt19937 rng(spec.seed);

  // The stream chunks, interleaved by time.
  std::vector<Event> events;
  // 30 frames at 30 a second last 1000000 us, which gives seven audio blocks, starting at 0 to
  // 900000 us, and 20 user-data samples. The cast comes before the multiplication, which would
  // overflow an int from 2148 frames on.
  const int64_t durUs = static_cast<int64_t>(spec.frames) * 1000000 / spec.fps;
  for (int s = 0; s < vStreams; s++)
    for (int i = 0; i < spec.frames; i++) events.push_back({int64_t(i) * 1000000 / spec.fps, s, s, 0, i});
  if (spec.audio)
    for (int j = 0; int64_t(j) * kAudioBlockUs < durUs; j++)
      events.push_back({int64_t(j) * kAudioBlockUs, audioNo, audioNo, 1, j});
  if (spec.userData)
    for (int k = 0; int64_t(k) * kUserDataUs < durUs; k++)
      events.push_back({int64_t(k) * kUserDataUs, textNo, textNo, 2, k});
  // The order also fixes which frame gets which random size, since rng is drawn while walking the
  // sorted events.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.us != b.us ? a.us < b.us : a.order < b.order; });

  Layout L;
  std::vector<std::vector<uint8_t>> data;  // chunk data (only the written part when sparse)
  uint32_t maxVideo = 0;
  uint64_t audioBytes = 0;
  std::vector<uint32_t> videoCount(10, 0);
  uint32_t textCount = 0;
  for (const Event& e : events) {
    Chunk c;
    char id[5];
    std::vector<uint8_t> d;
    if (e.kind == 0) {
      std::snprintf(id, sizeof id, "%02ddc", e.stream);
      // With a gop of 10, frames 0, 10 and 20 are key. gop must not be 0.
      c.key = e.n % spec.gop == 0;
      if (e.stream == 0 && !spec.videoFrames.empty()) {
        d = spec.videoFrames[e.n % spec.videoFrames.size()];
        // Real frames are key by their content, not by gop: a four-byte start code, then the NAL
        // header of an H.264 SPS (0x67) or an H.265 VPS (0x40).
        c.key = d.size() >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1 && (d[4] == 0x67 || d[4] == 0x40);
        c.size = static_cast<uint32_t>(d.size());
      } else {
        uint32_t span = spec.videoMax - spec.videoMin;
        // Both limits can be drawn: 8 and 40 give a span of 32 and remainders 0 to 32. mt19937
        // output is fixed by the standard, so a seed gives the same sizes with another library; a
        // std distribution would not promise that.
        c.size = spec.videoMin + (span ? rng() % (span + 1) : 0);
        // This can pass videoMax by one: 3000 becomes 3001.
        if (spec.oddSizes) c.size |= 1;
        c.key = c.key && c.size >= 5;  // a shorter chunk cannot hold the start code
        // Read back as NAL types these are 7 (SPS) and 1 (a slice) for H.264, and 32 (VPS) and 1
        // for H.265.
        uint8_t nal = spec.codec == Codec::H264 ? (c.key ? 0x67 : 0x41) : (c.key ? 0x40 : 0x02);
        d = {0, 0, 0, 1, nal};
        // When sparse, d stays at the five bytes above while c.size counts the whole chunk, so
        // later positions come out as if the data had been written.
        if (!spec.sparse) {
          d.resize(c.size);
          for (uint32_t i = 5; i < c.size; i++) d[i] = static_cast<uint8_t>(e.n * 7 + e.stream * 31 + i);
        }
      }
      maxVideo = std::max(maxVideo, c.size);
      videoCount[e.stream]++;
    } else if (e.kind == 1) {
      std::snprintf(id, sizeof id, "%02dwb", e.stream);
      c.size = kAudioBlock + (spec.oddSizes ? 1 : 0);
      c.key = true;
      if (!spec.sparse) {
        d.resize(c.size);
        for (uint32_t i = 0; i < c.size; i++) d[i] = static_cast<uint8_t>((e.n * 13 + i) * 5);
      }
      audioBytes += c.size;
    } else {
      std::snprintf(id, sizeof id, "%02dtx", e.stream);
      d = UserData(e.n);
      if (spec.oddSizes) d.push_back(0);
      c.size = static_cast<uint32_t>(d.size());
      c.key = true;
      textCount++;
    }
    c.id = id;
    // data[i] belongs to L.chunks[i]: both grow by one per event, and the writing loop relies on
    // the shared index.
    L.chunks.push_back(c);
    data.push_back(std::move(d));
  }

  // Headers.
  const uint32_t width = 1920, height = 1080;
  std::vector<uint8_t> h;
  PutId(h, "RIFF");
  Put32(h, 0);  // set below
  PutId(h, "AVI ");
  // h starts at file offset 0, so its size is also the file position of what is appended next. The
  // other header positions are taken the same way.
  L.hdrlPos = static_cast<int64_t>(h.size());
  PutId(h, "LIST");
  Put32(h, 0);  // set below
  PutId(h, "hdrl");
  PutId(h, "avih");
  Put32(h, 56);
  L.avihPos = static_cast<int64_t>(h.size());
  // Counts streams that get chunks, not headers: three video headers with videoStreams 1, audio
  // and user data give 3.
  uint32_t streams = static_cast<uint32_t>(vStreams) + (spec.audio ? 1 : 0) + (spec.userData ? 1 : 0);
  Put32(h, 1000000 / spec.fps);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, live ? 0 : 0x110);
  Put32(h, live ? 0 : videoCount[0]);
  Put32(h, 0);
  Put32(h, live ? 0 : streams);
  Put32(h, maxVideo);
  Put32(h, width);
  Put32(h, height);
  for (int i = 0; i < 4; i++) Put32(h, 0);
  if (spec.hdrlJunk) {
    PutId(h, "JUNK");
    Put32(h, 18);
    h.insert(h.end(), 18, 0);
  }
  // Appends one stream list and notes where its strh data begins; dwLength lies 32 bytes into that
  // data. The LIST size is filled in last and leaves out its own id and size fields: with the
  // 40-byte video format it is 4 + 64 + 48 = 116.
  auto strl = [&](const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t length,
                  uint32_t sampleSize, const std::vector<uint8_t>& strf, std::vector<int64_t>& strhAt,
                  std::vector<int64_t>* strfAt) {
    size_t list = h.size();
    PutId(h, "LIST");
    Put32(h, 0);
    PutId(h, "strl");
    PutId(h, "strh");
    Put32(h, 56);
    strhAt.push_back(static_cast<int64_t>(h.size()));
    PutId(h, type);
    PutId(h, handler);
    Put32(h, 0);      // dwFlags
    Put32(h, 0);      // wPriority, wLanguage
    Put32(h, 0);      // dwInitialFrames
    Put32(h, scale);
    Put32(h, rate);
    Put32(h, 0);      // dwStart
    Put32(h, live ? 0 : length);
    Put32(h, 0);      // dwSuggestedBufferSize
    Put32(h, 0xFFFFFFFF);  // dwQuality
    Put32(h, sampleSize);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, static_cast<uint16_t>(width));
    Put16(h, static_cast<uint16_t>(height));
    PutId(h, "strf");
    Put32(h, static_cast<uint32_t>(strf.size()));
    if (strfAt) strfAt->push_back(static_cast<int64_t>(h.size()));
    h.insert(h.end(), strf.begin(), strf.end());
    // The pad byte is not part of the strf size, but the LIST size set next does include it.
    if (strf.size() & 1) h.push_back(0);
    Set32(h, list + 4, static_cast<uint32_t>(h.size() - list - 8));
  };
  std::vector<uint8_t> bih;
  Put32(bih, 40);
  Put32(bih, width);
  Put32(bih, height);
  Put16(bih, 1);
  Put16(bih, 24);
  PutId(bih, spec.codec == Codec::H264 ? "H264" : "HEVC");
  Put32(bih, width * height * 3);
  Put32(bih, 0);
  Put32(bih, 0);
  Put32(bih, 0);
  Put32(bih, 0);  // palette entries: none
  // Headers beyond the streams that have chunks get length 0, and the test against 10 keeps the
  // lookup inside videoCount.
  for (int s = 0; s < vHeaders; s++)
    strl("vids", spec.codec == Codec::H264 ? "H264" : "HEVC", 1, static_cast<uint32_t>(spec.fps),
         s < 10 ? videoCount[s] : 0, 0, bih, L.vidsStrh, &L.vidsStrf);
  if (spec.audio) {
    std::vector<uint8_t> wf;
    Put16(wf, 1);
    Put16(wf, 1);
    Put32(wf, 16000);
    Put32(wf, 32000);
    Put16(wf, 2);
    Put16(wf, 16);
    // The length is in 2-byte samples: seven blocks of 4800 bytes are 33600 bytes, so 16800. Rate
    // over scale, 32000 / 2, is the 16000 samples a second.
    strl("auds", "\0\0\0\0", 2, 32000, static_cast<uint32_t>(audioBytes / 2), 2, wf, L.audsStrh, nullptr);
  }
  for (int t = 0; t < textHeaders; t++)
    strl("txts", "\0\0\0\0", 1, 50, t == 0 ? textCount : 0, 0, std::vector<uint8_t>(40, 0), L.txtsStrh, nullptr);
  Set32(h, static_cast<size_t>(L.hdrlPos) + 4, static_cast<uint32_t>(h.size() - L.hdrlPos - 8));
  L.hdrlEnd = static_cast<int64_t>(h.size());
  if (spec.infoList) {
    PutId(h, "LIST");
    Put32(h, 4 + 8 + 8);
    PutId(h, "INFO");
    PutId(h, "ISFT");
    Put32(h, 8);
    const char sw[8] = "bb-rec";
    h.insert(h.end(), sw, sw + 8);
  }
  if (spec.topJunk) {
    PutId(h, "JUNK");
    Put32(h, 100);
    h.insert(h.end(), 100, 0);
  }
  L.moviPos = static_cast<int64_t>(h.size());
  PutId(h, "LIST");
  Put32(h, 0);  // set below
  PutId(h, "movi");

  int64_t pos = static_cast<int64_t>(h.size());
  // End() includes the pad byte, so a 3001-byte chunk puts the next header 8 + 3001 + 1 = 3010
  // bytes on. This must run before the index is built, which copies the positions.
  for (Chunk& c : L.chunks) {
    c.pos = pos;
    pos = c.End();
  }
  L.idx1Pos = pos;
  // The size counts from the word movi on, so a recording without chunks has 4.
  const uint64_t moviSize = static_cast<uint64_t>(pos - L.moviPos - 8);
  if (!live) Set32(h, static_cast<size_t>(L.moviPos) + 4, static_cast<uint32_t>(moviSize));

  std::vector<uint8_t> idx;
  PutId(idx, "idx1");
  Put32(idx, static_cast<uint32_t>(16 * L.chunks.size()));
  for (const Chunk& c : L.chunks) {
    PutId(idx, c.id.c_str());
    Put32(idx, c.key ? 0x10 : 0);
    // The offset is from the start of the file, not from the movi list.
    Put32(idx, static_cast<uint32_t>(c.pos));
    Put32(idx, c.size);
  }
  L.trailerPos = L.idx1Pos + static_cast<int64_t>(idx.size());
  // The trailer is an 8-byte JUNK header and 320 bytes of data.
  L.closedLen = L.trailerPos + 328;
  if (!live) Set32(h, 4, static_cast<uint32_t>(L.closedLen - 8));

  Out out(path);
  out.At(0, h);
  for (size_t i = 0; i < L.chunks.size(); i++) {
    const Chunk& c = L.chunks[i];
    std::vector<uint8_t> ch;
    PutId(ch, c.id.c_str());
    Put32(ch, c.size);
    ch.insert(ch.end(), data[i].begin(), data[i].end());
    // When sparse the pad stays a hole, which reads as 0; End() has already made room for it.
    if (!spec.sparse && (c.size & 1)) ch.push_back(0);
    out.At(c.pos, ch);
  }
  if (live) {
    // Needed when sparse: a last chunk left as a hole would otherwise end the file early. L still
    // gives the index and trailer positions of the closed form.
    out.Length(L.idx1Pos);
    return L;
  }
  out.At(L.idx1Pos, idx);
  std::vector<uint8_t> t(328, 0);
  std::memcpy(&t[0], "JUNK", 4);
  Set32(t, 4, 320);
  // The text field is bytes 8 to 263, and copying at most 255 leaves a closing zero. Longer
  // strings are cut here and below so that they do not run into the next field or past the end.
  std::memcpy(&t[8], spec.trailerPath.data(), std::min<size_t>(spec.trailerPath.size(), 255));
  std::memcpy(&t[264], spec.hash.data(), std::min<size_t>(spec.hash.size(), 20));
  std::memcpy(&t[322], spec.mark.data(), std::min<size_t>(spec.mark.size(), 6));
  out.At(L.trailerPos, t);
  out.Length(L.closedLen);
  return L;
}

Layout WriteCut(const std::string& path, const Spec& spec, int64_t len, int64_t preallocTo) {
  Layout L = Write(path, spec, Mode::Live);
  // The cut comes first because growing the file again fills it with zeros, so nothing after len
  // comes back.
  Resize(path, len);
  if (preallocTo > len) Resize(path, preallocTo);
  return L;
}

Layout WriteCutDrive(const std::string& path, int mib, bool sparse) {
  Spec s;
  s.sparse = sparse;
  s.fps = 30;
  s.gop = 30;
  s.videoMin = 60 * 1024;
  s.videoMax = 140 * 1024;
  // 100 KiB is the middle of the video size range, and 1600 bytes a frame are added on top. 1024
  // MiB gives 1073741824 / 104000 = 10324 frames, about 344 seconds.
  s.frames = static_cast<int>(int64_t(mib) * 1024 * 1024 / (100 * 1024 + 1600));
  Layout L = Write(path, s, Mode::Live);
  // Audio or user data may follow the last frame, so the search runs backwards. It needs a video
  // chunk to stop at, so mib must be at least 1, which gives 10 frames.
  size_t i = L.chunks.size() - 1;
  while (!L.chunks[i].IsVideo()) i--;
  Resize(path, L.chunks[i].pos + 8 + L.chunks[i].size / 2);
  return L;
}

bool StreamChunk(const uint8_t* h) {
  // The top byte is widened first, since a value of 0x80 or more shifted by 24 does not fit an
  // int.
  uint32_t size = h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24;
  bool suffix = (h[2] == 'd' && h[3] == 'c') || (h[2] == 'w' && h[3] == 'b') || (h[2] == 't' && h[3] == 'x');
  return suffix && size >= 1 && size <= 0x500000 && h[0] == '0' && h[1] >= '0' && h[1] <= '9';
}

namespace {

// Judges chunk i by what lies where chunk i + 1 should start, and stops at the first failure, so
// intact chunks after a damaged header are not kept. readAt lets one walk serve both a buffer and
// a file.
template <typename ReadAt>
std::vector<Chunk> KeptBy(const Layout& L, int64_t fileLen, ReadAt readAt) {
  std::vector<Chunk> kept;
  for (size_t i = 0; i < L.chunks.size(); i++) {
    const Chunk& c = L.chunks[i];
    int64_t q = i + 1 < L.chunks.size() ? L.chunks[i + 1].pos : L.idx1Pos;
    uint8_t h[8];
    // The bounds test must come before readAt, because the reader in Kept copies without checking.
    if (q + 8 > fileLen || !readAt(q, h, 8)) break;
    if ((h[0] == 'i' || h[0] == 'I') && std::memcmp(h + 1, "dx1", 3) == 0) {
      kept.push_back(c);
      break;
    }
    if (!StreamChunk(h)) break;
    // 13 is the 8-byte header and 5 bytes of data: with q at 1000, a file of 1013 bytes passes and
    // one of 1012 does not.
    if (h[2] == 'd' && q + 13 > fileLen) break;
    kept.push_back(c);
  }
  return kept;
}

}  // namespace

std::vector<Chunk> Kept(const Layout& L, const std::vector<uint8_t>& file) {
  return KeptBy(L, static_cast<int64_t>(file.size()), [&](int64_t at, uint8_t* out, size_t n) {
    std::memcpy(out, file.data() + at, n);
    return true;
  });
}

std::vector<Chunk> KeptOnDisk(const Layout& L, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  auto kept = KeptBy(L, FileSize(path), [&](int64_t at, uint8_t* out, size_t n) {
    // A short read counts as a failure and ends the walk.
    return ::pread(fd, out, n, at) == static_cast<ssize_t>(n);
  });
  ::close(fd);
  return kept;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> b(static_cast<size_t>(FileSize(path)));
  size_t got = 0;
  while (got < b.size()) {
    ssize_t r = ::read(fd, b.data() + got, b.size() - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  // If reading ended early, this drops the part of the buffer that was not filled.
  b.resize(got);
  return b;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  Out out(path);
  out.At(0, bytes);
}

void Patch(const std::string& path, int64_t at, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  // The result is held until the descriptor is closed, so the throw does not leak it.
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("patch failed");
}

void PatchU32(const std::string& path, int64_t at, uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; i++) b[i] = static_cast<char>(v >> (8 * i));
  Patch(path, at, b);
}

void Resize(const std::string& path, int64_t len) {
  if (::truncate(path.c_str(), len) != 0) throw std::runtime_error("cannot resize " + path);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_size;
}

uint32_t U32(const std::vector<uint8_t>& b, int64_t at) {
  // There is no range check: at + 4 must not exceed the size of b.
  const uint8_t* p = b.data() + at;
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& es, Codec codec) {
  // NAL unit starts (the position of the start code, 3 or 4 bytes).
  std::vector<std::pair<size_t, size_t>> nals;  // start code position, header position
  // The bound leaves room for the NAL header after the start code, so a code at the very end is
  // ignored.
  for (size_t i = 0; i + 3 < es.size(); i++) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
      // For 00 00 00 01 67 the match is at i = 1; the zero before it moves the start to 0, and the
      // header is at 4.
      size_t sc = (i > 0 && es[i - 1] == 0) ? i - 1 : i;
      nals.push_back({sc, i + 3});
      i += 2;
    }
  }
  std::vector<std::vector<uint8_t>> units;
  size_t unitStart = 0;
  bool haveVcl = false, open = false;
  for (size_t n = 0; n < nals.size(); n++) {
    uint8_t hdr = es[nals[n].second];
    int type = codec == Codec::H264 ? (hdr & 0x1F) : ((hdr >> 1) & 0x3F);
    bool vcl = codec == Codec::H264 ? (type == 1 || type == 5) : (type < 32);
    bool paramSet = codec == Codec::H264 ? (type == 7 || type == 9) : (type == 32 || type == 35);
    // A slice or SEI starts a unit only after a slice, so each picture must be coded as one slice.
    // NAL types 7, 8, 5, 1, 1 in H.264 give three units: 7 8 5, then 1, then 1.
    bool startsUnit = paramSet || (haveVcl && (vcl || type == 6 || type == 39));
    if (open && startsUnit) {
      units.emplace_back(es.begin() + unitStart, es.begin() + nals[n].first);
      haveVcl = false;
    }
    if (!open || startsUnit) unitStart = nals[n].first;
    open = true;
    haveVcl = haveVcl || vcl;
  }
  // No later start closes the last unit, so it runs to the end. A stream without start codes gives
  // no units.
  if (open) units.emplace_back(es.begin() + unitStart, es.end());
  return units;
}

}  // namespace avifix
