/*
 * Makes small closed AVI recordings with the real pipeline and tells from pixel colours which
 * simulated camera a picture shows. MakeRecording gives the pipeline a Card as its manager; Name
 * creates each .tmp file and Done renames it to .avi and notes the result, which MakeRecording
 * checks once the pipeline is gone. VideoLayerNow takes a snapshot of the board's layer as a pixel
 * function, the form that CameraOfRegion samples and passes to CameraOfColour.
 */
#include "recording_maker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "board/board.h"
#include "board/sim_fb_state.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"

namespace mediatest {

namespace {

// Lives on MakeRecording's stack and reaches the callbacks as a bare pointer, so the pipeline must
// be shut down before it goes out of scope. The mutex guards done and bad.
struct Card {
  const RecordingSpec* spec;
  std::mutex mu;
  std::vector<std::string> done;
  int bad = 0;
};

int Name(void* m, int channel, int, char* out, size_t size) {
  auto* c = static_cast<Card*>(m);
  std::snprintf(out, size, "%s/%s_%d.tmp", c->spec->folder.c_str(), c->spec->stem.c_str(), channel);
  // O_EXCL makes a leftover .tmp of the same name fail the call instead of being recorded over.
  int fd = ::open(bb::board::Path(out).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  ::close(fd);
  return 0;
}

void Done(void* m, int, const char* path, int channel, int bad) {
  auto* c = static_cast<Card*>(m);
  std::string p(path);
  // Relies on the four-character ending that Name gives, so ".tmp" is cut and ".avi" put in its
  // place.
  std::string to = p.substr(0, p.size() - 4) + ".avi";
  std::lock_guard<std::mutex> lock(c->mu);
  if (bad != 0 || std::rename(bb::board::Path(p).c_str(), bb::board::Path(to).c_str()) != 0) {
    c->bad++;
    return;
  }
  c->done.push_back(to);
}

// The bars of the simulated cameras (sim_camera.cpp) as BT.601 RGB.
const uint32_t kFrontBars[] = {0xffffff, 0xffff00, 0x01ffff, 0x00ff01, 0xff00fe, 0xfe0000, 0x0000ff, 0x000000};
const uint32_t kRearBars[] = {0xb9dcff, 0x3c7cff, 0xa60800, 0xf2bf36, 0x009146, 0xff45ff, 0x2f1d00, 0xe1fbc9};

// Squared distance over the three colour bytes, at most 576: 0xf2f2f2 is near white (3 * 13 * 13 =
// 507), 0xf0f0f0 is not (3 * 15 * 15 = 675).
bool Near(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int x = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    d += x * x;
  }
  return d <= 24 * 24;
}

}  // namespace

int CameraOfColour(uint32_t rgb) {
  // Near ignores the top byte, so without this check kNoVideo would pass for the front camera's
  // black bar.
  if (rgb > 0xffffff) return 0;
  for (uint32_t c : kFrontBars)
    if (Near(rgb, c)) return 1;
  // The order of the two loops does not matter: the closest front and rear bars, 0x000000 and
  // 0x2f1d00, lie about 55 apart, more than twice Near's radius of 24.
  for (uint32_t c : kRearBars)
    if (Near(rgb, c)) return 2;
  return 0;
}

int CameraOfRegion(const std::function<uint32_t(int x, int y)>& at, int x, int y, int w, int h) {
  int count[3] = {0, 0, 0};
  int looked = 0;
  for (int yy = y; yy < y + h; yy += 2) {
    for (int xx = x; xx < x + w; xx += 2) {
      count[CameraOfColour(at(xx, yy))]++;
      looked++;
    }
  }
  // A 120 x 100 region gives 3000 samples, of which 2250 must agree, so both cameras can never
  // qualify. An empty region returns 0 only because of the looked test, as 0 >= 0 would hold.
  for (int cam = 1; cam <= 2; ++cam)
    if (looked > 0 && count[cam] * 4 >= looked * 3) return cam;
  return 0;
}

std::function<uint32_t(int x, int y)> VideoLayerNow(const std::string& root) {
  // Zeroed first, so a missing or short layer file reads as kNoVideo. The shared pointer keeps the
  // snapshot alive in each copy of the returned function.
  auto px = std::make_shared<std::vector<uint8_t>>(480 * 320 * 4, 0);
  std::ifstream f(bb::board::sim::VideoLayerFile(root), std::ios::binary);
  f.read(reinterpret_cast<char*>(px->data()), static_cast<std::streamsize>(px->size()));
  return [px](int x, int y) {
    if (x < 0 || y < 0 || x >= 480 || y >= 320) return kNoVideo;
    const uint8_t* p = px->data() + (static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4;
    return p[3] == 0 ? kNoVideo : static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  };
}

std::vector<std::string> MakeRecording(const RecordingSpec& spec, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return std::vector<std::string>{};
  };
  std::error_code ec;
  std::filesystem::create_directories(bb::board::Path(spec.folder), ec);
  bb::media::testing::ManualMediaClock clock;
  VRKBB_INIT_PARAM init{};
  init.videoCount = spec.channels;
  init.audio = 1;
  VRKBB_HANDLE h = nullptr;
  if (VRKBB_Init(&h, &init) != 0) return fail("pipeline init");
  VRKBB_MEDIA_PARAM m{};
  m.videoCount = spec.channels;
  for (int i = 0; i < spec.channels; i++) {
    VRKBB_VIDEO_PARAM& v = m.video[i];
    v.enable = 1;
    v.channel = i;
    v.width = spec.width;
    v.height = spec.height;
    v.driveBitrate = v.parkBitrate = spec.bitrate;
    v.driveCaptureRate = v.parkCaptureRate = v.driveEncodeRate = v.parkEncodeRate = spec.fps;
    // Half a second of pictures but at least one: 10 fps gives 5, 1 fps would give 0 and is raised
    // to 1.
    v.gop = spec.gop > 0 ? spec.gop : (spec.fps / 2 > 0 ? spec.fps / 2 : 1);
    std::snprintf(v.captureFormat, sizeof v.captureFormat, "NV21");
    std::snprintf(v.encoder, sizeof v.encoder, "H264");
  }
  m.audio = {1, "default", 16000, 16, 1, 2400, 100, 0, nullptr};
  Card card;
  card.spec = &spec;
  VRKBB_START_PARAM s{};
  VRKBB_CARD_PARAM& c = s.card[0];
  c.enable = 1;
  std::snprintf(c.name, sizeof c.name, "SD-1");
  c.recordTypes = 1;
  c.startType = 1;
  // A minute longer than the recording, so no file change comes and each channel closes just one
  // file, as the count below demands.
  c.driveMs = spec.seconds * 1000 + 60000;
  c.manager = &card;
  c.name_cb = Name;
  c.done_cb = Done;
  bool ok = VRKBB_SetMedia(h, &m) == 0 && VRKBB_Start(h, &s) == 0 &&
            VRKBB_TestAdvance(h, static_cast<int64_t>(spec.seconds) * 1000) == 0;
  // Stop stands before the && so that it runs even after a failed step.
  ok = VRKBB_Stop(h, 0) == 0 && ok;
  VRKBB_Deinit(h);
  if (!ok) return fail("pipeline run");
  std::lock_guard<std::mutex> lock(card.mu);
  if (card.bad != 0 || static_cast<int>(card.done.size()) != spec.channels) return fail("recordings not closed");
  std::vector<std::string> out = card.done;
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mediatest
