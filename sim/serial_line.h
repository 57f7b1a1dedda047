// A serial line of the board: a pseudo-terminal whose slave stands for a
// device node (a symlink in the board root): /dev/ttyS4 for the GPS
// receiver, /dev/ttyAMA1 for an OBD adapter, /dev/ttyAMA2 for a power
// microcontroller. The slave starts in canonical input without echo and
// without CR-to-NL, so each read of a program that keeps those settings
// returns one line whatever the timing; a program that sets the line raw,
// or another speed or parity, gets what it set. Bytes pass unchanged both
// ways. What the program writes is kept (Received), appended to
// <root>/sim/<device name>.tx (ttyS4.tx), and handed to the peer when one is set: a test's
// stand-in for the device at the far end, which answers with Send.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace bb::sim {

class SerialLine {
 public:
  explicit SerialLine(std::string root, std::string device = "/dev/ttyS4");
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  bool ok() const { return master_ >= 0; }
  // The slave's name (/dev/pts/N).
  const std::string& SlaveName() const { return slave_; }
  // Sends one line, ended with CR LF. Returns 0 or -1.
  int Send(const std::string& line);
  // Sends bytes as they are.
  int SendRaw(const std::string& bytes);
  // What the program has written to the line so far.
  std::string Received() const;

  // Called on the line's own thread with each piece the program writes, in
  // order; it may Send. Set it before the program opens the line, and keep
  // what it uses alive until the line is gone.
  using Peer = std::function<void(const std::string& bytes)>;
  void SetPeer(Peer peer);

 private:
  void Drain();

  std::string root_;
  std::string device_;
  std::string tx_;  // <root>/sim/<device name>.tx
  std::string slave_;
  int master_ = -1;
  int slaveFd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string received_;
  Peer peer_;
  std::thread drain_;
};

}  // namespace bb::sim
