// The board's serial GPS line: a pseudo-terminal whose slave stands for
// /dev/ttyS4 (a symlink in the board root). The slave is set to canonical
// input without echo and without CR-to-NL, so each read of the program
// returns one sentence whatever the timing; output passes unchanged.
// Bytes that the program writes to the line are kept (Received) and
// appended to <root>/sim/gps.tx.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace bb::sim {

class GpsLine {
 public:
  explicit GpsLine(std::string root, std::string device = "/dev/ttyS4");
  ~GpsLine();
  GpsLine(const GpsLine&) = delete;
  GpsLine& operator=(const GpsLine&) = delete;

  bool ok() const { return master_ >= 0; }
  // The slave's name (/dev/pts/N).
  const std::string& SlaveName() const { return slave_; }
  // Sends one sentence, ended with CR LF. Returns 0 or -1.
  int Send(const std::string& sentence);
  // Sends bytes as they are.
  int SendRaw(const std::string& bytes);
  // What the program has written to the line so far.
  std::string Received() const;

 private:
  void Drain();

  std::string root_;
  std::string device_;
  std::string slave_;
  int master_ = -1;
  int slaveFd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread drain_;
};

}  // namespace bb::sim
