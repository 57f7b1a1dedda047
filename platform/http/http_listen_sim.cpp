// The simulated board's listening rule: loopback only, a free port chosen
// by the kernel, published in the board's runtime folder for the tests,
// the tools and the benchmarks.
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "board/board.h"
#include "http/http.h"
#include "http/http_listen.h"

namespace bb::http {

ListenPlan PlanListen(int configuredPort) {
  ListenPlan plan;
  plan.addr.sin_family = AF_INET;
  plan.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  plan.addr.sin_port = 0;
  plan.portFile = bb::board::RuntimeDir() + "/http_" + std::to_string(configuredPort) + ".port";
  return plan;
}

int PublishPort(const ListenPlan& plan, int boundPort) {
  if (plan.portFile.empty()) return 0;
  std::string tmp = plan.portFile + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d\n", boundPort);
  bool ok = ::write(fd, buf, n) == n;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), plan.portFile.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return -1;
  }
  return 0;
}

void UnpublishPort(const ListenPlan& plan) {
  if (!plan.portFile.empty()) ::unlink(plan.portFile.c_str());
}

}  // namespace bb::http

// Streams from the simulated board never leave the machine.
int KSR_HttpStreamTargetAllowed(const char* address) {
  in_addr a;
  if (address == nullptr || inet_pton(AF_INET, address, &a) != 1) return 0;
  return (ntohl(a.s_addr) >> 24) == 127 ? 1 : 0;
}
