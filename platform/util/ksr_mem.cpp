/*
 * Zeroed heap blocks with a hidden size header in front, so that freeing a block can take its
 * bytes off the process-wide counters without being told the size.
 */
#include "util/ksr_mem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Each block carries its size in front, aligned for any type.
constexpr size_t kHead = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

std::atomic<size_t> g_blocks{0};
std::atomic<size_t> g_bytes{0};

}  // namespace

void* KSR_MemAlloc(size_t size) {
  // Keeps kHead + size from wrapping round to a small number, which would give a block shorter
  // than asked for.
  if (size > SIZE_MAX - kHead) return nullptr;
  auto* p = static_cast<unsigned char*>(std::calloc(1, kHead + size));
  if (p == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(p) = size;
  g_blocks++;
  g_bytes += size;
  return p + kHead;
}

void KSR_MemFree(void* ptr) {
  if (ptr == nullptr) return;
  unsigned char* p = static_cast<unsigned char*>(ptr) - kHead;
  g_blocks--;
  g_bytes -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}

void KSR_MemUsage(size_t* blocks, size_t* bytes) {
  if (blocks != nullptr) *blocks = g_blocks.load();
  if (bytes != nullptr) *bytes = g_bytes.load();
}
