/*
 * Compares a recording with the positions the generator noted and with the chunks expected in its
 * index, and reports the first mismatch as text, or an empty string when there is none. Check
 * reads the file on disk and reaches the trailer from the RIFF size but the index from the
 * expected chunks, then requires the two to meet. CheckChangedOnly and CheckDataKept work on
 * before and after images in memory: one limits where bytes may differ, the other requires the
 * kept chunks to be identical.
 */
#include "avi_oracle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>

namespace avifix {

namespace {

class Reader {
 public:
  // A failed open does not throw here; ok() must be asked before reading.
  explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Get(int64_t at, void* out, size_t n) const {
    return at >= 0 && ::pread(fd_, out, n, at) == static_cast<ssize_t>(n);
  }
  std::string Id(int64_t at) const {
    char b[4];
    return Get(at, b, 4) ? std::string(b, 4) : std::string("????");
  }
  uint32_t U32(int64_t at) const {
    uint8_t b[4] = {0, 0, 0, 0};
    Get(at, b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  }

 private:
  int fd_;
};

// T must be wider than a byte, since a stream prints a uint8_t as a character.
template <typename T>
std::string Hex(T v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

}  // namespace

std::string RepairedTrailerText(const std::string& path) {
  bool sd = path.compare(0, 8, "/mnt/mmc") == 0;
  size_t slash = path.rfind('/');
  std::string prefix = sd ? "" : "/mnt/mmc/";
  // "/tmp/a.avi" and plain "a.avi" both become "/mnt/mmc/a.avi".
  std::string name = sd || slash == std::string::npos ? path : path.substr(slash + 1);
  if (prefix.size() + name.size() <= 255) return prefix + name;
  // Cuts the middle and keeps the last four characters, such as ".avi". With the 9-character
  // prefix that is 9 + 242 + 4 = 255.
  return prefix + name.substr(0, 255 - prefix.size() - 4) + name.substr(name.size() - 4);
}

std::string Check(const std::string& path, const Layout& L, const Expect& e) {
  Reader r(path);
  if (!r.ok()) return "cannot open " + path;
  const int64_t len = FileSize(path);
  if (r.Id(0) != "RIFF" || r.Id(8) != "AVI ") return "no RIFF AVI header";
  // Widened before adding 8, so a size near the 32-bit limit does not wrap.
  const int64_t riffEnd = int64_t(r.U32(4)) + 8;
  if (riffEnd > len) return "RIFF size " + std::to_string(riffEnd - 8) + " beyond the file (" + std::to_string(len) + ")";

  // Trailer.
  const int64_t t = riffEnd - 328;
  if (t < 12) return "no room for a trailer";
  std::vector<uint8_t> tr(328);
  r.Get(t, tr.data(), tr.size());
  if (std::memcmp(tr.data(), "JUNK", 4) != 0 || U32(tr, 4) != 320) return "no trailer at RIFF size - 320";
  const char* text = reinterpret_cast<const char*>(&tr[8]);
  // The field is 256 bytes, so a result of 256 means it holds no closing zero.
  size_t textLen = strnlen(text, 256);
  if (textLen > 255) return "trailer text not ended";
  if (std::string(text, textLen) != e.trailerText)
    return "trailer text '" + std::string(text, textLen) + "', want '" + e.trailerText + "'";
  for (size_t i = 8 + textLen; i < 264; i++)
    if (tr[i] != 0) return "trailer text field not NUL-padded";
  if (e.repaired) {
    for (int i = 264; i < 284; i++)
      if (tr[i] != 0xFF) return "trailer hash placeholder";
    for (int i = 284; i < 322; i++)
      if (tr[i] != 0) return "trailer bytes 284-322 not 0";
    if (std::memcmp(&tr[322], "MENDED", 6) != 0) return "trailer repaired mark";
  }

  // movi and idx1: movi runs to the end of the last indexed chunk (over
  // any damaged span skipped between indexed chunks), and idx1 follows.
  const int64_t idx = e.indexed.empty() ? L.moviPos + 12 : e.indexed.back().End();
  if (r.Id(L.moviPos) != "LIST" || r.Id(L.moviPos + 8) != "movi") return "movi LIST header";
  if (r.U32(L.moviPos + 4) != uint64_t(idx - L.moviPos - 8))
    return "movi size " + std::to_string(r.U32(L.moviPos + 4)) + ", want " + std::to_string(idx - L.moviPos - 8);
  if (r.Id(idx) != "idx1") return "no idx1 after the kept chunks at " + Hex(idx);
  const uint32_t n = r.U32(idx + 4) / 16;
  // This exact test must pass before the loop below: it makes n equal the expected count, which
  // keeps e.indexed[i] in range.
  if (r.U32(idx + 4) != 16 * e.indexed.size())
    return "idx1 has " + std::to_string(n) + " entries, want " + std::to_string(e.indexed.size());
  std::vector<uint8_t> entries(16 * size_t(n));
  if (n && !r.Get(idx + 8, entries.data(), entries.size())) return "idx1 cut short";
  for (uint32_t i = 0; i < n; i++) {
    const Chunk& c = e.indexed[i];
    const uint8_t* en = &entries[16 * i];
    std::string id(reinterpret_cast<const char*>(en), 4);
    uint32_t flags = U32(entries, 16 * i + 4), pos = U32(entries, 16 * i + 8), size = U32(entries, 16 * i + 12);
    // Audio and user-data entries must carry the key flag whatever the chunk says.
    bool key = c.IsVideo() ? c.key : true;
    std::string at = "idx1[" + std::to_string(i) + "] ";
    if (id != c.id || pos != uint64_t(c.pos) || size != c.size)
      return at + id + " at " + Hex(pos) + " size " + std::to_string(size) + ", want " + c.id + " at " + Hex(c.pos);
    if (flags != (key ? 0x10u : 0u)) return at + "flags " + Hex(flags);
    // The entry must also agree with the header on disk, which shows a chunk header that was
    // overwritten.
    if (r.Id(pos) != id || r.U32(int64_t(pos) + 4) != size) return at + "points at another chunk header";
  }
  if (idx + 8 + 16 * int64_t(n) != t) return "trailer does not follow idx1";

  // Counts.
  std::map<std::string, uint32_t> count;
  uint64_t audioBytes = 0;
  bool audio = false, textStream = false;
  for (const Chunk& c : e.indexed) {
    count[c.id]++;
    if (c.id.compare(2, 2, "wb") == 0) audio = true, audioBytes += c.size;
    if (c.id.compare(2, 2, "tx") == 0) textStream = true;
  }
  uint32_t videoKinds = 0;
  // Uses count.count because operator[] would insert a missing id. It must run before the
  // count["00dc"] lookup below for the same reason.
  for (int k = 0; k < 10; k++) videoKinds += count.count("0" + std::to_string(k) + "dc") ? 1 : 0;
  uint32_t texts = 0;
  for (const Chunk& c : e.indexed) texts += c.id.compare(2, 2, "tx") == 0;
  if (L.avihPos) {
    if (r.U32(L.avihPos + 12) != 0x110) return "avih dwFlags " + Hex(r.U32(L.avihPos + 12));
    if (r.U32(L.avihPos + 16) != count["00dc"]) return "avih dwTotalFrames " + std::to_string(r.U32(L.avihPos + 16));
    // Streams with indexed chunks are counted; a header without chunks adds nothing.
    uint32_t streams = videoKinds + audio + textStream;
    if (r.U32(L.avihPos + 24) != streams) return "avih dwStreams " + std::to_string(r.U32(L.avihPos + 24));
  }
  for (size_t k = 0; k < L.vidsStrh.size() && k < 10; k++) {
    uint32_t want = count["0" + std::to_string(k) + "dc"];
    if (r.U32(L.vidsStrh[k] + 32) != want)
      return "video strh " + std::to_string(k) + " dwLength " + std::to_string(r.U32(L.vidsStrh[k] + 32));
  }
  // 16-bit samples: 33600 bytes must give 16800.
  if (!L.audsStrh.empty() && r.U32(L.audsStrh[0] + 32) != audioBytes / 2) return "audio strh dwLength";
  if (!L.txtsStrh.empty()) {
    int64_t s = L.txtsStrh[0];
    if (r.U32(s + 20) != 1 || r.U32(s + 24) != 50 || r.U32(s + 28) != 0 || r.U32(s + 32) != texts)
      return "text strh scale/rate/start/length";
  }

  // Old data after the RIFF end.
  if (len - riffEnd > 128) {
    if (r.Id(riffEnd) != "JUNK" || r.U32(riffEnd + 4) != uint64_t(len - riffEnd - 8))
      return "old data after the trailer not covered";
  }
  return "";
}

std::string CheckChangedOnly(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                             const Layout& L, const std::vector<Chunk>& kept) {
  int64_t keptEnd = L.moviPos + 12;
  // The chunks are in file order, so the last one sets the end. With none kept, it is just after
  // the word movi.
  for (const Chunk& c : kept) keptEnd = c.End();
  return CheckChangedOnly(before, after, L, keptEnd);
}

std::string CheckChangedOnly(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                             const Layout& L, int64_t keptEnd) {
  // This also keeps after[i] in range in the loop below.
  if (after.size() < before.size()) return "the file shrank";
  // The ranges leave out their end. In avih, bytes 12 to 19 are flags and total frames, and 24 to
  // 27 the stream count; bytes 20 to 23 between them must stay as they were.
  std::vector<std::pair<int64_t, int64_t>> allowed = {{4, 8}, {L.moviPos, L.moviPos + 12}};
  if (L.avihPos) {
    allowed.push_back({L.avihPos + 12, L.avihPos + 20});
    allowed.push_back({L.avihPos + 24, L.avihPos + 28});
  }
  for (size_t k = 0; k < L.vidsStrh.size() && k < 10; k++) allowed.push_back({L.vidsStrh[k] + 32, L.vidsStrh[k] + 36});
  for (size_t k = 0; k < L.audsStrh.size() && k < 10; k++) allowed.push_back({L.audsStrh[k] + 32, L.audsStrh[k] + 36});
  if (!L.txtsStrh.empty()) allowed.push_back({L.txtsStrh[0] + 20, L.txtsStrh[0] + 36});
  for (size_t i = 0; i < before.size(); i++) {
    // From keptEnd on, differences are accepted, since the new index and trailer go there.
    if (before[i] == after[i] || int64_t(i) >= keptEnd) continue;
    bool ok = false;
    for (auto& a : allowed) ok = ok || (int64_t(i) >= a.first && int64_t(i) < a.second);
    if (!ok) return "byte " + Hex(i) + " changed outside the fields the repair writes";
  }
  return "";
}

std::string CheckDataKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const std::vector<Chunk>& kept) {
  for (const Chunk& c : kept) {
    // Header and data are compared, but not the pad byte of an odd chunk.
    int64_t end = c.pos + 8 + c.size;
    if (end > int64_t(before.size()) || end > int64_t(after.size())) return "chunk " + Hex(c.pos) + " beyond the file";
    if (std::memcmp(before.data() + c.pos, after.data() + c.pos, 8 + c.size) != 0)
      return "chunk " + c.id + " at " + Hex(c.pos) + " changed";
  }
  return "";
}

}  // namespace avifix
