// Where the server listens on this board.
#pragma once
#include <netinet/in.h>

#include <string>

namespace bb::http {

struct ListenPlan {
  sockaddr_in addr{};     // address and port to bind (port 0: any free one)
  std::string portFile;   // where the bound port is published ("" for none)
};

// The device listens on every address at the configured port. The simulated
// board listens on 127.0.0.1 at a free port and publishes it in
// RuntimeDir()/http_<port>.port.
ListenPlan PlanListen(int configuredPort);
// Writes the bound port to the plan's port file (atomically). Returns 0.
int PublishPort(const ListenPlan& plan, int boundPort);
void UnpublishPort(const ListenPlan& plan);

}  // namespace bb::http
