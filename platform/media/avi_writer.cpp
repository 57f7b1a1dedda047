/*
 * Builds the whole header block in memory, writes it at once, then appends chunks through
 * WriteChunk, which records an index entry for each one that reaches the file whole. pos_ marks
 * the end of the last whole chunk and, with index_, decides chunk offsets, the room left and where
 * Close puts the tail. Chunks are accepted only after a successful Open; a failed chunk write sets
 * failed_, which blocks more chunks until the next Open. The writer's own state has no lock, so
 * calls on one writer must not overlap.
 */
#include "media/avi_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "records/avi_trailer.h"

namespace bb::media {

namespace {

// One hook serves every writer in the process; being atomic, it can be swapped while another
// thread writes.
std::atomic<AviWriter::CutHook> g_cutHook{nullptr};

void Le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Sizes go in as 0 first and are patched with Set32 once the content behind them is known. Set32
// needs four bytes already present at its offset.
class Buf {
 public:
  void Id(const char* id) { b_.insert(b_.end(), id, id + 4); }
  void U32(uint32_t v) {
    uint8_t t[4];
    Le32(t, v);
    b_.insert(b_.end(), t, t + 4);
  }
  void U16(uint16_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    b_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Zero(size_t n) { b_.insert(b_.end(), n, 0); }
  size_t Size() const { return b_.size(); }
  void Set32(size_t at, uint32_t v) { Le32(&b_[at], v); }
  const std::vector<uint8_t>& Bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Repeats writev until everything is out, as one call may take only a part. With pieces of 8 and
// 100 bytes and 50 accepted, the first is passed over, the second moves on by 42 and 58 bytes
// remain. On false, part of the data may already be in the file.
bool WriteAll(int fd, const struct iovec* iov, int count) {
  std::vector<struct iovec> v(iov, iov + count);
  size_t i = 0;
  while (i < v.size()) {
    ssize_t w = ::writev(fd, &v[i], static_cast<int>(v.size() - i));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t left = static_cast<size_t>(w);
    while (i < v.size() && left >= v[i].iov_len) left -= v[i++].iov_len;
    if (i < v.size()) {
      v[i].iov_base = static_cast<uint8_t*>(v[i].iov_base) + left;
      v[i].iov_len -= left;
    }
  }
  return true;
}

// Opens a stream list: LIST, size (patched by CloseStrl), "strl", then the
// strh header with its fixed fields. Returns the strh data offset within b.
size_t OpenStrl(Buf& b, size_t* listAt, const char* type, const char* handler, uint32_t scale, uint32_t rate,
                uint32_t suggested, uint32_t sampleSize, int width, int height) {
  *listAt = b.Size();
  b.Id("LIST");
  b.U32(0);
  b.Id("strl");
  b.Id("strh");
  b.U32(56);
  size_t strh = b.Size();
  b.Id(type);
  b.Id(handler);
  b.U32(0);           // dwFlags
  b.U32(0);           // wPriority, wLanguage
  b.U32(0);           // dwInitialFrames
  b.U32(scale);
  b.U32(rate);
  b.U32(0);           // dwStart
  b.U32(0);           // dwLength: written at close
  b.U32(suggested);
  b.U32(0xFFFFFFFFu); // dwQuality
  b.U32(sampleSize);
  b.U16(0);
  b.U16(0);
  b.U16(static_cast<uint16_t>(width));
  b.U16(static_cast<uint16_t>(height));
  return strh;
}

// A list's size leaves out its id and the size field itself, hence the 8: the 124-byte video list
// stores 116.
void CloseStrl(Buf& b, size_t listAt) { b.Set32(listAt + 4, static_cast<uint32_t>(b.Size() - listAt - 8)); }

}  // namespace

void AviWriter::SetCutHook(CutHook hook) { g_cutHook.store(hook); }

// The hook is loaded once into h, so removing it between the test and the call cannot lead to a
// null call.
void AviWriter::Cut(CutPoint p) const {
  if (CutHook h = g_cutHook.load()) h(p, *this);
}

// A writer destroyed without Close leaves its file unfinished, with no index.
AviWriter::~AviWriter() { Abandon(); }

// Counts video only: 45 pictures at 30 a second give 1500 ms. The product is 64-bit so that a long
// recording does not overflow.
int64_t AviWriter::DurationMs() const {
  return streams_.fps > 0 ? static_cast<int64_t>(videoFrames_) * 1000 / streams_.fps : 0;
}

bool AviWriter::Open(const std::string& hostPath, const std::string& trailerPath, const AviStreams& s,
                     int64_t sizeLimit) {
  // A file still open is closed unfinished first, even when the new parameters are then refused.
  Abandon();
  // The stream header stores the picture size in 16-bit fields, hence 65535; fps is a divisor here
  // and in DurationMs.
  if (s.width <= 0 || s.height <= 0 || s.width > 65535 || s.height > 65535 || s.fps <= 0) return false;
  streams_ = s;
  hostPath_ = hostPath;
  trailerPath_ = trailerPath;
  sizeLimit_ = sizeLimit;
  failed_ = false;
  index_.clear();
  videoFrames_ = 0;
  audioBytes_ = 0;
  textCount_ = 0;
  maxChunk_ = 0;

  // Stream numbers: the video first, then audio, then the samples.
  int n = 0;
  // n moves on only for streams that are present, so a kind has no fixed number: samples are
  // "02tx" with audio but "01tx" without.
  auto id = [&](char* out, const char* kind) {
    out[0] = static_cast<char>('0' + n / 10);
    out[1] = static_cast<char>('0' + n % 10);
    out[2] = kind[0];
    out[3] = kind[1];
    n++;
  };
  id(videoId_, "dc");
  if (s.audio) id(audioId_, "wb");
  if (s.text) id(textId_, "tx");
  streamCount_ = n;

  // Bytes per block of 16-bit samples: 2 for mono, 4 for stereo, other counts clamped. Rate over
  // scale then gives blocks a second, 32000 / 2 = 16000 for mono at 16000. Close must clamp the
  // same way to turn bytes into blocks.
  const int blockAlign = 2 * std::clamp(s.audioChannels, 1, 2);
  Buf b;
  b.Id("RIFF");
  b.U32(0);
  b.Id("AVI ");
  size_t hdrl = b.Size();
  b.Id("LIST");
  b.U32(0);
  b.Id("hdrl");
  b.Id("avih");
  b.U32(56);
  size_t avih = b.Size();
  b.U32(static_cast<uint32_t>(1000000 / s.fps));  // dwMicroSecPerFrame
  b.U32(0);                                       // dwMaxBytesPerSec
  b.U32(0);                                       // dwPaddingGranularity
  b.U32(0);                                       // dwFlags: written at close
  b.U32(0);                                       // dwTotalFrames: written at close
  b.U32(0);                                       // dwInitialFrames
  b.U32(0);                                       // dwStreams: written at close
  b.U32(0);                                       // dwSuggestedBufferSize
  b.U32(static_cast<uint32_t>(s.width));
  b.U32(static_cast<uint32_t>(s.height));
  b.Zero(16);

  size_t list;
  size_t vstrh = OpenStrl(b, &list, "vids", "H264", 1, static_cast<uint32_t>(s.fps), 0, 0, s.width, s.height);
  b.Id("strf");
  b.U32(40);
  b.U32(40);
  b.U32(static_cast<uint32_t>(s.width));
  b.U32(static_cast<uint32_t>(s.height));
  b.U16(1);
  b.U16(24);
  b.Id("H264");
  b.U32(static_cast<uint32_t>(s.width) * static_cast<uint32_t>(s.height) * 3);
  b.Zero(16);  // resolution and colour counts: no palette
  CloseStrl(b, list);
  size_t astrh = 0, tstrh = 0;
  if (s.audio) {
    astrh = OpenStrl(b, &list, "auds", "\0\0\0\0", static_cast<uint32_t>(blockAlign),
                     static_cast<uint32_t>(s.sampleRate * blockAlign), 0, static_cast<uint32_t>(blockAlign), 0, 0);
    b.Id("strf");
    b.U32(16);
    b.U16(1);  // PCM
    b.U16(static_cast<uint16_t>(blockAlign / 2));
    b.U32(static_cast<uint32_t>(s.sampleRate));
    b.U32(static_cast<uint32_t>(s.sampleRate * blockAlign));
    b.U16(static_cast<uint16_t>(blockAlign));
    b.U16(16);
    CloseStrl(b, list);
  }
  if (s.text) {
    // The samples' stream carries the rate the repair tool writes (50), not
    // the sample rate: readers spread the samples over the recording.
    tstrh = OpenStrl(b, &list, "txts", "\0\0\0\0", 1, 50, 72, 0, 0, 0);
    b.Id("strf");
    b.U32(40);
    b.Zero(40);
    CloseStrl(b, list);
  }
  b.Set32(hdrl + 4, static_cast<uint32_t>(b.Size() - hdrl - 8));
  // Pad with a JUNK chunk up to the movi list.
  size_t junk = kAviMoviListAt - b.Size() - 8;
  // With video alone the headers end at 212, so the padding is 4084 - 212 - 8 = 3864 bytes; with
  // all three streams they end at 436 and it is 3640. Headers may grow to 4076 bytes before the
  // subtraction would wrap.
  b.Id("JUNK");
  b.U32(static_cast<uint32_t>(junk));
  b.Zero(junk);
  b.Id("LIST");
  b.U32(0);  // movi size: written at close
  b.Id("movi");

  // Buffer offsets serve as file offsets because the buffer is written from the start of the file.
  // An absent stream keeps 0 here, so Close has to test the stream flags before it patches.
  avihAt_ = static_cast<off_t>(avih);
  videoStrhAt_ = static_cast<off_t>(vstrh);
  audioStrhAt_ = static_cast<off_t>(astrh);
  textStrhAt_ = static_cast<off_t>(tstrh);

  fd_ = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct iovec iov = {const_cast<uint8_t*>(b.Bytes().data()), b.Size()};
  if (!WriteAll(fd_, &iov, 1)) {
    Abandon();
    return false;
  }
  pos_ = static_cast<int64_t>(b.Size());
  Cut(kCutHeaders);
  return true;
}

// Each chunk already written also claims 16 bytes of index. With a limit of 1000000 a fresh file
// has 1000000 - (4096 + 8 + 328) = 995568 left. The ceiling just below 4 GiB keeps offsets and
// sizes within their 32-bit fields.
int64_t AviWriter::RoomLeft() const {
  const int64_t limit = sizeLimit_ > 0 ? std::min<int64_t>(sizeLimit_, 0xFFFFFFF0LL) : 0xFFFFFFF0LL;
  return limit - (pos_ + 16 * static_cast<int64_t>(index_.size()) + 8 + kAviTrailerSize);
}

AviWriter::Result AviWriter::WriteChunk(const char id[4], const uint8_t* data, size_t size, uint32_t flags) {
  if (fd_ < 0 || failed_) return kError;
  // A refused size does not set failed_, so the recording can go on with the next chunk.
  if (size == 0 || size > kAviMaxChunk) return kError;
  // A 101-byte chunk gets one pad byte and needs 8 + 102 + 16 = 126 bytes of room, while its
  // header and index entry still say 101.
  const size_t pad = size & 1;
  // The chunk, its index entry, the index header and the trailer must fit.
  if (8 + static_cast<int64_t>(size + pad) + 16 > RoomLeft()) return kFull;

  uint8_t head[8];
  std::memcpy(head, id, 4);
  Le32(head + 4, static_cast<uint32_t>(size));
  static const uint8_t kPad = 0;
  bool ok;
  if (g_cutHook.load() != nullptr) {
    // With a test hook the chunk goes out in two halves, so the hook can
    // stop the writer between them.
    size_t half = size / 2;
    struct iovec first[2] = {{head, 8}, {const_cast<uint8_t*>(data), half}};
    ok = WriteAll(fd_, first, 2);
    if (ok) Cut(kCutInsideChunk);
    struct iovec rest[2] = {{const_cast<uint8_t*>(data) + half, size - half}, {const_cast<uint8_t*>(&kPad), pad}};
    ok = ok && WriteAll(fd_, rest, pad ? 2 : 1);
  } else {
    struct iovec iov[3] = {{head, 8}, {const_cast<uint8_t*>(data), size}, {const_cast<uint8_t*>(&kPad), pad}};
    ok = WriteAll(fd_, iov, pad ? 3 : 2);
  }
  if (!ok) {
    // Part of the chunk may now lie beyond pos_, and writev would carry on behind it. Further
    // chunks would no longer sit at the offsets the index gives them, so none are taken.
    failed_ = true;
    return kError;
  }
  IndexEntry e;
  std::memcpy(e.id, id, 4);
  e.flags = flags;
  // Taken before pos_ moves on, so it points at the chunk's header; the first chunk gets 4096.
  e.offset = static_cast<uint32_t>(pos_);
  e.size = static_cast<uint32_t>(size);
  index_.push_back(e);
  pos_ += 8 + static_cast<int64_t>(size + pad);
  maxChunk_ = std::max(maxChunk_, static_cast<uint32_t>(size));
  Cut(kCutChunk);
  return kOk;
}

AviWriter::Result AviWriter::WriteVideo(const uint8_t* data, size_t size, bool key) {
  // 0x10 is AVI's key-frame flag in the index. The count rises only on kOk, so it agrees with the
  // indexed chunks.
  Result r = WriteChunk(videoId_, data, size, key ? 0x10u : 0u);
  if (r == kOk) videoFrames_++;
  return r;
}

AviWriter::Result AviWriter::WriteAudio(const uint8_t* data, size_t size) {
  if (!streams_.audio) return kError;
  Result r = WriteChunk(audioId_, data, size, 0x10u);
  if (r == kOk) audioBytes_ += size;
  return r;
}

AviWriter::Result AviWriter::WriteText(const uint8_t* data, size_t size) {
  if (!streams_.text) return kError;
  Result r = WriteChunk(textId_, data, size, 0x10u);
  if (r == kOk) textCount_++;
  return r;
}

bool AviWriter::Flush() {
  if (fd_ < 0) return false;
  return ::fdatasync(fd_) == 0;
}

// Like WriteAll it continues after a partial write, but at a given offset and without moving the
// descriptor's own position.
bool AviWriter::PutAt(off_t at, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t w = ::pwrite(fd_, p, size, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    at += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool AviWriter::Put32At(off_t at, uint32_t v) {
  uint8_t t[4];
  Le32(t, v);
  return PutAt(at, t, 4);
}

bool AviWriter::Close() {
  if (fd_ < 0) return false;
  // After a failed chunk every write below is skipped, so the headers keep their zeros, but the
  // descriptor is still closed.
  bool ok = !failed_;
  // The index and the trailer, after the last chunk.
  std::vector<uint8_t> tail(8 + 16 * index_.size() + kAviTrailerSize, 0);
  std::memcpy(&tail[0], "idx1", 4);
  Le32(&tail[4], static_cast<uint32_t>(16 * index_.size()));
  uint8_t* p = &tail[8];
  for (const IndexEntry& e : index_) {
    std::memcpy(p, e.id, 4);
    Le32(p + 4, e.flags);
    Le32(p + 8, e.offset);
    Le32(p + 12, e.size);
    p += 16;
  }
  // The hash field holds the index's hash, which the integrity report checks.
  uint32_t lanes[kAviTrailerHashLanes];
  // The hash covers the 16-byte entries only, not the 8 bytes of idx1 header before them.
  AviIndexHash(&tail[8], 16 * index_.size(), lanes);
  uint8_t* t = p;
  std::memcpy(t, "JUNK", 4);
  Le32(t + 4, kAviTrailerSize - 8);
  // At most 255 bytes from offset 8 end before 263, so a zero byte remains ahead of the hash at
  // 264; a longer path is cut.
  std::memcpy(t + 8, trailerPath_.data(), std::min<size_t>(trailerPath_.size(), kAviTrailerPathMax));
  for (int i = 0; i < 5; i++) Le32(t + kAviTrailerHashAt + 4 * i, lanes[i]);
  std::memcpy(t + kAviTrailerMarkAt, kAviRecorderMark, 6);

  const off_t idxAt = static_cast<off_t>(pos_);
  const size_t idxLen = 8 + 16 * index_.size();
  ok = ok && PutAt(idxAt, tail.data(), idxLen);
  if (ok) Cut(kCutIndex);
  ok = ok && PutAt(idxAt + static_cast<off_t>(idxLen), t, kAviTrailerSize);
  if (ok) Cut(kCutTrailer);
  const int64_t end = pos_ + static_cast<int64_t>(tail.size());
  // Index and trailer are synced before any count changes, so that a cut cannot leave headers that
  // announce an index the disk does not hold.
  ok = ok && ::ftruncate(fd_, end) == 0 && ::fdatasync(fd_) == 0;

  // The counts, in place.
  const uint32_t moviSize = static_cast<uint32_t>(pos_ - (kAviMoviListAt + 8));
  // 0x110 joins AVI's has-index and interleaved flags. In a stream header +32 is the length and
  // +36 the suggested buffer size. The movi size includes the "movi" id, so a recording without
  // chunks stores 4.
  if (ok) {
    ok = Put32At(avihAt_ + 12, index_.empty() ? 0u : 0x110u) && Put32At(avihAt_ + 16, videoFrames_) &&
         Put32At(avihAt_ + 24, static_cast<uint32_t>(streamCount_)) &&
         Put32At(avihAt_ + 28, maxChunk_) && Put32At(videoStrhAt_ + 32, videoFrames_) &&
         Put32At(videoStrhAt_ + 36, maxChunk_) && Put32At(kAviMoviListAt + 4, moviSize);
    if (ok && streams_.audio) {
      const uint32_t align = 2 * static_cast<uint32_t>(std::clamp(streams_.audioChannels, 1, 2));
      // The length is in blocks, not bytes: 64000 bytes of mono are 32000.
      ok = Put32At(audioStrhAt_ + 32, static_cast<uint32_t>(audioBytes_ / align));
    }
    if (ok && streams_.text) ok = Put32At(textStrhAt_ + 32, textCount_);
    ok = ok && ::fdatasync(fd_) == 0;
  }
  if (ok) Cut(kCutCounts);
  // Last the RIFF size: from here on the file is a closed recording.
  ok = ok && Put32At(4, static_cast<uint32_t>(end - 8)) && ::fdatasync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok) failed_ = true;
  return ok;
}

// Counts, paths and failed_ stay readable until the next Open; a second call does nothing.
void AviWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace bb::media
