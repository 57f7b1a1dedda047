// Records on the board until it is killed: one camera of 128 x 72 at 10
// pictures a second, one-second drive files with sound and sensor samples,
// into the folder given (a board path), synced every second.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "board/board.h"
#include "media/vrkbb.h"

namespace {

// Set in main before VRKBB_Init and only read afterwards, so the callbacks use it without a lock.
std::string g_folder;
std::atomic<int> g_seq{0};

int Name(void*, int channel, int kind, char* out, size_t size) {
  int s = g_seq++;
  std::snprintf(out, size, "%s/20230704_0930%02d_INF_%d.tmp", g_folder.c_str(), s % 60, channel);
  // Creates the file empty under its new name. O_EXCL refuses a name that already exists, which
  // goes back as -1 instead of reusing the older file.
  int fd = ::open(bb::board::Path(out).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  ::close(fd);
  return 0;
}

void Done(void*, int, const char* path, int, int bad) {
  std::string p(path);
  if (bad == VRKBB_DONE_UNFINISHED) return;  // kept as it is, for repair
  if (bad > 0) {
    ::unlink(bb::board::Path(p).c_str());
    return;
  }
  // Name ended the path in .tmp, so dropping four characters leaves the stem: x_INF_1.tmp becomes
  // x_INF_1.avi.
  std::string to = p.substr(0, p.size() - 4) + ".avi";
  ::rename(bb::board::Path(p).c_str(), bb::board::Path(to).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: media_rec_tool <board folder>\n");
    return 2;
  }
  g_folder = argv[1];
  VRKBB_INIT_PARAM init{};
  init.videoCount = 1;
  init.audio = 1;
  VRKBB_HANDLE h = nullptr;
  if (VRKBB_Init(&h, &init) != 0) return 1;
  VRKBB_MEDIA_PARAM m{};
  m.videoCount = 1;
  VRKBB_VIDEO_PARAM& v = m.video[0];
  v.enable = 1;
  v.width = 128;
  v.height = 72;
  v.driveBitrate = v.parkBitrate = 300000;
  v.driveCaptureRate = v.parkCaptureRate = 10;
  v.driveEncodeRate = v.parkEncodeRate = 10;
  v.gop = 5;
  v.userData = 1;
  // Filled by position, so the values must stay in the order the struct declares them. 2400 frames
  // at 16000 a second last 150 ms.
  m.audio = {1, "default", 16000, 16, 1, 2400, 100, 0, nullptr};
  m.userDataRate = 20;
  if (VRKBB_SetMedia(h, &m) != 0) return 1;
  VRKBB_START_PARAM s{};
  VRKBB_CARD_PARAM& c = s.card[0];
  c.enable = 1;
  c.recordTypes = 1;
  c.startType = 1;
  c.driveMs = 1000;
  c.syncFlush = 1;
  c.name_cb = Name;
  c.done_cb = Done;
  if (VRKBB_Start(h, &s) != 0) return 1;
  uint8_t sample[72] = {0};
  for (uint32_t i = 0;; i++) {
    // The running number fills the last four of the 72 bytes, so successive samples differ. The 50
    // ms sleep below gives about the 20 a second set in userDataRate.
    std::memcpy(sample + 68, &i, 4);
    VRKBB_PutData(h, 0, sample, sizeof sample);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
