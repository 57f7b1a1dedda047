// Generated recordings, cut, preallocated or closed, with a few bytes
// changed: the first bytes of the input choose the recording and the cut,
// the rest are changes of (offset, value). This reaches the stream walk
// and the rewrite far sooner than raw bytes do.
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
  std::vector<uint8_t> before = ReadAll(file);
  size_t changes = 0;
  for (size_t i = 8; i + 3 <= size && !before.empty(); i += 3, changes++)
    before[(data[i] | data[i + 1] << 8) % before.size()] = data[i + 2];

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
  }
  return 0;
}
