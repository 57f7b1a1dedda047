// Generated recordings, cut, preallocated or closed, with a few bytes
// changed: the first bytes of the input choose the recording and the cut,
// the rest are changes of (offset, value). This reaches the stream walk
// and the rewrite far sooner than raw bytes do.
#include <algorithm>
#include <cctype>

#include "fuzz_support.h"

using namespace avifix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Spec s;
  s.videoHeaders = data[0] % 3 + 1;
  s.audio = data[0] & 0x04;
  s.userData = data[0] & 0x08;
  s.oddSizes = data[0] & 0x10;
  s.codec = data[0] & 0x20 ? Codec::H265 : Codec::H264;
  s.hdrlJunk = s.infoList = s.topJunk = data[0] & 0x40;
  s.frames = data[1] % 16 + 1;
  s.fps = 10;
  s.gop = data[2] % 5 + 1;
  s.videoMin = 1 + data[3] % 64;
  s.videoMax = s.videoMin + data[4] % 64;
  s.seed = data[5];
  const int mode = data[6] % 4;  // 0 cut, 1 closed and cut, 2 cut and preallocated, 3 closed naming another file
  if (mode == 3) s.trailerPath = "/mnt/mmc/EVT/other.avi";

  const std::string path = "/mnt/mmc/INF/20230704_093015_INF_1.tmp";
  const std::string file = fuzz::File(path);
  Layout l = Write(file, s, mode == 1 || mode == 3 ? Mode::Closed : Mode::Live);
  const int64_t full = FileSize(file);
  const int64_t cut = mode == 3 ? full : int64_t(data[7]) * full / 255;
  Resize(file, cut);
  if (mode == 2) Resize(file, cut + 1000);
  const std::vector<uint8_t> undamaged = ReadAll(file);
  std::vector<uint8_t> before = undamaged;
  size_t changes = 0;
  for (size_t i = 8; i + 3 <= size && !before.empty(); i += 3, changes++)
    before[(data[i] | data[i + 1] << 8) % before.size()] = data[i + 2];
  size_t firstChange = 0;
  while (firstChange < before.size() && before[firstChange] == undamaged[firstChange]) firstChange++;

  std::vector<uint8_t> after;
  const int status = fuzz::RepairChecked(path, before, &after);
  if (changes == 0) {
    // Unchanged recordings: exactly the chunks the rule keeps, and status
    // 0 exactly when every video stream keeps a chunk.
    std::vector<Chunk> kept = Kept(l, before);
    bool enough = true;
    for (int k = 0; k < s.videoHeaders; k++) {
      bool any = false;
      for (const Chunk& c : kept) any = any || c.id == "0" + std::to_string(k) + "dc";
      enough = enough && any;
    }
    // Only a closed recording can pass the test (when the cut spares the
    // path text of its trailer); it is then left as it is.
    const bool judgedGood = status == 0 && after == before;
    if (judgedGood && mode != 1) fuzz::Fail("a cut recording passed the test");
    if (!judgedGood && status != (enough ? 0 : 1)) fuzz::Fail("status " + std::to_string(status));
    if (status == 0 && !judgedGood) {
      WriteAll(file, after);
      std::string why = Check(file, l, {path, true, kept});
      if (why.empty()) why = CheckChangedOnly(before, after, l, kept);
      if (why.empty()) why = CheckDataKept(before, after, kept);
      unlink(file.c_str());
      if (!why.empty()) fuzz::Fail(why);
    }
  } else if (status == 0 && after != before && after.size() >= size_t(l.moviPos + 12) &&
             std::memcmp(&after[l.moviPos], "LIST", 4) == 0) {
    // Changed recordings: whatever the walk kept, the header writes stay
    // in their fields.
    int64_t keptEnd = l.moviPos + 8 + U32(after, l.moviPos + 4);
    std::string why = CheckChangedOnly(before, after, l, keptEnd);
    if (!why.empty()) fuzz::Fail(why);
    // No fewer frames than the damaged recording plays. Every chunk whose
    // header and the header after it lie before the first changed byte is
    // in the new index, whatever the damage after it. When every changed
    // chunk header is one the walk cannot take (and none reads idx1), the
    // walk finds its way past each of them: then every chunk whose own
    // header and the one after it are unchanged is in the index too. (A
    // size changed to another valid size may carry the walk past chunks.)
    bool headersRefused = true;
    auto unchanged = [&](int64_t at) {
      return at + 8 <= int64_t(before.size()) && std::memcmp(&before[at], &undamaged[at], 8) == 0;
    };
    for (const Chunk& c : l.chunks)
      if (c.pos + 8 <= int64_t(before.size()) && !unchanged(c.pos)) {
        const uint8_t* h = &before[c.pos];
        const bool idx1 = std::tolower(h[0]) == 'i' && std::tolower(h[1]) == 'd' && std::tolower(h[2]) == 'x' && h[3] == '1';
        if (StreamChunk(h) || idx1) headersRefused = false;
      }
    std::vector<int64_t> indexed;
    if (keptEnd + 8 <= int64_t(after.size()) && std::memcmp(&after[keptEnd], "idx1", 4) == 0)
      for (int64_t e = keptEnd + 8; e + 16 <= keptEnd + 8 + U32(after, keptEnd + 4) && e + 16 <= int64_t(after.size());
           e += 16)
        indexed.push_back(U32(after, e + 8));
    for (const Chunk& c : Kept(l, undamaged)) {
      const bool required = c.End() + 8 <= int64_t(firstChange) || (headersRefused && unchanged(c.pos) && unchanged(c.End()));
      if (required && std::find(indexed.begin(), indexed.end(), c.pos) == indexed.end())
        fuzz::Fail("chunk " + c.id + " at " + std::to_string(c.pos) + " is not indexed (first change at " +
                   std::to_string(firstChange) + ")");
    }
  }
  return 0;
}
