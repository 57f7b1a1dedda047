/*
 * Runs the curl program as a child process and builds a reply from the files it leaves. Each call
 * has its own temporary folder for the body, headers and status code, so calls from several
 * threads do not mix. The call blocks until curl exits, then reads the files and removes them.
 */
#include "curl_client.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bbtest {

std::string CurlReply::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

CurlReply Curl(const std::string& url, const std::vector<std::string>& extra) {
  char dir[] = "/tmp/bb-curl-XXXXXX";
  CurlReply reply;
  if (mkdtemp(dir) == nullptr) return reply;
  std::string bodyFile = std::string(dir) + "/body";
  std::string headFile = std::string(dir) + "/head";
  std::string codeFile = std::string(dir) + "/code";

  // Proxies set in the environment are bypassed, and -g makes curl take brackets and braces in the
  // URL literally.
  std::vector<std::string> args = {"curl", "-sS", "--noproxy", "*", "--max-time", "60", "-g",
                                   "-o", bodyFile, "-D", headFile, "-w", "%{http_code}"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  pid_t pid = fork();
  if (pid == 0) {
    FILE* out = freopen(codeFile.c_str(), "w", stdout);
    (void)out;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("curl", argv.data());
    // _exit keeps the child from running the test process's exit handlers. The code file stays
    // empty, so status becomes 0.
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  reply.status = std::atoi(ReadFile(codeFile).c_str());
  reply.body = ReadFile(bodyFile);
  std::istringstream hs(ReadFile(headFile));
  std::string line;
  while (std::getline(hs, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    // Skips the status line and the blank line that ends the headers.
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    reply.headers.emplace(name, value);
  }
  unlink(bodyFile.c_str());
  unlink(headFile.c_str());
  unlink(codeFile.c_str());
  rmdir(dir);
  return reply;
}

}  // namespace bbtest
