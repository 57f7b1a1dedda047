// The reports drivers post to the state machine, taken off the in-process
// queue.
#pragma once
#include <vector>

#include "ipc/ipc.h"
#include "mem/bb_mem.h"

namespace drv_test {

struct Post {
  int id;
  int param;
  bool operator==(const Post& o) const { return id == o.id && param == o.param; }
};

inline std::vector<Post> TakePosts() {
  std::vector<Post> out;
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, 100) == 1) {
    out.push_back({m.id, m.param1});
    bbMemFree(m.payload);
  }
  return out;
}

}  // namespace drv_test
