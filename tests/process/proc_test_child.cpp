// Child program of the process tests.
//   proc_test_child wait <file>         writes "ready", then waits; SIGTERM
//                                       appends "term" and exits 0
//   proc_test_child ignore-term <file>  the same, but lives on after SIGTERM
//   proc_test_child exit <n>            exits with status n
//   proc_test_child signal <n>          ends itself with signal n
//   proc_test_child args <file> ...     writes each argument + '\0' to file
//   proc_test_child env <file> <var>    writes the value of var to file
//   proc_test_child self <file>         writes AppIsRunning(own name)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "process/process.h"

namespace {

int g_fd = -1;
bool g_exitOnTerm = true;

void Append(const char* text) {
  ssize_t n = write(g_fd, text, strlen(text));
  (void)n;
}

void OnTerm(int) {
  Append("term\n");
  if (g_exitOnTerm) _exit(0);
}

int OpenOut(const char* path) { return open(path, O_WRONLY | O_CREAT | O_APPEND, 0600); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "signal") {
    raise(std::atoi(argv[2]));  // with the action and mask it was started with
    return 3;
  }
  if (mode == "self") {
    // AppIsRunning for this program's own name, asked from inside it.
    const char* slash = strrchr(argv[0], '/');
    std::string text = std::to_string(AppIsRunning(slash != nullptr ? slash + 1 : argv[0]));
    int fd = OpenOut(argv[2]);
    ssize_t n = write(fd, text.data(), text.size());
    return n > 0 ? 0 : 4;
  }
  g_fd = OpenOut(argv[2]);
  if (g_fd < 0) return 4;
  if (mode == "wait" || mode == "ignore-term") {
    g_exitOnTerm = mode == "wait";
    // Lives on after the test when a test fails: let go of its output.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    signal(SIGTERM, OnTerm);
    Append("ready\n");
    for (;;) pause();
  }
  if (mode == "args") {
    std::string all;
    for (int i = 0; i < argc; ++i) all.append(argv[i], strlen(argv[i]) + 1);
    ssize_t n = write(g_fd, all.data(), all.size());
    return n == static_cast<ssize_t>(all.size()) ? 0 : 5;
  }
  if (mode == "env" && argc > 3) {
    const char* v = getenv(argv[3]);
    Append(v != nullptr ? v : "(unset)");
    return 0;
  }
  return 2;
}
