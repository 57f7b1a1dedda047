// A real HTTP client for the tests: runs curl (loopback addresses only)
// and hands back the status, the reply headers and the body.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace bbtest {

struct CurlReply {
  int status = 0;                              // 0 when curl could not connect
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string Header(const std::string& lowerName) const;
};

// Runs curl on url with extra arguments (e.g. {"-F", "file=@/tmp/x"}).
CurlReply Curl(const std::string& url, const std::vector<std::string>& extra = {});

// Reads a whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace bbtest
