// A fresh board root for one test: created in the temporary folder, the
// seam of this process pointed at it, removed again at the end (kept when
// BB_KEEP_BOARDS is set, for looking at after a failure).
#pragma once
#include <string>

#include "sim/sim_board.h"

namespace bb::sim {

class TempBoard {
 public:
  explicit TempBoard(const BoardOptions& options = {}, bool pointSeam = true);
  ~TempBoard();
  TempBoard(const TempBoard&) = delete;
  TempBoard& operator=(const TempBoard&) = delete;

  Board& board() { return board_; }
  Board* operator->() { return &board_; }
  const std::string& root() const { return board_.Root(); }

 private:
  Board board_;
};

// Removes a board root and everything below it. Refuses a folder that is
// not a board root. Returns 0 or -1.
int RemoveBoard(const std::string& root);

}  // namespace bb::sim
