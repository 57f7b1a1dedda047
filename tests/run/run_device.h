// The device on a simulated board, for the end-to-end runs and the
// benchmarks: the real corvad, correx, corlink and avimend in the board's
// program folder, the file lengths in the settings store, small camera
// pictures; and the judges of what lands on the card (ffprobe, the picture
// clock of the simulated camera).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/temp_board.h"

namespace runtest {

struct DeviceOptions {
  // File lengths in seconds, from the settings store.
  int driveSeconds = 2;
  int preEventSeconds = 2;
  int eventSeconds = 3;
  int parkSeconds = 3;
  // The camera's picture, WxH; the picture clock needs 640 or more across.
  std::string cameraSize = "640x360";
  bb::sim::BoardOptions board;
};

class Device {
 public:
  explicit Device(const DeviceOptions& options = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bb::sim::Board& Board() { return board_->board(); }
  const std::string& Root() const { return board_->root(); }
  // corvad's output, with the programs it started.
  std::string Out() const;

  // Starts corvad as the board's start script does.
  void Start();
  // The supply is cut: every program of the board dies at once.
  void Cut();
  // corvad and correx both run.
  bool Running() const;

  // The host path of a file on the card.
  std::string Card(const std::string& relative) const;
  // Host paths of the files of a card folder ("INF", "EVENT", ...) whose
  // names end in suffix, oldest name first.
  std::vector<std::string> Files(const std::string& folder, const std::string& suffix) const;
  // Names the thumbnail database holds.
  std::vector<std::string> Thumbnails() const;

 private:
  DeviceOptions options_;
  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t corvad_ = -1;
};

// Polls pred every 10 ms for up to ms milliseconds.
bool WaitFor(const std::function<bool()>& pred, int ms);
// The steady clock in milliseconds.
int64_t NowMs();
// The base name of a path without its extension.
std::string Stem(const std::string& path);

// What ffprobe makes of a recording's video.
struct Video {
  bool plays = false;  // decodes without an error
  int frames = 0;
  double seconds = 0;  // frames at the file's rate
  int width = 0, height = 0;
  std::string errors;
};
Video Probe(const std::string& hostPath);

// The simulated camera moves a grey block across its lower half every
// four seconds of media time: its place in picture `index` of a recording
// gives that picture's media time modulo 4000 ms (-1 when not found).
int PictureClockMs(const std::string& hostPath, int index, int width, int height);
// Pictures between the last of one file and the first of the next (1 when
// they follow each other, 0 when the picture repeats, 2 and more when
// pictures were lost), at fps pictures a second.
int PictureStep(const std::string& before, const std::string& after, int fps);

}  // namespace runtest
