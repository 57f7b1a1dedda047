// gzip of a whole file in memory (the history downloads): no scratch file,
// no RAM disk to mount, nothing shared between two downloads.
#pragma once
#include <string>

// Compresses the file at hostPath with gzip level 1 into out. Returns 0, or
// -1 when the file cannot be read or the compression fails (out is then
// empty).
int NetGzipFile(const std::string& hostPath, std::string* out);
