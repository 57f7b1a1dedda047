/*
 * Sets up a simulated board with the real programs, runs them, and measures what they record. The
 * constructor prepares the board, program links and stored settings; Start then launches corvad,
 * and Cut ends the run and may be followed by another Start on the same card. Out, Files and
 * Thumbnails read what the run left on disk, while Probe judges one recording with ffmpeg and
 * ffprobe. PictureStep joins Probe and PictureClockMs to tell how many pictures lie between two
 * files.
 */
#include "run/run_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "process/process.h"
#include "settings/settings.h"
#include "support/child.h"
#include "support/text.h"

namespace runtest {

namespace {

constexpr const char* kPrograms[] = {"corvad", "correx", "corlink", "avimend"};

bb::sim::BoardOptions WithWifi(bb::sim::BoardOptions o) {
  o.wifiConfig = true;  // corlink finds its built-in configuration
  return o;
}

// ffprobe's "key=value" lines.
std::string Field(const std::string& out, const std::string& key) {
  size_t at = out.find(key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 1;
  // On a last line without a newline, find gives npos, and the huge count makes substr take the
  // rest.
  return out.substr(at, out.find('\n', at) - at);
}

}  // namespace

Device::Device(const DeviceOptions& options) : options_(options) {
  board_ = std::make_unique<bb::sim::TempBoard>(WithWifi(options.board));
  namespace fs = std::filesystem;
  const char* bin = std::getenv("BB_BIN_DIR");
  if (bin == nullptr) throw std::runtime_error("BB_BIN_DIR names the program folder");
  const std::string folder = Root() + "/mnt/blackbox/bin";
  for (const char* p : kPrograms) {
    // create_symlink fails on a name that exists, so whatever the board put there goes first.
    fs::remove(folder + "/" + p);
    fs::create_symlink(fs::path(bin) / p, folder + "/" + p);
  }
  // The owner's settings, as the phone would have left them: saved with
  // the card in, so the card holds its copy as a card of this device does.
  SettingSetDebeg(0, "KT-71A", "run");
  bool mounted = Board().MountCard() == 0;
  // The chain stops at the first setter that fails. The result is kept rather than thrown here, so
  // that the card is unmounted on failure too.
  bool stored = SetDriveFileSecondsValue(options.driveSeconds) == 0 &&
                SetPreEventSecondsValue(options.preEventSeconds) == 0 && SetEventSecondsValue(options.eventSeconds) == 0 &&
                SetParkFileSecondsValue(options.parkSeconds) == 0 && SettingSave(mounted ? 1 : 0) == 0;
  if (mounted) Board().UnmountCard();
  if (!stored) throw std::runtime_error("the file lengths were not stored");
}

Device::~Device() {
  // The programs must be gone before the board they run on is destroyed.
  Cut();
  board_.reset();
}

std::string Device::Out() const { return bbtest::ReadFile(Root() + "/corvad.out"); }

void Device::Start() {
  const std::string out = Root() + "/corvad.out";
  // O_APPEND keeps the output of earlier runs, so after a Cut and a second Start a text found by
  // Out may come from the first run.
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + out);
  corvad_ = bbtest::Start({Root() + "/mnt/blackbox/bin/corvad"},
                          {{"BB_DEBUG_APP", "1"}, {"BB_SIM_CAMERA_SIZE", options_.cameraSize}}, fd, fd);
  ::close(fd);
  if (corvad_ <= 0) throw std::runtime_error("corvad did not start");
}

void Device::Cut() {
  Board().CutPower();
  // Waits without a limit, so the power cut before it has to end corvad. Resetting the pid
  // afterwards lets the destructor call Cut again without a second wait.
  if (corvad_ > 0) ::waitpid(corvad_, nullptr, 0);
  corvad_ = -1;
}

bool Device::Running() const { return AppIsRunning("corvad") > 0 && AppIsRunning("correx") > 0; }

std::string Device::Card(const std::string& relative) const { return board_->board().CardPath(relative); }

// Gives full paths sorted by name, which is time order for names that begin with date and time. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> Device::Files(const std::string& folder, const std::string& suffix) const {
  std::vector<std::string> out;
  const std::string dir = Card(folder);
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 && n[0] != '.')
        out.push_back(dir + "/" + n);
    }
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Device::Thumbnails() const {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  // Read-only mode never creates the database, so a missing one yields no names. The handle is
  // closed even when opening fails, as SQLite requires.
  if (sqlite3_open_v2(Card("CONFIG/.thumb.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM thumb ORDER BY name", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return names;
}

bool WaitFor(const std::function<bool()>& pred, int ms) {
  const int64_t until = NowMs() + ms;
  while (NowMs() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, so a condition met during the final sleep still counts.
  return pred();
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Stem(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  return base.substr(0, base.rfind('.'));
}

Video Probe(const std::string& hostPath) {
  Video v;
  bbtest::Result decode =
      bbtest::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", hostPath, "-map", "0:v", "-f", "null", "-"}, {}, 30000);
  bbtest::Result probe =
      bbtest::Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                   "stream=nb_read_frames,width,height,r_frame_rate", "-of", "default=nw=1", hostPath},
                  {}, 30000);
  v.errors = decode.err + probe.err;
  v.frames = std::atoi(Field(probe.out, "nb_read_frames").c_str());
  v.width = std::atoi(Field(probe.out, "width").c_str());
  v.height = std::atoi(Field(probe.out, "height").c_str());
  const std::string rate = Field(probe.out, "r_frame_rate");
  const double num = std::atof(rate.c_str());
  const double den = rate.find('/') != std::string::npos ? std::atof(rate.c_str() + rate.find('/') + 1) : 1;
  // Length comes from the counted pictures, not the container's stated duration: 60 pictures at
  // "30/1" give 60 * 1 / 30 = 2.0 s.
  if (num > 0 && den > 0) v.seconds = v.frames * den / num;
  v.plays = decode.code() == 0 && probe.code() == 0 && decode.err.empty() && v.frames > 0;
  return v;
}

int PictureClockMs(const std::string& hostPath, int index, int width, int height) {
  // The comma is escaped because ffmpeg would otherwise read it as the end of the filter.
  const std::string select = "select=eq(n\\," + std::to_string(index) + ")";
  bbtest::Result r = bbtest::Run({"/usr/bin/ffmpeg", "-v", "error", "-i", hostPath, "-vf", select, "-frames:v", "1",
                                  "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                                 {}, 30000);
  if (r.out.size() != static_cast<size_t>(width) * height) return -1;
  // The block as the camera draws it: an eighth of the width, mid-grey,
  // a sixth of the height from two thirds down, crossing width - block
  // pixels in 4000 ms, at even places.
  const int bw = std::max(2, width / 8) & ~1, bh = std::max(2, height / 6) & ~1;
  // The row through the block's middle: for a height of 480, 320 + 80 / 2 = 360.
  const int row = ((height * 2 / 3) & ~1) + bh / 2;
  const auto* y = reinterpret_cast<const uint8_t*>(r.out.data()) + static_cast<size_t>(row) * width;
  int best = -1;
  long bestCost = 0;
  // Slides a block-wide window along the row and keeps the one closest to mid-grey; on a tie the
  // leftmost stays.
  for (int x = 0; x + bw <= width; x += 2) {
    long cost = 0;
    for (int i = 0; i < bw; ++i) cost += std::abs(static_cast<int>(y[x + i]) - 128);
    if (best < 0 || cost < bestCost) {
      best = x;
      bestCost = cost;
    }
  }
  // Allows an average difference of 8 grey levels per pixel.
  if (best < 0 || bestCost > 8L * bw) return -1;  // no grey block in the row
  // At width 640 the block is 80 wide, so a block at 280 gives 280 * 4000 / 560 = 2000 ms.
  return static_cast<int>(static_cast<int64_t>(best) * 4000 / (width - bw));
}

int PictureStep(const std::string& before, const std::string& after, int fps) {
  Video a = Probe(before), b = Probe(after);
  if (!a.plays || !b.plays || a.width != b.width) return -1;
  const int last = PictureClockMs(before, a.frames - 1, a.width, a.height);
  const int first = PictureClockMs(after, 0, b.width, b.height);
  if (last < 0 || first < 0) return -1;
  // Adding 4000 handles the block's return to the start: last 3980 and first 13 give 33 ms, and
  // (33 * 30 + 500) / 1000 = 1 picture. A repeated picture gives 0.
  const int delta = (first - last + 4000) % 4000;
  return (delta * fps + 500) / 1000;
}

}  // namespace runtest
