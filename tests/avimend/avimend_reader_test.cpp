// The repair's reader hands out the file's own bytes whichever way it
// reads: a small read per header, or the sequential windows it turns to
// when reads wait for the disk (which a test cannot bring about, so the
// second reader is put into that mode by hand).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "avi_fixture.h"
#include "avimend_support.h"

extern "C" {
#include "avi_reader.h"
}

namespace {

TEST(AvimendReader, SameBytesFromHeaderReadsAndFromWindows) {
  avitest::Board board;
  const std::string file = board.File("/mnt/mmc/INF/bytes.bin");
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(3 * AVI_READ_WINDOW + 777);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  avifix::WriteAll(file, bytes);
  const int64_t len = static_cast<int64_t>(bytes.size());
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);

  avi_reader headers, windows;
  ASSERT_EQ(avi_reader_open(&headers, fd), 0);
  ASSERT_EQ(avi_reader_open(&windows, fd), 0);
  windows.streaming = 1;
  avi_read_ahead(&headers, 100);
  avi_read_ahead(&windows, 100);

  // A walk forward in steps of up to a chunk's size, with reads across the
  // end of a header read and of a window, and views as a search takes
  // them, some from a little way back (a search that starts inside the
  // last chunk).
  int64_t pos = 100;
  for (int i = 0; pos < len; i++) {
    for (avi_reader* r : {&headers, &windows}) {
      SCOPED_TRACE(std::string(r == &headers ? "header reads" : "windows") + " at " + std::to_string(pos));
      const size_t n = 1 + static_cast<size_t>(i % 64);
      uint8_t got[64];
      if (pos + int64_t(n) <= len) {
        ASSERT_EQ(avi_read(r, pos, got, n), 0);
        ASSERT_EQ(std::memcmp(got, &bytes[size_t(pos)], n), 0);
      } else {
        EXPECT_EQ(avi_read(r, pos, got, n), -1) << "a read past the end";
      }
      const unsigned char* p = nullptr;
      size_t avail = 0;
      const int64_t back = pos - int64_t(i % 5) * 1000;
      if (back >= 0) {
        ASSERT_EQ(avi_view(r, back, &p, &avail), 0);
        ASSERT_GE(avail, 1u);
        ASSERT_LE(back + int64_t(avail), len);
        ASSERT_EQ(std::memcmp(p, &bytes[size_t(back)], avail), 0);
      }
    }
    // Next: across the end of what one of the readers holds, or a step on.
    if (i % 4 < 2) {
      const avi_reader& r = i % 4 == 0 ? headers : windows;
      pos = std::max(pos + 1, r.at + int64_t(r.have) - 2);
    } else {
      pos += 1 + int64_t(rng() % 140000);
    }
  }
  const unsigned char* p = nullptr;
  size_t avail = 0;
  EXPECT_EQ(avi_view(&headers, len, &p, &avail), -1) << "a view at the end";
  avi_reader_close(&headers);
  avi_reader_close(&windows);
  ::close(fd);
}

}  // namespace
