// Simulated back end: network interfaces. The board's only interface is
// its Wi-Fi dongle's (board/sim_wifi.h).
#include <cerrno>

#include "board/board.h"
#include "board/sim_wifi.h"

namespace bb::board {

int InterfaceAddress(const std::string& interfaceName, std::string* address) {
  if (interfaceName.empty() || interfaceName.size() > 15) {
    errno = EINVAL;
    return -1;
  }
  return sim::WifiAddress(Root(), interfaceName, address);
}

}  // namespace bb::board
