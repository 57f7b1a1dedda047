#include "board/sim_power.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "board/sim_state.h"

namespace bb::board::sim {

namespace {
std::string SuspendFile(const std::string& root) { return SimDir(root) + "/suspend"; }
}  // namespace

void SuspendBegins(const std::string& root, const std::string& text) {
  SaveKeyValues(SuspendFile(root), {{"pid", std::to_string(::getpid())}, {"state", text}});
}

void SuspendEnds(const std::string& root) { ::unlink(SuspendFile(root).c_str()); }

int SuspendedPid(const std::string& root) {
  auto kv = LoadKeyValues(SuspendFile(root));
  int pid = std::atoi(kv["pid"].c_str());
  if (pid <= 0) return 0;
  // A program killed in its suspend (a power cut) leaves the file behind.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return 0;
  return pid;
}

}  // namespace bb::board::sim
