// Stands in for a program that corvad starts. Under the name it was started
// as (argv[0]'s last part) it appends "start <args>" to
// $BB_SIM_ROOT/peer-<name>.log, then waits for SIGTERM or SIGINT and
// appends "end".
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void Note(const std::string& file, const std::string& line) {
  FILE* f = std::fopen(file.c_str(), "a");
  if (f == nullptr) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);

  const char* root = std::getenv("BB_SIM_ROOT");
  if (root == nullptr) return 2;
  const char* slash = std::strrchr(argv[0], '/');
  std::string name = slash != nullptr ? slash + 1 : argv[0];
  std::string file = std::string(root) + "/peer-" + name + ".log";
  std::string line = "start";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  Note(file, line);

  int sig = 0;
  sigwait(&stop, &sig);
  Note(file, "end");
  return 0;
}
