// Hook of the thumbnail cache for tests and benchmarks: the thumbnail
// library's three calls replaced (an empty member keeps the real one).
// Product code never sets it.
#pragma once
#include <functional>

#include "filedb/thumb_db.h"

namespace corvis::testing {

struct ThumbLibrary {
  std::function<THUMB_FILE*()> open;
  std::function<int(THUMB_FILE*, const char*, THUMB_PICTURE*)> fetch;
  std::function<void(THUMB_FILE*)> close;
};
void SetThumbLibrary(ThumbLibrary library);

}  // namespace corvis::testing
