/*
 * Sets and describes the code the rear camera's receiver reports on each channel, with the state
 * kept under the board root.
 */
#include "sim/rear_board.h"

namespace bb::sim {

namespace st = bb::board::sim;

int SetRearCamera(Board& board, int ch, const std::string& code) {
  std::string code2 = code == "none" ? "00" : code;
  // The journal entry follows only a stored code; "none" on channel 0 is logged as "0 00".
  if (st::SetRearCode(board.Root(), ch, code2) != 0) return -1;
  st::Journal(board.Root(), "rear", std::to_string(ch) + " " + code2);
  return 0;
}

std::string DescribeRear(const Board& board) {
  std::string out = std::string("rear camera: ") + (st::RearPowered(board.Root()) ? "powered" : "not powered");
  for (int ch = 0; ch < st::kRearReceiverChannels; ++ch) {
    out += ", status" + std::to_string(ch) + "=" + board.Node(st::RearStatusNode(ch)) + " (camera " +
           st::RearCode(board.Root(), ch) + ")";
  }
  return out + "\n";
}

}  // namespace bb::sim
