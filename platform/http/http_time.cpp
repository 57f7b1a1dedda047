/*
 * Turns library seconds into real milliseconds; the length of a second comes from the test
 * override, else the environment, else 1000.
 */
#include "http/http_time.h"

#include <atomic>
#include <cstdlib>

#include "http/http_testing.h"

namespace bb::http {

namespace {

std::atomic<int> g_override{0};

int FromEnv() {
  const char* v = std::getenv("BB_HTTP_SECOND_MS");
  if (v == nullptr) return 1000;
  char* end = nullptr;
  long ms = std::strtol(v, &end, 10);
  // The whole text must be a number from 1 to 60000, so "500x" gives 1000.
  if (end == v || *end != '\0' || ms <= 0 || ms > 60000) return 1000;
  return static_cast<int>(ms);
}

}  // namespace

int SecondMs() {
  int o = g_override.load();
  if (o > 0) return o;
  static const int fromEnv = FromEnv();
  return fromEnv;
}

std::chrono::milliseconds LibrarySeconds(int n) {
  if (n < 0) n = 0;
  // Widened before multiplying, since 40000 * 60000 would overflow a 32-bit int.
  return std::chrono::milliseconds(static_cast<long long>(n) * SecondMs());
}

namespace testing {
void SetSecondMs(int ms) { g_override.store(ms > 0 ? ms : 0); }
}  // namespace testing

}  // namespace bb::http
