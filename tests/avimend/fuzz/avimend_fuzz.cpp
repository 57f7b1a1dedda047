// Any bytes as a recording, repaired once on the card and once elsewhere.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size), after;
  fuzz::RepairChecked("/mnt/mmc/INF/20230704_093015_INF_1.tmp", input, &after);
  fuzz::RepairChecked("/home/crash.avi", input, &after);
  return 0;
}
