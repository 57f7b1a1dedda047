// The library's second: sessions and the synchronous wait count in it.
#pragma once
#include <chrono>

namespace bb::http {

// Length of one library second in milliseconds: BB_HTTP_SECOND_MS when set
// to a positive number (read once), else 1000.
int SecondMs();
std::chrono::milliseconds LibrarySeconds(int n);

}  // namespace bb::http
