// Test support: a board root per test, and avimend run in-process or as
// the program.
#pragma once
#include <string>
#include <vector>

namespace avitest {

// A fresh board root (BB_SIM_ROOT) for one test, removed afterwards.
class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  const std::string& root() const { return root_; }
  // The file standing for a device path ("/mnt/mmc/INF/x.tmp"); its folder is created.
  std::string File(const std::string& devicePath) const;

 private:
  std::string root_;
};

struct Result {
  int status = -1;
  std::string out;
  bool Says(const std::string& line) const { return out.find(line) != std::string::npos; }
};

// avimend_run with these arguments (without the program name).
Result RunTool(const std::vector<std::string>& args);
// The avimend program from BB_BIN_DIR.
Result RunProgram(const std::vector<std::string>& args);
// Any program on PATH; stdout and stderr together.
Result RunCommand(const std::vector<std::string>& argv);

}  // namespace avitest
